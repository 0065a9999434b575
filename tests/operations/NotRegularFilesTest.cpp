// Only regular files are loaded, opened, combined or run as scripts: a named pipe that no one
// writes, a device and a socket (or a link to one) are refused at once, with a red line that names
// the path and what stands there, and nothing else changes. A missing refusal fails here instead
// of hanging: a watchdog frees an open that waits for a pipe's writer.

#include "buffer/ui/FileOptionsDlg.h"
#include "catalogue/DeviceClass.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/ScriptEditor.h"

#include "ScriptViewFixture.h"
#include "support/PipesAndSockets.h"

#include <QTabBar>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using tonrig::test::BoundSocket;
using tonrig::test::Count;
using tonrig::test::PipeWatchdog;
using tonrig::test::ProcessEventsUntil;

class NotRegularFiles : public tonrig::test::ScriptViewFixture {
protected:
    void SetUp() override
    {
        ScriptViewFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        g_pMainView = view.get();
        view->BufferCommands().SetOptionsRunner([](CFileOptionsDlg& dialog) {
            dialog.accept();
            return true;
        });
    }
    void TearDown() override
    {
        g_pMainView = nullptr;
        ScriptViewFixture::TearDown();
    }
};

TEST_F(NotRegularFiles, AreRefusedAtOnceEveryWayTheyAreNamed)
{
    ASSERT_EQ(mkfifo(Path("pipe.bin").c_str(), 0600), 0);
    ASSERT_EQ(symlink(Path("pipe.bin").c_str(), Path("link.bin").c_str()), 0);
    const BoundSocket socket(Path("socket.bin"));
    ASSERT_TRUE(socket.Bound());
    struct Kind {
        const char* name;
        std::string path;
        std::string what;
        bool pipe = false;
    };
    const Kind kinds[] = {
        { "a named pipe no one writes", Path("pipe.bin"), "Is a named pipe (FIFO)", true },
        { "a link to it", Path("link.bin"), "Is a named pipe (FIFO)", true },
        { "a character device", "/dev/null", "Is a character device" },
        { "a socket", Path("socket.bin"), "Is a socket" },
    };

    std::string chosen;
    view->BufferCommands().SetOpenFileChooser([&](const std::string&, const std::string&) {
        return CBufferCommands::FileChoice { chosen, {} };
    });
    view->ScriptEditor().SetOpenChooser([&](const std::string&, const std::string&) { return chosen; });
    const std::string loadBox = "Error opening file\n";
    struct Way {
        const char* name;
        std::function<void()> go;
        bool named; // the box names the path
        std::string box;
        bool script = false; // a script ran (and ended)
    };
    const Way ways[] = {
        { "a typed LOAD", [&] { view->OnRunScriptText("LOAD " + chosen); }, true, loadBox },
        { "a script's LOAD",
            [&] { view->StartScriptThread(Write("load.zvs", "LOAD " + chosen + "\nLOG after\n"), {}); }, true, loadBox,
            true },
        { "File Open", [&] { view->BufferCommands().OnFileOpen(); }, true, loadBox },
        { "a dropped file", [&] { view->BufferCommands().OpenDroppedFiles(std::vector { chosen }); }, true, loadBox },
        { "Combine",
            [&] {
                g_nCurrentClass = kNoDeviceClass;
                view->BufferCommands().OnCombineFiles();
            },
            false, "Error opening file" },
        { "a typed SCRIPT", [&] { view->OnRunScriptText("SCRIPT " + chosen); }, true, "file open error: ", true },
        { "Open Script", [&] { view->OnOpenScript(); }, true, "file open error: " },
    };
    const auto* tabs = static_cast<QTabBar*>(view->GetDlgItem(CTonrigView::IDC_TAB));
    // Each case on its own: a failed assertion ends that case alone.
    const auto check = [&](const Kind& kind, const Way& way) {
        Select(200, 16);
        view->m_CodeBuffer = tonrig::test::Pattern(16);
        view->MessageLog().clear();
        boxes.Clear();
        chosen = kind.path;
        std::optional<PipeWatchdog> watchdog;
        if (kind.pipe)
            watchdog.emplace(kind.path);
        way.go();
        if (way.script) {
            ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded(); }, 30s)) << Log();
        }
        Flush();
        if (watchdog) {
            EXPECT_FALSE(watchdog->Fired()) << "an open waited for the pipe's writer";
        }
        const std::string line = "file open error: " + kind.path + ": " + kind.what;
        EXPECT_EQ(LineColour(line), CTonrigView::kLogError) << Log();
        EXPECT_EQ(Count(Log(), "file open error"), 1u) << Log();
        EXPECT_EQ(Log().find("after"), std::string::npos) << Log();
        ASSERT_EQ(boxes.Count(), 1u) << ::testing::PrintToString(BoxTexts());
        EXPECT_EQ(boxes.Boxes()[0].text, way.box + (way.named ? kind.path : std::string()));
        EXPECT_EQ(view->m_CodeBuffer, tonrig::test::Pattern(16)) << "the buffer is as it was";
        EXPECT_EQ(tabs->count(), 2) << "no script tab";
    };
    for (const Kind& kind : kinds) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(kind.name) + ", " + way.name);
            check(kind, way);
        }
    }
}

} // namespace
