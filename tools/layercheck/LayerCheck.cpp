/*
 * Checks that a source tree keeps the layering its build declares. Rules text is parsed into
 * modules with their folders, uses and object files, and every check then reads only those Rules
 * and the files below their root. Includes are resolved as the compiler looks them up and mapped
 * to the module that owns the found header's folder. A walk of the whole tree names source folders
 * that no module owns, with the CMake line to add, and nm output is matched against the same uses.
 * Each check returns its findings as message lines and, when given a Graph, adds counts of
 * crossings between modules to it.
 */
#include "tools/layercheck/LayerCheck.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace layers {
namespace {

// Words end at spaces, tabs and carriage returns, and empty runs are dropped, so "root /r\r" gives
// two words and a blank line gives none.
std::vector<std::string> Words(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
            ++end;
        if (end > at)
            words.emplace_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// Puts the separator only between items, so one item gives itself and an empty list gives "".
std::string Join(const std::vector<std::string>& items, std::string_view separator)
{
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty())
            out += separator;
        out += item;
    }
    return out;
}

// Matches the exact name as written in the module's "uses" lines.
bool Uses(const Module& module, std::string_view other)
{
    return std::find(module.uses.begin(), module.uses.end(), other) != module.uses.end();
}

std::string UsesText(const Module& module)
{
    return module.uses.empty() ? "nothing" : Join(module.uses, ", ");
}

// The target of a line's #include "..." or #include <...>, or nothing.
struct Include {
    // A view into the line that was scanned, so it is valid only while that line is.
    std::string_view header;
    bool angle = false; // <...>: looked up on the include path alone, never beside the file
};

// Blanks may stand around '#' and after "include", as in "  #  include". Any other directive, a
// line whose first character that is not a blank is not '#' (such as a // comment), a target with
// no closing mark, and an empty one such as <> all give nothing.
std::optional<Include> IncludeOf(std::string_view line)
{
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos || line[at] != '#')
        return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string_view::npos || line.compare(at, 7, "include") != 0)
        return std::nullopt;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string_view::npos || (line[at] != '"' && line[at] != '<'))
        return std::nullopt;
    const bool angle = line[at] == '<';
    const std::size_t end = line.find(angle ? '>' : '"', at + 1);
    if (end == std::string_view::npos || end == at + 1)
        return std::nullopt;
    return Include { line.substr(at + 1, end - at - 1), angle };
}

// Only these extensions count as sources, both for the include scan and for the folder walk; files
// such as .md or .txt are passed over.
bool IsSource(const fs::path& path)
{
    static const std::set<std::string> extensions { ".h", ".hh", ".hpp", ".hxx", ".inl", ".c", ".cc", ".cpp", ".cxx" };
    return extensions.contains(path.extension().string());
}

// A folder of the rules as the walks spell it: relative to the root, '/' between the parts, no
// trailing '/', "." for the root itself.
std::string Folder(const std::string& dir)
{
    // lexically_normal resolves "." and ".." parts but keeps a trailing '/', hence the loop: "t/"
    // gives "t", and "" gives ".".
    std::string text = fs::path(dir).lexically_normal().generic_string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text.empty() ? "." : text;
}

// Whether `dir` is `folder` or below it (both spelt by Folder()).
bool Within(const std::string& dir, const std::string& folder)
{
    // The '/' test keeps "tx" out of "t", which starts_with alone would let in; "." holds every
    // folder.
    return folder == "." || dir == folder || (dir.starts_with(folder) && dir[folder.size()] == '/');
}

std::vector<std::string> Parts(const std::string& folder)
{
    // Splits on '/', so "low/ui/extra" gives low, ui and extra.
    std::vector<std::string> parts;
    for (const fs::path& part : fs::path(folder))
        parts.push_back(part.string());
    return parts;
}

