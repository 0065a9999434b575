#pragma once
// The layer check: the build writes one rules file naming every module of the tree (its folders,
// whether it is core or ui code, the modules it may use and its object files) and the folders that
// belong to no module; the check reads the modules' sources and objects and reports every place
// that crosses those lines, and every other folder of sources, which nothing would check.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layers {

struct Module {
    std::string name;
    bool ui = false; // widgets code; core code may use no ui module
    std::vector<std::string> dirs; // folders below the root whose .h/.cpp files it owns
    std::vector<std::string> uses; // modules it may use
    std::vector<std::string> objects; // its object files, for the symbol check
};

struct Rules {
    std::string root; // the source tree
    std::vector<Module> modules;
    std::vector<std::string> unchecked; // folders below the root, with all below them, in no module

    const Module* Find(std::string_view name) const;
};

// Reads the rules file's text:
//   root <folder>
//   unchecked <folder>...      (relative to the root: code in no module that may use any and that
//                               no module may use, such as the tests; anywhere in the file)
//   module <name> core|ui      (starts a module; the lines below belong to it)
//   dirs <folder>...           (relative to the root)
//   uses <module>...
//   object <file>
// Blank lines and lines starting with '#' are skipped. On a fault returns nothing and says in
// `error` which line is wrong and why.
std::optional<Rules> ParseRules(std::string_view text, std::string& error);

// Module -> module it reaches -> how many times.
using Graph = std::map<std::string, std::map<std::string, int>>;

// Faults of the rules themselves: a use of an unknown module, a core module using a ui module,
// a folder owned by two modules or inside an unchecked one, a module using itself, and circles
// among the uses.
std::vector<std::string> CheckRules(const Rules& rules);

// Every #include "..." and #include <...> of every module file that names a header of a module its
// rules do not let it use, a ui header from core code, or a header below an unchecked folder (the
// tests' and benchmarks' own). Each is resolved as the compiler does for our tree, whose root is on
// every module's include path: "..." beside the file, then from the root; <...> from the root alone.
// Other headers outside every module (generated ones, system and library ones such as <QFile> or
// <vector>) are not checked. `graph`, when given, gets the includes that cross modules.
std::vector<std::string> CheckIncludes(const Rules& rules, Graph* graph = nullptr, int* files = nullptr);

// Every folder below the root that holds sources (.h, .cpp and the like) and is no module's: its
// includes would cross the layers unseen. Each is named with its sources and the line that declares
// it, in the CMakeLists.txt the build reads for it. Not walked: the unchecked folders, build trees
// (a folder holding a CMakeCache.txt, whatever its name) and hidden folders (.git and the like).
std::vector<std::string> CheckFolders(const Rules& rules);

// The symbols each module's objects take from another module's objects: `nmOutput` holds, per
// module, the text of `nm -P -g` over its objects. A symbol belongs to the module that defines it
// strongly (weak definitions, inline and template code, belong to nobody).
std::vector<std::string> CheckSymbols(
    const Rules& rules, const std::map<std::string, std::string>& nmOutput, Graph* graph = nullptr);

// Readable name of a mangled symbol.
std::string Demangle(const std::string& symbol);

} // namespace layers
