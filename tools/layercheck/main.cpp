// layercheck <rules file> [--nm <nm>] [--graph]
// Checks the tree against the rules file the build writes (layers.txt in the build folder): the
// rules themselves, every module's #include lines, the folders of sources no module declares,
// and, with --nm, the symbols its objects take from other modules. Prints each breach and exits 1
// when there is any; --graph also prints which modules reach which, by includes and by symbols.

#include "tools/layercheck/LayerCheck.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Wraps the word in single quotes for the shell that popen runs, ending, escaping and reopening
// the quote at each inner quote, so it's becomes 'it'\''s'; paths with spaces or quotes stay one
// argument.
std::string Quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs nm once over all of a module's objects and appends what it prints to `output`. Returns true
// only when the pipe opened and nm exited with status 0.
bool RunNm(const std::string& nm, const std::vector<std::string>& objects, std::string& output)
{
    std::string command = Quoted(nm) + " -P -g";
    for (const std::string& object : objects)
        command += " " + Quoted(object);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // pclose yields nm's exit status, so a failing nm counts as a failure even when some output
    // was read.
    return ::pclose(pipe) == 0;
}

// Prints one line per module, its targets in the map's sorted order, such as "  app -> core (3),
// net (1)".
void PrintGraph(const char* title, const layers::Graph& graph)
{
    std::cout << title << "\n";
    for (const auto& [from, targets] : graph) {
        std::cout << "  " << from << " ->";
        const char* separator = " ";
        for (const auto& [to, count] : targets) {
            std::cout << separator << to << " (" << count << ")";
            separator = ", ";
        }
        std::cout << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string rulesFile, nm;
    bool graph = false;
    // A trailing --nm with no value falls through to the usage error, since it starts with "--";
    // so does a second rules file.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--nm" && i + 1 < argc)
            nm = argv[++i];
        else if (arg == "--graph")
            graph = true;
        else if (rulesFile.empty() && !arg.starts_with("--"))
            rulesFile = arg;
        else {
            std::cerr << "usage: layercheck <rules file> [--nm <nm>] [--graph]\n";
            return 2;
        }
    }
    if (rulesFile.empty()) {
        std::cerr << "usage: layercheck <rules file> [--nm <nm>] [--graph]\n";
        return 2;
    }
    // Status 2 marks a run that could not check at all, apart from status 1 for breaches found.
    std::ifstream in(rulesFile);
    if (!in) {
        std::cerr << rulesFile << ": cannot be read\n";
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    const std::optional<layers::Rules> rules = layers::ParseRules(text.str(), error);
    if (!rules) {
        std::cerr << rulesFile << ": " << error << "\n";
        return 2;
    }

    // Breaches are listed in this order: the rules, then the includes, then the folders, then the
    // symbols.
    std::vector<std::string> breaches = layers::CheckRules(*rules);
    layers::Graph includeGraph, symbolGraph;
    int files = 0;
    for (std::string& breach : layers::CheckIncludes(*rules, &includeGraph, &files))
        breaches.push_back(std::move(breach));
    for (std::string& breach : layers::CheckFolders(*rules))
        breaches.push_back(std::move(breach));
    if (!nm.empty()) {
        std::map<std::string, std::string> output;
        for (const layers::Module& module : rules->modules) {
            // A module without objects gets no entry in `output`.
            if (module.objects.empty())
                continue;
            // output[module.name] creates the module's empty entry, which RunNm then appends to.
            if (!RunNm(nm, module.objects, output[module.name])) {
                std::cerr << nm << " failed on the objects of module " << module.name << "\n";
                return 2;
            }
        }
        for (std::string& breach : layers::CheckSymbols(*rules, output, &symbolGraph))
            breaches.push_back(std::move(breach));
    }

    if (graph) {
        PrintGraph("includes (module -> modules, count):", includeGraph);
        if (!nm.empty())
            PrintGraph("symbols (module -> modules, symbols taken):", symbolGraph);
    }
    for (const std::string& breach : breaches)
        std::cout << breach << "\n";
    // One breach gives "1 breach", three give "3 breaches".
    const std::string verdict = breaches.empty()
        ? "no breach"
        : std::to_string(breaches.size()) + (breaches.size() == 1 ? " breach" : " breaches");
    // `files` is the count that CheckIncludes set.
    std::cout << "layercheck: " << rules->modules.size() << " modules, " << files << " files: " << verdict << "\n";
    return breaches.empty() ? 0 : 1;
}