// What declares the folder of sources `folder` (below the root, in no module) a module: the
// CMakeLists.txt the build reads for it, the nearest at or above it, and the line to add there.
std::string Declaration(const Rules& rules, const fs::path& root, const std::string& folder)
{
    const std::vector<std::string> parts = Parts(folder);
    auto joined = [&](std::size_t from, std::size_t to) {
        return Join(std::vector<std::string>(parts.begin() + from, parts.begin() + to), "/");
    };
    // The name in the tree's manner: the folders joined by '_', a "ui" part kept at the end alone
    // (controls/ui/grid is controls_grid, sim/ui sim_ui); all of them when that name is taken.
    bool ui = false;
    std::string name, fullName;
    // For low/ui/extra the name is low_extra and fullName is low_ui_extra; for high/more/ui, whose
    // ui is last, both are high_more_ui.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string part = parts[i];
        // Characters that are not letters or digits become '_', so a folder named build-x gives
        // build_x.
        std::replace_if(
            part.begin(), part.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        fullName += (fullName.empty() ? "" : "_") + part;
        if (parts[i] == "ui") {
            ui = true;
            if (i + 1 < parts.size())
                continue;
        }
        name += (name.empty() ? "" : "_") + part;
    }
    // A name already taken by a module falls back to every part joined, such as low_ui_extra
    // instead of low_extra.
    if (rules.Find(name))
        name = fullName;
    const std::string uses = " USES <the modules it may use>";
    auto moduleLine = [&](std::size_t depth) {
        return "tonrig_module(" + name + (ui ? " UI" : "") + " DIRS ${CMAKE_CURRENT_SOURCE_DIR}/"
            + joined(depth, parts.size()) + uses + ")";
    };

    // Walks up to the nearest CMakeLists.txt. For high/detail, high/detail/CMakeLists.txt is
    // absent and high/CMakeLists.txt exists, so depth is 1 and the line goes into
    // high/CMakeLists.txt with DIRS set to detail.
    std::size_t depth = parts.size(); // of the folder whose CMakeLists.txt the build reads for it
    while (depth > 0 && !fs::exists(root / joined(0, depth) / "CMakeLists.txt"))
        --depth;
    if (depth == 0) { // no CMakeLists.txt below the root: its top folder is none the build adds
        const std::string& top = parts[0];
        // A top folder alone gets tonrig_folder; a folder below one gets tonrig_module with DIRS
        // relative to that top folder, which needs a CMakeLists.txt first.
        const std::string line = parts.size() == 1 ? "tonrig_folder(" + name + uses + ")" : moduleLine(1);
        return (parts.size() == 1 ? "give it" : "give " + top) + " a CMakeLists.txt with " + line + " and name " + top
            + " in TONRIG_FOLDERS in CMakeLists.txt";
    }
    const std::string file = joined(0, depth) + "/CMakeLists.txt";
    // The folder has a CMakeLists.txt of its own.
    if (depth == parts.size()) {
        if (depth == 1)
            return "declare it in " + file + ": tonrig_folder(" + name + uses + "), and name " + parts[0]
                + " in TONRIG_FOLDERS in CMakeLists.txt if it is not there";
        // A folder below the top with a CMakeLists.txt of its own builds its own targets, and
        // declares itself to the layer rules alone, as jtag/builder/ does.
        return "declare it in " + file + ": tonrig_layer(" + name + (ui ? " ui" : " core") + " DIRS ." + uses
            + " OBJECTS_OF <its target>)";
    }
    // The advice to run CMake again is given only for a ui/ folder right below a folder whose
    // CMakeLists.txt contains "tonrig_folder("; the text is searched for it, not parsed.
    if (depth + 1 == parts.size() && parts.back() == "ui") {
        // tonrig_folder() declares the ui/ folder it finds when CMake runs, not one made since.
        std::ifstream in(root / file);
        const std::string text { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        if (text.find("tonrig_folder(") != std::string::npos)
            return "run CMake again: tonrig_folder() in " + file + " declares its ui/ folder";
    }
    // Otherwise a tonrig_module line whose DIRS is the path from the CMakeLists.txt's folder down
    // to this one.
    return "declare it in " + file + ": " + moduleLine(depth);
}

} // namespace

// Returns the first module with that name, as a pointer into modules that stays valid only while
// that vector is not changed.
const Module* Rules::Find(std::string_view name) const
{
    for (const Module& module : modules)
        if (module.name == name)
            return &module;
    return nullptr;
}

