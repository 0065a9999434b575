// The layer check over a small tree of three modules: low (core), low_ui (ui, uses low) and high
// (core, uses low). Every wrong include, folder, rule and symbol is planted; the right ones pass.

#include "tools/layercheck/LayerCheck.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Ends each line with a newline, so a list of messages compares against one string literal and an
// empty list gives "".
std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// On a parse failure the test is marked failed with the parser's message, and the empty Rules
// returned let later checks find nothing instead of stopping the test.
layers::Rules ParseOrFail(const std::string& text)
{
    std::string error;
    std::optional<layers::Rules> rules = layers::ParseRules(text, error);
    EXPECT_TRUE(rules) << error;
    return rules.value_or(layers::Rules {});
}

// The three modules as the build declares them: the folders' CMakeLists.txt files and the rules the
// build writes from them. tests/ and outside/ are unchecked folders: code in no module, such as the
// tests' and the benchmarks'.
struct Tree {
    // Each Tree lives in its own fresh temporary folder, so cases never see files planted by
    // another Tree.
    Tree()
    {
        EXPECT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        Write("low/L.h", "#pragma once\n");
        Write("low/ui/W.h", "#pragma once\n");
        Write("high/H.h", "#pragma once\n");
        Write("high/Other.h", "#pragma once\n");
        Write("outside/X.h", "#pragma once\n");
        // LogView.h lies in the unchecked tests folder; no module lists that folder, so its own
        // include of a low_ui header is never checked.
        Write("tests/support/LogView.h", "#pragma once\n#include \"low/ui/W.h\"\n");
        Write("CMakeLists.txt", "set(TONRIG_FOLDERS low high)\n");
        // Only CheckFolders reads these CMakeLists.txt files, to choose the declaration it
        // suggests; every check takes its modules from the rules below.
        Write("low/CMakeLists.txt",
            "tonrig_module(low)\ntonrig_module(low_ui UI DIRS ${CMAKE_CURRENT_SOURCE_DIR}/ui USES low)\n");
        Write("high/CMakeLists.txt", "tonrig_folder(high USES low)\n");
        // The rules restate the CMakeLists.txt lines: tonrig_folder(high USES low) becomes "module
        // high core", "dirs high" and "uses low".
        rulesText = "root " + root + "\n";
        rulesText += "unchecked tests outside\n"
                     "module low core\ndirs low\n"
                     "module low_ui ui\ndirs low/ui\nuses low\n"
                     "module high core\ndirs high\nuses low\n";
        rules = ParseOrFail(rulesText);
    }
    // Creates any missing parent folders, then replaces the file's whole content, so writing a
    // path again swaps in a new text.
    void Write(const std::string& path, const std::string& text)
    {
        fs::create_directories((fs::path(root) / path).parent_path());
        std::ofstream(fs::path(root) / path) << text;
    }

    QTemporaryDir dir;
    std::string root;
    std::string rulesText;
    layers::Rules rules;
};

class SmallTree : public testing::Test, protected Tree { };

