// An edited buffer is asked about before File Open, a recent file, a typed LOAD and the program's
// exit; a buffer loaded or saved, a script's LOAD and a load of no readable file ask nothing.

#include "UnsavedChangesFixture.h"

#include "buffer/ui/FillBufferDlg.h"
#include "operations/ScriptFlags.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>

#include <functional>

namespace {

using namespace tonrig::test::unsaved;

// Gives each way its label for SCOPED_TRACE, so a failure names the path that was driven.
const char* Name(Way way)
{
    switch (way) {
    case Way::Open:
        return "File Open";
    case Way::RecentFile:
        return "the recent file";
    case Way::LaterRecentFile:
        return "a later recent file";
    case Way::Exit:
        return "File Exit";
    case Way::WindowClose:
        return "the window's close";
    }
    return "";
}

// Exit and window close end the program instead of loading b.bin, so the tests check for shutdown
// rather than for the buffer's contents.
bool Closes(Way way)
{
    return way == Way::Exit || way == Way::WindowClose;
}

// Crosses the five ways with the four answers in kSaveAnswers, making twenty runs, each from a
// fresh Start.
TEST_F(UnsavedBuffer, EachWayAsksOnceAndYesSavesNoDropsCancelKeeps)
{
    for (Way way : { Way::Open, Way::RecentFile, Way::LaterRecentFile, Way::Exit, Way::WindowClose }) {
        for (const SaveAnswer& answer : kSaveAnswers) {
            SCOPED_TRACE(std::string(Name(way)) + ": " + answer.name);
            Start();
            TypeEdit();
            EXPECT_EQ(Title(), "Zelvo USB Programmer - " + a + " *");
            // Removes the saved.bin written by an earlier Yes run, so the file check below sees
            // only what this run wrote.
            QFile::remove(QString::fromStdString(saved));
            // Save As gets saved.bin's full path for a plain Yes and an empty string otherwise,
            // which the fixture's chooser hands back as a cancel.
            saveAsAnswer = answer.saveAs.empty() ? std::string() : Path(answer.saveAs.c_str());
            boxes.QueueAnswer(answer.answer);
            Go(way);

            // Exactly one box, the question: a second box would mean a repeated question or an
            // error.
            const auto shown = boxes.Boxes();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, "The buffer data has been changed. Save it before it is replaced?");
            EXPECT_EQ(shown[0].caption, "Tonrig");
            EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
            // The chooser counts every Save As, so both Yes answers count one run, including the
            // one whose Save As was cancelled.
            EXPECT_EQ(saveAsRuns, answer.answer == IDYES ? 1 : 0);
            // saved.bin holds the edited image only when Save As was given a name; otherwise it
            // must be absent, which reads as empty bytes.
            EXPECT_EQ(tonrig::test::ReadFileBytes(saved), answer.saveAs.empty() ? Bytes {} : Edited());
            // When goesOn is false (Cancel, or Yes with Save As cancelled), nothing is replaced:
            // the program stays up with the edits and the starred title.
            if (!answer.goesOn) {
                EXPECT_FALSE(view->IsShutDown());
                EXPECT_EQ(Main(), Edited());
                EXPECT_TRUE(view->Buffers().IsModified(buffer::kMainBuffer));
                EXPECT_EQ(Title(), "Zelvo USB Programmer - " + a + " *");
            } else if (Closes(way)) {
                EXPECT_TRUE(view->IsShutDown());
            } else {
                // For a load, b.bin's image (seed 2) replaces the buffer and clears its modified
                // flag, whether the edits were saved or dropped.
                EXPECT_EQ(Main(), Image(2));
                EXPECT_FALSE(view->Buffers().IsModified(buffer::kMainBuffer));
            }
        }
    }
}