// The loop runs while at <= size, so a last line without a newline is read too; after a final
// newline it reads one empty line, which is skipped. number counts every line, blank and comment
// lines included, so errors name the line as it appears in a text editor. A later "root" line
// replaces an earlier one.
std::optional<Rules> ParseRules(std::string_view text, std::string& error)
{
    Rules rules;
    int number = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        const std::vector<std::string> words = Words(line);
        // A line is a comment only when its first word begins with '#'.
        if (words.empty() || words[0][0] == '#')
            continue;
        const std::string& key = words[0];
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (key == "root") {
            if (words.size() != 2)
                return fail("\"root\" takes one folder");
            rules.root = words[1];
        } else if (key == "unchecked") {
            if (words.size() < 2)
                return fail("\"unchecked\" takes one folder or more");
            rules.unchecked.insert(rules.unchecked.end(), words.begin() + 1, words.end());
        } else if (key == "module") {
            if (words.size() != 3 || (words[2] != "core" && words[2] != "ui"))
                return fail("\"module\" takes a name and \"core\" or \"ui\"");
            // Names must be unique, since every check finds modules by name.
            if (rules.Find(words[1]))
                return fail("module " + words[1] + " is declared twice");
            rules.modules.push_back(Module { words[1], words[2] == "ui", {}, {}, {} });
        } else if (key == "dirs" || key == "uses" || key == "object") {
            // "dirs", "uses" and "object" add to the module declared last, so they must come after
            // some "module" line.
            if (rules.modules.empty())
                return fail("\"" + key + "\" before any \"module\"");
            Module& module = rules.modules.back();
            std::vector<std::string>& list = key == "dirs" ? module.dirs : key == "uses" ? module.uses : module.objects;
            if (key == "object" && words.size() > 2)
                return fail("\"object\" takes one file"); // or none: a target may have no objects
            list.insert(list.end(), words.begin() + 1, words.end());
        } else {
            return fail("unknown key \"" + key + "\"");
        }
    }
    // The root is required, since every check of files resolves paths below it.
    if (rules.root.empty()) {
        error = "no \"root\" line";
        return std::nullopt;
    }
    return rules;
}

std::vector<std::string> CheckRules(const Rules& rules)
{
    std::vector<std::string> faults;
    std::map<std::string, std::string> dirOwner;
    for (const Module& module : rules.modules) {
        for (const std::string& dir : module.dirs) {
            // The first module to list a folder keeps it; each later one is reported beside it.
            // Folders are compared as written here.
            const auto [it, added] = dirOwner.emplace(dir, module.name);
            if (!added)
                faults.push_back("folder " + dir + " is in module " + it->second + " and in module " + module.name);
            // Both sides are spelt by Folder(), so "t/" and "t" match and "tx" does not.
            for (const std::string& unchecked : rules.unchecked)
                if (Within(Folder(dir), Folder(unchecked)))
                    faults.push_back("folder " + dir + " of module " + module.name + " is in the unchecked folder "
                        + Folder(unchecked));
        }
        for (const std::string& use : module.uses) {
            const Module* used = rules.Find(use);
            if (!used)
                faults.push_back("module " + module.name + " uses " + use + ", which is no module");
            else if (used == &module)
                faults.push_back("module " + module.name + " uses itself");
            else if (used->ui && !module.ui)
                faults.push_back("core module " + module.name + " uses the ui module " + use);
        }
    }
    // Circles: a depth-first walk; a use that reaches a module still on the walk closes one.
    enum class Mark { None, OnWalk, Done };
    // Entries start as None the first time a module's name is looked up.
    std::map<std::string, Mark> marks;
    std::vector<std::string> walk;
    std::set<std::string> reported;
    std::function<void(const Module&)> visit = [&](const Module& module) {
        marks[module.name] = Mark::OnWalk;
        walk.push_back(module.name);
        for (const std::string& use : module.uses) {
            const Module* used = rules.Find(use);
            // Unknown and self uses are already reported above and are skipped here, so they close
            // no circle.
            if (!used || used == &module)
                continue;
            // The circle is the walk from the reached module onward, closed by that module again:
            // with the walk at a, b, c and c using a, it reads a -> b -> c -> a. reported drops a
            // text already found.
            if (marks[use] == Mark::OnWalk) {
                const auto from = std::find(walk.begin(), walk.end(), use);
                std::vector<std::string> circle(from, walk.end());
                circle.push_back(use);
                const std::string text = Join(circle, " -> ");
                if (reported.insert(text).second)
                    faults.push_back("circle among the uses: " + text);
            } else if (marks[use] == Mark::None) {
                visit(*used);
            }
        }
        walk.pop_back();
        marks[module.name] = Mark::Done;
    };
    // Starts from every module not yet reached, in declaration order, so parts the uses do not
    // connect are covered as well.
    for (const Module& module : rules.modules)
        if (marks[module.name] == Mark::None)
            visit(module);
    return faults;
}