TEST_F(SmallTree, EachPlantedIncludeIsReportedWithItsPlaceAndTheRightOnesPass)
{
    // A null breach means the check must return no line at all for that source.
    struct Case {
        const char* file;
        const char* text;
        const char* breach; // nullptr: none
    };
    const Case cases[] = {
        { "high/A.cpp", "#include \"low/L.h\"\n#include \"Other.h\"\n#include \"H.h\"\n", nullptr },
        // A generated header is not below the root.
        { "high/A.cpp", "#include \"generated/none.h\"\n#include <generated/none.h>\n", nullptr },
        // Library and system headers are found on the include path, never below the root.
        { "high/A.cpp", "#include <QFile>\n#include <vector>\n#include <generated/none.h>\n#include <>\n", nullptr },
        { "high/A.cpp", "#include <low/L.h>\n#include <high/H.h>\n", nullptr },
        // <...> is looked up from the root alone: low/ui/W.h beside the file is not what <ui/W.h> finds.
        { "low/L.cpp", "#include <ui/W.h>\n", nullptr },
        { "high/A.cpp", "// #include \"low/ui/W.h\"\n", nullptr },
        { "low/L.cpp", "#include \"low/L.h\"\n#include \"high/H.h\"\n",
            "low/L.cpp:2: module low includes \"high/H.h\" of module high, which it does not use (it uses nothing)\n" },
        { "low/ui/W.cpp", "  #  include \"../../high/H.h\"\n",
            "low/ui/W.cpp:1: module low_ui includes \"../../high/H.h\" of module high, which it does not use (it uses "
            "low)\n" },
        { "high/A.cpp", "#include \"low/ui/W.h\"\n",
            "high/A.cpp:1: core module high includes \"low/ui/W.h\", a header of the ui module low_ui\n" },
        { "low/L.cpp", "#include \"ui/W.h\"\n",
            "low/L.cpp:1: core module low includes \"ui/W.h\", a header of the ui module low_ui\n" },
        // The root is on every module's include path, so <...> reaches every module's headers.
        { "low/L.cpp", "#include <vector>\n#include <high/H.h>\n",
            "low/L.cpp:2: module low includes <high/H.h> of module high, which it does not use (it uses nothing)\n" },
        { "high/A.cpp", "#include <QString>\n  # include <low/ui/W.h>\n",
            "high/A.cpp:2: core module high includes <low/ui/W.h>, a header of the ui module low_ui\n" },
        { "low/ui/W.cpp", "#include <low/L.h>\n#include \"low/L.h\"\n#include <high/../high/H.h>\n",
            "low/ui/W.cpp:3: module low_ui includes <high/../high/H.h> of module high, which it does not use (it "
            "uses low)\n" },
        // The tests' and benchmarks' headers are no module's, and no module's code may include them.
        { "low/ui/W.cpp", "#include \"tests/support/LogView.h\"\n",
            "low/ui/W.cpp:1: module low_ui includes \"tests/support/LogView.h\" of the unchecked folder tests, which "
            "no module may use\n" },
        { "high/A.cpp", "#include <vector>\n#include <tests/support/LogView.h>\n",
            "high/A.cpp:2: module high includes <tests/support/LogView.h> of the unchecked folder tests, which no "
            "module may use\n" },
        { "low/ui/W.cpp", "#include \"../../outside/X.h\"\n#include \"outside/X.h\"\n",
            "low/ui/W.cpp:1: module low_ui includes \"../../outside/X.h\" of the unchecked folder outside, which no "
            "module may use\n"
            "low/ui/W.cpp:2: module low_ui includes \"outside/X.h\" of the unchecked folder outside, which no module "
            "may use\n" },
        // Found beside the file first: a module's own header of that name is no test's.
        { "high/A.cpp", "#include \"tests/T.h\"\n", nullptr },
    };
    // A header of high's own that stands where the tests' would be found from the root.
    Write("high/tests/T.h", "#pragma once\n");
    // With tests/T.h present too, the last case would be a breach if "tests/T.h" were not found
    // beside high/A.cpp, as high/tests/T.h, first.
    Write("tests/T.h", "#pragma once\n");
    // Each case writes its one source, checks the whole tree, then deletes the source, so the next
    // case sees only the shared headers.
    for (const Case& c : cases) {
        Write(c.file, c.text);
        layers::Graph graph;
        int files = 0;
        EXPECT_EQ(Joined(layers::CheckIncludes(rules, &graph, &files)), c.breach ? c.breach : "")
            << c.file << ": " << c.text;
        // Five: L.h, W.h, H.h and Other.h in the module folders, plus the case's source;
        // high/tests and tests are no module's folders, so T.h is counted in neither.
        EXPECT_EQ(files, 5) << "the headers and the one source";
        fs::remove(fs::path(root) / c.file);
    }
}

// Every include found in another module's folder is counted, breach or not. high/A.cpp and
// high/B.cpp each reach low/L.h, so high to low is 2; <QFile> is found nowhere below the root.
// low/ui/W.cpp reaches low once and high once, and H.h, which lies in high's own folder, is not
// counted.
TEST_F(SmallTree, TheGraphCountsTheIncludesThatCrossModules)
{
    Write("high/A.cpp", "#include \"low/L.h\"\n#include \"H.h\"\n");
    Write("high/B.cpp", "#include <low/L.h>\n#include <QFile>\n");
    Write("low/ui/W.cpp", "#include \"low/L.h\"\n#include \"high/H.h\"\n");
    layers::Graph graph;
    layers::CheckIncludes(rules, &graph);
    EXPECT_EQ(graph, (layers::Graph { { "high", { { "low", 2 } } }, { "low_ui", { { "high", 1 }, { "low", 1 } } } }));
}