TEST_F(UnsavedBuffer, ALoadedOrSavedBufferAsksNothing)
{
    // A fresh load and a buffer just saved both count as unedited; the save case also checks that
    // the title now names saved.bin.
    for (const bool savedFirst : { false, true }) {
        for (Way way : { Way::Open, Way::RecentFile, Way::LaterRecentFile, Way::Exit, Way::WindowClose }) {
            SCOPED_TRACE(std::string(Name(way)) + (savedFirst ? " after a save" : " after a load"));
            Start();
            if (savedFirst) {
                TypeEdit();
                ASSERT_TRUE(commands->SaveTo(saved, {}));
                EXPECT_EQ(Title(), "Zelvo USB Programmer - " + saved); // the file the buffer is in now
            }
            Go(way);
            // No box at all, so neither a question nor an error.
            EXPECT_EQ(boxes.Count(), 0u);
            if (Closes(way))
                EXPECT_TRUE(view->IsShutDown());
            else
                EXPECT_EQ(Main(), Image(2));
        }
    }
}

// Every kind of edit marks the title and is asked about before the program ends.
TEST_F(UnsavedBuffer, EveryEditMarksTheTitleAndExitAsks)
{
    // Each edit is a name and an action; when the edit puts another file in the buffer, as Combine
    // Files does with b, the title's file is given too.
    struct Edit {
        const char* name;
        std::function<void()> run;
        std::string file = {}; // the title's file when not a.bin
    };
    const Edit edits[] = {
        { "typing", [this] { TypeEdit(); } },
        { "Paste",
            [this] {
                // Under Qt, the clipboard takes ownership of the mime data passed to setMimeData,
                // so it is not deleted here.
                auto* mime = new QMimeData;
                mime->setData(CBufferCommands::kBinaryMime, QByteArray("\x11\x22", 2));
                QGuiApplication::clipboard()->setMimeData(mime);
                commands->ShowBufferTab(1);
                commands->HexView()->SetCursor(4);
                view->setFocus();
                commands->OnEditPaste();
            } },
        { "Cut",
            [this] {
                commands->ShowBufferTab(1);
                commands->HexView()->Select(2, 3);
                view->setFocus();
                commands->OnEditCut();
            } },
        { "Fill buffer with 0xFF", [this] { view->OnFillBufferFF(); } },
        { "Fill Buffer(Hex)",
            [this] {
                // The runner fills the dialog's fields and accepts it instead of showing it, and
                // returns true only when the dialog ended Accepted.
                commands->SetFillRunner([](CFillBufferDlg& dialog) {
                    dialog.FromEdit()->setText("10");
                    dialog.ToEdit()->setText("1F");
                    dialog.DataEdit()->setText("5A");
                    dialog.accept();
                    return dialog.result() == QDialog::Accepted;
                });
                view->OnFillBufferHex();
            } },
        { "Byte Swap", [this] { view->OnByteSwap(); } },
        { "Combine Files To Buffer",
            [this] {
                g_nCurrentClass = kNoDeviceClass; // the command is for no device selected
                g_CurrentDevice = CDeviceClass();
                view->OnCombineFiles();
            },
            b },
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        Start();
        edit.run();
        // Any difference from a.bin's image shows that the edit took effect before the title and
        // the exit question are checked.
        EXPECT_NE(Main(), Image(1));
        EXPECT_EQ(Title(), "Zelvo USB Programmer - " + (edit.file.empty() ? a : edit.file) + " *");
        // Cancel keeps the program running, so the check below proves that the question stopped
        // the exit.
        boxes.QueueAnswer(IDCANCEL);
        ASSERT_TRUE(Execute(ID_APP_EXIT));
        EXPECT_EQ(Asked(), 1u);
        EXPECT_FALSE(view->IsShutDown());
    }
}