std::vector<std::string> CheckIncludes(const Rules& rules, Graph* graph, int* files)
{
    const fs::path root(rules.root);
    // Only the folders listed exactly are owned: a file's own folder must be one of a module's
    // dirs, and a folder below one is no module's. emplace keeps the first module to list a
    // folder.
    std::map<std::string, const Module*> dirOwner; // folder relative to the root
    for (const Module& module : rules.modules)
        for (const std::string& dir : module.dirs)
            dirOwner.emplace(Folder(dir), &module);
    auto ownerOf = [&](const fs::path& relative) -> const Module* {
        const auto it = dirOwner.find(Folder(relative.parent_path().generic_string()));
        return it == dirOwner.end() ? nullptr : it->second;
    };
    // The unchecked folder (tests, benchmarks) that holds `relative`, or nothing.
    auto uncheckedOf = [&](const fs::path& relative) -> std::optional<std::string> {
        const std::string dir = Folder(relative.parent_path().generic_string());
        for (const std::string& folder : rules.unchecked)
            if (Within(dir, Folder(folder)))
                return Folder(folder);
        return std::nullopt;
    };

    std::vector<std::string> faults;
    int seen = 0;
    for (const Module& module : rules.modules) {
        for (const std::string& dir : module.dirs) {
            std::error_code ec;
            std::vector<fs::path> sources;
            // Not recursive: only the files right in each listed folder are scanned. The
            // error_code form yields no entries for a missing folder instead of throwing.
            for (const fs::directory_entry& entry : fs::directory_iterator(root / dir, ec))
                if (entry.is_regular_file() && IsSource(entry.path()))
                    sources.push_back(entry.path());
            // Sorted so the order of reports does not depend on the file system's listing order.
            std::sort(sources.begin(), sources.end());
            for (const fs::path& source : sources) {
                ++seen;
                // Relative to the root, for the messages and for looking up quoted includes beside
                // the file.
                const fs::path relative = source.lexically_relative(root);
                std::ifstream in(source);
                std::string line;
                int number = 0;
                while (std::getline(in, line)) {
                    ++number;
                    const std::optional<Include> include = IncludeOf(line);
                    if (!include)
                        continue;
                    // As the compiler looks: "..." beside the including file, then on the include
                    // path; <...> on the include path alone. Of the include path only the root is
                    // ours: every module has it, and what is found there is a module's header or
                    // nobody's.
                    const std::string_view header = include->header;
                    fs::path target;
                    // A quoted include is tried beside the file first: "H.h" from high/A.cpp finds
                    // high/H.h, and "../../high/H.h" from low/ui/W.cpp also normalizes to
                    // high/H.h.
                    if (!include->angle)
                        target = (relative.parent_path() / header).lexically_normal();
                    // When nothing is found beside the file, or for an angle include, the header
                    // is looked up from the root; a target that does not exist there is none of
                    // ours.
                    if (target.empty() || !fs::exists(root / target, ec)) {
                        target = fs::path(header).lexically_normal();
                        if (!fs::exists(root / target, ec))
                            continue; // a system or library header, a generated one
                    }
                    // A header in the file's own module passes, whether found beside the file or
                    // from the root.
                    const Module* owner = ownerOf(target);
                    if (owner == &module)
                        continue;
                    const std::string where = relative.generic_string() + ":" + std::to_string(number) + ": ";
                    const std::string written
                        = include->angle ? "<" + std::string(header) + ">" : "\"" + std::string(header) + "\"";
                    // A header in no module's folder is a breach only inside an unchecked folder;
                    // one such as high/tests/T.h passes.
                    if (!owner) {
                        // The tests' and benchmarks' code is no module's: the program never builds on it.
                        if (const std::optional<std::string> folder = uncheckedOf(target))
                            faults.push_back(where + "module " + module.name + " includes " + written
                                + " of the unchecked folder " + *folder + ", which no module may use");
                        continue;
                    }
                    // Counted before the rules are applied, so breaches appear in the graph as
                    // well.
                    if (graph)
                        ++(*graph)[module.name][owner->name];
                    // A core module including a ui header gets only that message, so each include
                    // yields one fault at most.
                    if (owner->ui && !module.ui)
                        faults.push_back(where + "core module " + module.name + " includes " + written
                            + ", a header of the ui module " + owner->name);
                    else if (!Uses(module, owner->name))
                        faults.push_back(where + "module " + module.name + " includes " + written + " of module "
                            + owner->name + ", which it does not use (it uses " + UsesText(module) + ")");
                }
            }
        }
    }
    // Every source scanned counts, headers included.
    if (files)
        *files = seen;
    return faults;
}