TEST(LayerFolders, EachFolderOfSourcesInNoModuleIsNamedWithTheLineThatDeclaresIt)
{
    struct Case {
        // Planted in a fresh Tree beside its headers; each case expects CheckFolders' lines alone.
        std::vector<std::string> files;
        const char* breaches;
    };
    // With four sources in high/detail, only the first three sorted names are listed and "..."
    // follows; the CMakeCache.txt files mark build-asan and out as build trees, which are not
    // walked.
    const Case cases[] = {
        { { "high/A.cpp", "low/ui/W.cpp", "low/ui/W.inl" }, "" },
        // The unchecked folders, with all below them.
        { { "tests/low/LowTest.cpp", "tests/support/deep/S.h", "outside/more/Y.h" }, "" },
        // Build trees, known by their cache whatever their name, and hidden folders.
        { { "build-asan/CMakeCache.txt", "build-asan/high/moc_A.cpp", "out/CMakeCache.txt",
              "out/CMakeFiles/CompilerIdCXX/CMakeCXXCompilerId.cpp", ".git/hooks/h.c", ".cache/clangd/x.h" },
            "" },
        { { "high/notes/README.md", "high/data/table.txt" }, "" },
        { { "high/detail/D.h", "high/detail/D.cpp", "high/detail/E.h", "high/detail/F.hpp" },
            "high/detail: folder of sources in no module (D.cpp, D.h, E.h, ...); declare it in high/CMakeLists.txt: "
            "tonrig_module(high_detail DIRS ${CMAKE_CURRENT_SOURCE_DIR}/detail USES <the modules it may use>)\n" },
        { { "low/ui/extra/E.h" },
            "low/ui/extra: folder of sources in no module (E.h); declare it in low/CMakeLists.txt: "
            "tonrig_module(low_extra UI DIRS ${CMAKE_CURRENT_SOURCE_DIR}/ui/extra USES <the modules it may use>)\n" },
        { { "high/more/ui/M.h" },
            "high/more/ui: folder of sources in no module (M.h); declare it in high/CMakeLists.txt: "
            "tonrig_module(high_more_ui UI DIRS ${CMAKE_CURRENT_SOURCE_DIR}/more/ui USES <the modules it may use>)\n" },
        // tonrig_folder() takes ui/ in when CMake runs; one made since is in no module until then.
        { { "high/ui/V.h" },
            "high/ui: folder of sources in no module (V.h); run CMake again: tonrig_folder() in high/CMakeLists.txt "
            "declares its ui/ folder\n" },
        { { "high/tool/CMakeLists.txt", "high/tool/T.cpp" },
            "high/tool: folder of sources in no module (T.cpp); declare it in high/tool/CMakeLists.txt: "
            "tonrig_layer(high_tool core DIRS . USES <the modules it may use> OBJECTS_OF <its target>)\n" },
        { { "newtop/sub/N.cc", "newtop/N.cpp" },
            "newtop: folder of sources in no module (N.cpp); give it a CMakeLists.txt with tonrig_folder(newtop USES "
            "<the modules it may use>) and name newtop in TONRIG_FOLDERS in CMakeLists.txt\n"
            "newtop/sub: folder of sources in no module (N.cc); give newtop a CMakeLists.txt with "
            "tonrig_module(newtop_sub DIRS ${CMAKE_CURRENT_SOURCE_DIR}/sub USES <the modules it may use>) and name "
            "newtop in TONRIG_FOLDERS in CMakeLists.txt\n" },
        { { "other/CMakeLists.txt", "other/O.h" },
            "other: folder of sources in no module (O.h); declare it in other/CMakeLists.txt: tonrig_folder(other USES "
            "<the modules it may use>), and name other in TONRIG_FOLDERS in CMakeLists.txt if it is not there\n" },
        { { "stray.cpp" }, ".: sources at the root, in no module (stray.cpp); move them into a module's folder\n" },
    };
    for (const Case& c : cases) {
        // A new Tree per case, so folders planted by one case never appear in the next.
        Tree tree;
        for (const std::string& file : c.files)
            tree.Write(file, file.ends_with("CMakeLists.txt") ? "add_library(x STATIC)\n" : "#pragma once\n");
        EXPECT_EQ(Joined(layers::CheckFolders(tree.rules)), c.breaches) << c.files.front();
    }
}