// A LOAD typed in the command line asks as File Open does; a running script's LOAD never asks,
// goes on and says so once; its EXIT APP over edits asks as File > Exit does (No ends the program).
TEST_F(UnsavedBuffer, ATypedLoadAsksAScriptLoadGoesOnAndSaysSo)
{
    // A script's LOAD over edits writes this log line instead of asking; the tests below count it.
    const std::string replaced = CUnsavedEditsGuard::kEditsReplacedLine;
    {
        SCOPED_TRACE("typed, Cancel");
        Start();
        TypeEdit();
        boxes.QueueAnswer(IDCANCEL);
        view->OnRunScriptText("LOAD " + b);
        EXPECT_EQ(Asked(), 1u);
        EXPECT_EQ(Main(), Edited());
    }
    {
        SCOPED_TRACE("typed, No");
        // Goes on from the Cancel case, still edited, with no new Start; only the boxes are
        // cleared, so Asked counts this LOAD's question alone.
        boxes.Clear();
        boxes.QueueAnswer(IDNO);
        view->OnRunScriptText("LOAD " + b);
        EXPECT_EQ(Asked(), 1u);
        EXPECT_EQ(Main(), Image(2));
        EXPECT_EQ(Occurrences(Log(), replaced), 0u) << Log();
    }
    // Writes the script to s.zvs, starts its thread and pumps events until the program shuts down
    // or both the script worker and the running flag are done; the last processEvents delivers
    // what was posted at the end.
    const auto runScript = [&](const std::string& text) {
        const std::string script = Path("s.zvs");
        WriteFileText(script, text);
        view->StartScriptThread(script, {});
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return view->IsShutDown() || (!view->WorkerRunning(WorkerSlot::Script) && !g_bScriptRunning); }));
        QCoreApplication::processEvents();
    };
    for (const bool edited : { true, false }) {
        SCOPED_TRACE(edited ? "a script, edited" : "a script, unedited");
        Start();
        if (edited)
            TypeEdit();
        // The first LOAD replaces the edits and the second replaces an unedited b.bin, so the
        // replaced line appears at most once and the buffer ends as a.bin's image.
        runScript("LOAD " + b + "\nLOAD " + a + "\nLOG end\n");
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(Main(), Image(1));
        EXPECT_EQ(Occurrences(Log(), replaced), edited ? 1u : 0u) << Log();
        // The LOG line must appear once, showing that the script went on after its loads.
        EXPECT_EQ(Occurrences(Log(), "end\n"), 1u) << Log();
    }
    {
        SCOPED_TRACE("a script's EXIT APP");
        Start();
        TypeEdit();
        boxes.QueueAnswer(IDNO);
        // The script's EXIT APP over edits asks; answering No lets the program end, which is
        // awaited below.
        runScript("EXIT APP\n");
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsShutDown(); }));
        EXPECT_EQ(Asked(), 1u);
        EXPECT_EQ(boxes.Count(), 1u);
    }
    {
        SCOPED_TRACE("a typed EXIT APP");
        Start();
        TypeEdit();
        boxes.QueueAnswer(IDCANCEL);
        view->OnRunScriptText("EXIT APP");
        // Three rounds of events let anything the typed EXIT APP posted run before checking that
        // Cancel kept the program up.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(Asked(), 1u);
        EXPECT_FALSE(view->IsShutDown());
    }
}

// A typed LOAD or a recent file whose file is not there (or is a folder) asks nothing: the load
// fails with its own box, and the edits stay.
TEST_F(UnsavedBuffer, ALoadOfNoReadableFileAsksNothing)
{
    // A folder exists but cannot be read as a file, the second case beside a file that is missing.
    const std::string folder = Path("afolder");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    for (const std::string& path : { Path("gone.bin"), folder }) {
        for (const char* way : { "typed LOAD", "the recent file", "a later recent file" }) {
            SCOPED_TRACE(path + ", " + way);
            Start();
            TypeEdit();
            const std::string w = way;
            if (w == "typed LOAD") {
                view->OnRunScriptText("LOAD " + path);
            } else {
                // As in Go's later-recent-file way, other.bin is added after this path, so this
                // path is chosen as the second entry.
                app->AddToRecentFileList(path);
                if (w == "the recent file") {
                    ASSERT_TRUE(Execute(ID_FILE_MRU_FILE1));
                } else {
                    app->AddToRecentFileList(Path("other.bin"));
                    ASSERT_TRUE(Execute(ID_FILE_MRU_FILE1 + 1));
                }
            }
            // Events are pumped for every way alike, since the later recent entry's request is
            // posted.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(Asked(), 0u);
            EXPECT_EQ(saveAsRuns, 0);
            // The only box is the load error, which carries the path; no question comes before it.
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, "Error opening file\n" + path);
            // Both the edits and the modified flag survive the failed load.
            EXPECT_EQ(Main(), Edited());
            EXPECT_TRUE(view->Buffers().IsModified(buffer::kMainBuffer));
        }
    }
}

} // namespace