std::vector<std::string> CheckFolders(const Rules& rules)
{
    const fs::path root(rules.root);
    std::set<std::string> owned, unchecked;
    for (const Module& module : rules.modules)
        for (const std::string& dir : module.dirs)
            owned.insert(Folder(dir));
    for (const std::string& folder : rules.unchecked)
        unchecked.insert(Folder(folder));
    std::vector<std::string> faults;
    // An unchecked "." holds the whole tree, so nothing is walked.
    if (unchecked.contains("."))
        return faults;
    std::function<void(const std::string&)> visit = [&](const std::string& folder) {
        const fs::path path = folder == "." ? root : root / folder;
        std::vector<std::string> sources, below;
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(path, ec)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_symlink(ec))
                continue; // what it points to is walked where it lives, if below the root
            if (entry.is_directory(ec)) {
                const std::string sub = folder == "." ? name : folder + "/" + name;
                // Hidden folders, unchecked folders and build trees (folders holding a
                // CMakeCache.txt) are not walked, nor is anything below them; the unchecked test
                // matches the exact path from the root.
                if (!name.starts_with('.') && !unchecked.contains(sub)
                    && !fs::exists(entry.path() / "CMakeCache.txt", ec))
                    below.push_back(sub);
            } else if (entry.is_regular_file(ec) && IsSource(entry.path())) {
                sources.push_back(name);
            }
        }
        // Ownership is an exact match, so a folder such as low/ui/extra, with sources below the
        // owned low/ui, is reported on its own.
        if (!sources.empty() && !owned.contains(folder)) {
            std::sort(sources.begin(), sources.end());
            // At most three sorted names are listed, and ", ..." marks the rest.
            const std::size_t shown = std::min<std::size_t>(sources.size(), 3);
            std::string list = Join(std::vector<std::string>(sources.begin(), sources.begin() + shown), ", ");
            if (sources.size() > shown)
                list += ", ...";
            if (folder == ".")
                faults.push_back(
                    ".: sources at the root, in no module (" + list + "); move them into a module's folder");
            else
                faults.push_back(
                    folder + ": folder of sources in no module (" + list + "); " + Declaration(rules, root, folder));
        }
        // Subfolders are visited in sorted order after their parent's report, so newtop is
        // reported before newtop/sub.
        std::sort(below.begin(), below.end());
        for (const std::string& sub : below)
            visit(sub);
    };
    visit(".");
    return faults;
}

std::vector<std::string> CheckSymbols(
    const Rules& rules, const std::map<std::string, std::string>& nmOutput, Graph* graph)
{
    // nm -P: "name type [value size]", and "file:" lines between the files.
    std::map<std::string, std::string> definedBy;
    std::map<std::string, std::set<std::string>> taken;
    for (const auto& [name, text] : nmOutput) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const std::vector<std::string> words = Words(line);
            // Skips the "file:" lines and any line without a one-letter type in its second word.
            if (words.size() < 2 || words[1].size() != 1)
                continue;
            const char type = words[1][0];
            if (type == 'U')
                taken[name].insert(words[0]);
            else if (std::string_view("TDBRGSCu").find(type) != std::string_view::npos)
                definedBy.emplace(words[0], name);
        }
    }
    std::vector<std::string> faults;
    for (const auto& [name, symbols] : taken) {
        const Module* module = rules.Find(name);
        // A name that is no module takes nothing, though its definitions above still count as
        // owners.
        if (!module)
            continue;
        std::map<std::string, std::vector<std::string>> byOwner;
        for (const std::string& symbol : symbols) {
            const auto it = definedBy.find(symbol);
            // Symbols defined in the taking module itself, or nowhere in the output (library
            // calls), are skipped.
            if (it != definedBy.end() && it->second != name)
                byOwner[it->second].push_back(symbol);
        }
        for (const auto& [owner, list] : byOwner) {
            // The graph gets every crossing; only those from modules not used become faults.
            if (graph)
                (*graph)[name][owner] += static_cast<int>(list.size());
            if (Uses(*module, owner))
                continue;
            std::vector<std::string> shown;
            // At most three names are shown, demangled, and "; ..." marks the rest.
            for (std::size_t i = 0; i < list.size() && i < 3; ++i)
                shown.push_back(Demangle(list[i]));
            faults.push_back("module " + name + " takes " + std::to_string(list.size()) + " symbol"
                + (list.size() == 1 ? "" : "s") + " from module " + owner
                + ", which it does not use: " + Join(shown, "; ") + (list.size() > shown.size() ? "; ..." : ""));
        }
    }
    return faults;
}

std::string Demangle(const std::string& symbol)
{
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, which the unique_ptr frees with std::free.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), std::free);
    // A nonzero status, as for a name that is not mangled, returns the symbol as given.
    if (status != 0 || !name)
        return symbol;
    // The long spelling of std::string would drown the message.
    std::string text = name.get();
    const std::string_view longString
        = "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >";
    // Replaces every occurrence, since one signature may name std::string several times.
    for (std::size_t at; (at = text.find(longString)) != std::string::npos;)
        text.replace(at, longString.size(), "std::string");
    return text;
}

} // namespace layers