// The check is run as its own process, so its printed lines and its exit code are both tested.
TEST(LayerCheckProgram, ReportsEachPlantedBreachWithItsPlaceAndFailsOnlyThen)
{
    Tree tree;
    tree.Write("layers.txt", tree.rulesText);
    const QString rulesFile = QString::fromStdString(tree.root + "/layers.txt");
    // Starts the program named by TONRIG_LAYERCHECK on the rules file, waits up to 30 seconds for
    // it to end, and returns its standard output, with the exit code passed back through the
    // argument.
    auto run = [&](int& exitCode) {
        QProcess check;
        check.start(TONRIG_LAYERCHECK, { rulesFile });
        EXPECT_TRUE(check.waitForFinished(30000));
        exitCode = check.exitCode();
        return check.readAllStandardOutput().toStdString();
    };
    // Starts at -1, so a run that never sets the code cannot pass as 0.
    int exitCode = -1;
    // Four files: the headers in the three modules' folders, with no sources yet.
    EXPECT_EQ(run(exitCode), "layercheck: 3 modules, 4 files: no breach\n");
    EXPECT_EQ(exitCode, 0);

    // Four breaches are planted: an angle include of a module low does not use, a core module
    // including a ui header, a low_ui source including the tests' header, and a folder,
    // high/detail, in no module. The files then number seven: the four headers plus L.cpp, A.cpp
    // and Log.cpp, since Impl.h lies in no module's folder.
    tree.Write("low/L.cpp", "#include <vector>\n#include <high/H.h>\n");
    tree.Write("high/A.cpp", "#include \"low/ui/W.h\"\n");
    tree.Write("high/detail/Impl.h", "#pragma once\n#include \"low/ui/W.h\"\n");
    // Log.cpp's first include is its own module's header and passes.
    tree.Write("low/ui/Log.cpp", "#include \"low/ui/W.h\"\n#include \"tests/support/LogView.h\"\n");
    EXPECT_EQ(run(exitCode),
        "low/L.cpp:2: module low includes <high/H.h> of module high, which it does not use (it uses nothing)\n"
        "low/ui/Log.cpp:2: module low_ui includes \"tests/support/LogView.h\" of the unchecked folder tests, which "
        "no module may use\n"
        "high/A.cpp:1: core module high includes \"low/ui/W.h\", a header of the ui module low_ui\n"
        "high/detail: folder of sources in no module (Impl.h); declare it in high/CMakeLists.txt: "
        "tonrig_module(high_detail DIRS ${CMAKE_CURRENT_SOURCE_DIR}/detail USES <the modules it may use>)\n"
        "layercheck: 3 modules, 7 files: 4 breaches\n");
    EXPECT_EQ(exitCode, 1);

    // The include alone fails the check.
    fs::remove(fs::path(tree.root) / "low/L.cpp");
    fs::remove(fs::path(tree.root) / "high/A.cpp");
    fs::remove_all(fs::path(tree.root) / "high/detail");
    // Five files remain: the four headers and Log.cpp.
    EXPECT_EQ(run(exitCode),
        "low/ui/Log.cpp:2: module low_ui includes \"tests/support/LogView.h\" of the unchecked folder tests, which "
        "no module may use\n"
        "layercheck: 3 modules, 5 files: 1 breach\n");
    EXPECT_EQ(exitCode, 1);
}

