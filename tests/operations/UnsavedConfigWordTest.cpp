// A pick in the configuration grid is an edit: asked about at the exit and saved with the main
// buffer, in the one format that holds the configuration word.

#include "UnsavedChangesFixture.h"

#include "OneFieldPic.h"

namespace {

using namespace tonrig::test::unsaved;

// A pick in the configuration grid edits the configuration word (buffer 3): the title says so,
// the exit asks, and Yes saves it in the main buffer's file, a PIC's combined HEX image.
TEST_F(UnsavedBuffer, AConfigurationGridPickIsAnEditSavedWithTheMainBuffer)
{
    Start();
    tonrig::test::SetUpOneFieldPic(*view, "GRIDTEST");
    if (HasFatalFailure())
        return;
    const Bytes before = view->Buffers().ConfigWord();
    PickRc();
    if (HasFatalFailure())
        return;
    ASSERT_NE(view->Buffers().ConfigWord(), before);
    EXPECT_TRUE(view->Buffers().IsModified(buffer::kConfigWord));
    EXPECT_EQ(Title(), "Zelvo USB Programmer - " + a + " *");

    const Bytes picked = view->Buffers().ConfigWord();
    const std::string hex = Path("saved.hex");
    saveAsAnswer = hex;
    boxes.QueueAnswer(IDYES);
    ASSERT_TRUE(Execute(ID_APP_EXIT));
    EXPECT_EQ(Asked(), 1u);
    EXPECT_EQ(saveAsRuns, 1);
    EXPECT_TRUE(view->IsShutDown());

    // The saved image loads back with the picked word, and asks nothing.
    ReopenOnGridPic(hex);
    EXPECT_EQ(Asked(), 0u);
    EXPECT_EQ(view->Buffers().ConfigWord(), picked);
    EXPECT_FALSE(view->Buffers().IsModified(buffer::kConfigWord));
    ASSERT_TRUE(Execute(ID_APP_EXIT));
    EXPECT_EQ(Asked(), 0u);
    EXPECT_TRUE(view->IsShutDown());
}

// Only a PIC's combined HEX image holds the configuration word: Yes whose Save As picks another
// format saves what that file holds, says the word was not saved, and goes no further (one
// Save As for the main buffer, edited too or not). Saved as HEX after, the word is in the file.
TEST_F(UnsavedBuffer, AConfigurationWordSavedInAnotherFormatIsNotDone)
{
    for (const bool mainEdited : { false, true }) {
        SCOPED_TRACE(mainEdited ? "the word and the main buffer edited" : "the word edited");
        Start();
        tonrig::test::SetUpOneFieldPic(*view, "GRIDTEST");
        if (HasFatalFailure())
            return;
        if (mainEdited)
            TypeEdit();
        PickRc();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(view->Buffers().IsModified(buffer::kConfigWord));
        const Bytes picked = view->Buffers().ConfigWord();
        // On view when the question comes: the main buffer when it is edited too, else the word.
        Show(mainEdited ? buffer::kMainBuffer : buffer::kConfigWord);
        const Bytes image = Main();

        saveAsAnswer = saved;
        boxes.QueueAnswer(IDYES);
        ASSERT_TRUE(Execute(ID_APP_EXIT));
        EXPECT_EQ(Asked(), 1u);
        EXPECT_EQ(saveAsRuns, 1);
        EXPECT_FALSE(view->IsShutDown());
        EXPECT_EQ(tonrig::test::ReadFileBytes(saved), image);
        EXPECT_EQ(Occurrences(Log(), "The configuration word was not saved: only an Intel HEX file holds it.\n"), 1u)
            << Log();
        EXPECT_TRUE(view->Buffers().IsModified(buffer::kConfigWord));
        EXPECT_EQ(view->Buffers().ConfigWord(), picked);
        if (!mainEdited) {
            // The word goes with the code buffer's file, saved.bin now, and is still unsaved.
            EXPECT_EQ(Title(), "Zelvo USB Programmer - " + saved + " *");
        }

        const std::string hex = Path("saved.hex");
        saveAsAnswer = hex;
        boxes.QueueAnswer(IDYES);
        ASSERT_TRUE(Execute(ID_APP_EXIT));
        EXPECT_EQ(Asked(), 2u);
        EXPECT_EQ(saveAsRuns, 2);
        EXPECT_TRUE(view->IsShutDown());

        ReopenOnGridPic(hex);
        EXPECT_EQ(view->Buffers().ConfigWord(), picked);
        EXPECT_EQ(Main()[0], mainEdited ? 0xAB : Image(1)[0]);
    }
}

// PIC18F2550 with a pick in its configuration grid, the grid current: SAVE of a HEX file from the
// grid writes the combined image, whose configuration record loads back with the pick, and
// nothing is left unsaved. A binary file from the grid holds only the code buffer: the pick stays
// unsaved, the title keeps " *", and a device change asks about it.
TEST_F(UnsavedBufferDevice, AGridPickIsSavedOnlyInAFileThatHoldsIt)
{
    Start();
    Choose(Choice::TypedLine, "PIC18F2550");
    ASSERT_EQ(g_CurrentDevice.m_strName, "PIC18F2550");
    Show(buffer::kConfigWord);
    ASSERT_TRUE(view->ConfigGridShown()) << Log();
    CConfigGrid& grid = view->ConfigGrid();
    // Picks the other setting of the first field than the one set now.
    const auto pick = [&] {
        const Bytes before = view->Buffers().ConfigWord();
        grid.SetFocusCell(1, CConfigGrid::kSettingColumn);
        grid.OnGridClick(1);
        if (view->Buffers().ConfigWord() == before)
            grid.OnGridClick(0);
        ASSERT_NE(view->Buffers().ConfigWord(), before);
        ASSERT_TRUE(view->Buffers().IsModified(buffer::kConfigWord));
        ASSERT_TRUE(Title().ends_with(" *")) << Title();
    };
    pick();
    if (HasFatalFailure())
        return;
    const Bytes picked = view->Buffers().ConfigWord();

    const std::string hex = Path("a.hex");
    view->OnRunScriptText("SAVE " + hex);
    EXPECT_EQ(Occurrences(Log(), "Saved 32768 bytes to " + hex + " (Intel HEX).\n"), 1u) << Log();
    const Bytes text = tonrig::test::ReadFileBytes(hex);
    // The configuration words at 0x300000, after the program memory.
    EXPECT_NE(std::string(text.begin(), text.end()).find(":020000040030CA\r\n:0E000000"), std::string::npos);
    EXPECT_FALSE(view->Buffers().IsModified(buffer::kConfigWord));
    EXPECT_EQ(Title(), "Zelvo USB Programmer - " + hex);

    pick();
    if (HasFatalFailure())
        return;
    const std::string bin = Path("a.bin");
    view->OnRunScriptText("SAVE " + bin);
    EXPECT_EQ(Occurrences(Log(), "Saved 32768 bytes to " + bin + " (Binary).\n"), 1u) << Log();
    EXPECT_EQ(tonrig::test::ReadFileBytes(bin), Main());
    EXPECT_TRUE(view->Buffers().IsModified(buffer::kConfigWord));
    EXPECT_TRUE(Title().ends_with(" *")) << Title();

    boxes.QueueAnswer(IDCANCEL);
    Choose(Choice::TypedLine, "ATTINY2313");
    EXPECT_EQ(Asked(), 1u);
    EXPECT_EQ(g_CurrentDevice.m_strName, "PIC18F2550");

    // The HEX file gives the first pick back.
    boxes.QueueAnswer(IDNO);
    view->OpenFileByName(hex);
    EXPECT_EQ(Asked(), 2u);
    EXPECT_EQ(view->Buffers().ConfigWord(), picked);
    EXPECT_FALSE(view->Buffers().IsModified(buffer::kConfigWord));
}

} // namespace