// A "root /r" line is put before each case, since the rules do not parse without one; CheckRules
// never reads the folders, so /r need not exist.
TEST(LayerRules, FaultsOfTheRulesThemselvesAreEachNamed)
{
    struct Case {
        const char* modules;
        const char* faults;
    };
    // In the third case the walk goes a, then b, where b's use of a closes a -> b -> a; b's use of
    // c then reaches c, whose use of b closes b -> c -> b. A ui module using a core one is no
    // fault, and "t/" is reported as t.
    const Case cases[] = {
        { "module a core\nuses b\nmodule b core\nuses c\nmodule c core\n", "" },
        { "module a core\nuses b\nmodule b core\nuses c\nmodule c core\nuses a\n",
            "circle among the uses: a -> b -> c -> a\n" },
        { "module a core\nuses b\nmodule b core\nuses a c\nmodule c core\nuses b\n",
            "circle among the uses: a -> b -> a\ncircle among the uses: b -> c -> b\n" },
        { "module a core\nuses a_ui\nmodule a_ui ui\nuses a\n",
            "core module a uses the ui module a_ui\ncircle among the uses: a -> a_ui -> a\n" },
        { "module a_ui ui\nuses a\nmodule a core\n", "" },
        { "module a core\nuses nowhere\n", "module a uses nowhere, which is no module\n" },
        { "module a core\nuses a\n", "module a uses itself\n" },
        { "module a core\ndirs x y\nmodule b core\ndirs y\n", "folder y is in module a and in module b\n" },
        { "unchecked t/ u\nmodule a core\ndirs tx t/x t\nmodule b core\ndirs u/v/w\n",
            "folder t/x of module a is in the unchecked folder t\nfolder t of module a is in the unchecked folder t\n"
            "folder u/v/w of module b is in the unchecked folder u\n" },
        { "unchecked .\nmodule a core\ndirs a\n", "folder a of module a is in the unchecked folder .\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Joined(layers::CheckRules(ParseOrFail(std::string("root /r\n") + c.modules))), c.faults) << c.modules;
}

TEST(LayerRules, AMalformedRulesFileSaysWhichLineAndWhy)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        { "module a core\n", "no \"root\" line" },
        { "root /r\nuses a\n", "line 2: \"uses\" before any \"module\"" },
        { "root /r\nmodule a\n", "line 2: \"module\" takes a name and \"core\" or \"ui\"" },
        { "root /r\nmodule a widgets\n", "line 2: \"module\" takes a name and \"core\" or \"ui\"" },
        { "root /r\nmodule a core\n\n# note\nmodule a ui\n", "line 5: module a is declared twice" },
        { "root /r\nmodule a core\nobject x.o y.o\n", "line 3: \"object\" takes one file" },
        { "root /r\nmodule a core\nneeds b\n", "line 3: unknown key \"needs\"" },
        { "root /r /s\n", "line 1: \"root\" takes one folder" },
        { "root /r\nunchecked\n", "line 2: \"unchecked\" takes one folder or more" },
    };
    // Each text must fail with exactly the stated message.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(layers::ParseRules(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }

    // This text shows what the parser accepts: comment and blank lines, a "\r" before a newline,
    // an "object" line with no file that adds nothing, and an "unchecked" line after the modules
    // that adds to the earlier list.
    const layers::Rules rules = ParseOrFail("# made by the build\nroot /r\r\nunchecked tests\n\nmodule a ui\n"
                                            "dirs a/ui a/ui/more\nuses b\nobject /o/1.o\nobject\nobject /o/2.o\n"
                                            "module b core\nunchecked bench\n");
    ASSERT_EQ(rules.modules.size(), 2u);
    EXPECT_EQ(rules.root, "/r");
    EXPECT_EQ(rules.unchecked, (std::vector<std::string> { "tests", "bench" }));
    const layers::Module& a = rules.modules[0];
    EXPECT_TRUE(a.ui);
    EXPECT_EQ(a.dirs, (std::vector<std::string> { "a/ui", "a/ui/more" }));
    EXPECT_EQ(a.uses, (std::vector<std::string> { "b" }));
    EXPECT_EQ(a.objects, (std::vector<std::string> { "/o/1.o", "/o/2.o" }));
    EXPECT_FALSE(rules.modules[1].ui);
}

// From high, low takes high() (type T) and H::count (type B), so low to high is 2 and is a breach.
// inline() is defined only weakly (W) and so counts as no module's. high takes low() from low,
// which it uses, so that counts in the graph but is no breach. libcall() is defined in no module
// and is skipped.
TEST(LayerSymbols, OnlyStrongDefinitionsOfAnUnusedModuleAreBreaches)
{
    const layers::Rules rules = ParseOrFail("root /r\nmodule low core\nmodule high core\nuses low\n");
    // nm -P -g: "name type value size", with a "file:" line before each object's symbols.
    const std::map<std::string, std::string> nm {
        { "low",
            "/b/low/L.cpp.o:\n_Z3lowv T 0 10\n_Z6inlinev W 0 4\n_Z4highv U\n_ZN1H5countE U\n_Z6inlinev U\n"
            "/b/low/M.cpp.o:\n_Z4highv U\n" },
        { "high",
            "/b/high/H.cpp.o:\n_Z4highv T 0 8\n_ZN1H5countE B 0 4\n_Z6inlinev W 0 4\n_Z3lowv U\n_Z7libcallv U\n" },
    };
    layers::Graph graph;
    EXPECT_EQ(Joined(layers::CheckSymbols(rules, nm, &graph)),
        "module low takes 2 symbols from module high, which it does not use: high(); H::count\n");
    EXPECT_EQ(graph, (layers::Graph { { "high", { { "low", 1 } } }, { "low", { { "high", 2 } } } }));
    EXPECT_EQ(layers::Demangle("_Z4LoadRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_"),
        "Load(std::string const&, std::string const&)");
    // A name that does not demangle comes back exactly as given.
    EXPECT_EQ(layers::Demangle("not_mangled"), "not_mangled");
}

} // namespace
