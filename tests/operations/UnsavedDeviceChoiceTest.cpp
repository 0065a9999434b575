// A device of another class blanks the buffers: a person's choice asks about edits first, a
// script's DEVICE goes on and says so.

#include "UnsavedChangesFixture.h"

namespace {

using namespace tonrig::test::unsaved;

constexpr int kPic16F628A = 313;

TEST_F(UnsavedBufferDevice, AnotherClassAsksOnceAndYesSavesNoDropsCancelKeepsTheDevice)
{
    for (Choice way : { Choice::SelectCommand, Choice::DeviceButton, Choice::TypedLine }) {
        for (const SaveAnswer& answer : kSaveAnswers) {
            SCOPED_TRACE(std::string(Name(way)) + ": " + answer.name);
            Start();
            g_PreviousDevice = CDeviceClass();
            const std::string previous = g_CurrentDevice.m_strName;
            TypeEdit();
            EXPECT_EQ(Title(), "Zelvo USB Programmer - " + a + " *");
            QFile::remove(QString::fromStdString(saved));
            saveAsAnswer = answer.saveAs.empty() ? std::string() : Path(answer.saveAs.c_str());
            boxes.QueueAnswer(answer.answer);
            Choose(way, "M27C512");

            ASSERT_EQ(Asked(), 1u);
            const auto question = boxes.Boxes()[0];
            EXPECT_EQ(question.text, "The buffer data has been changed. Save it before it is replaced?");
            EXPECT_EQ(question.caption, "Tonrig");
            EXPECT_EQ(question.type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
            EXPECT_EQ(saveAsRuns, answer.answer == IDYES ? 1 : 0);
            EXPECT_EQ(tonrig::test::ReadFileBytes(saved), answer.saveAs.empty() ? Bytes {} : Edited());
            EXPECT_EQ(Occurrences(Log(), CUnsavedEditsGuard::kEditsReplacedLine), 0u) << Log();
            if (answer.goesOn) {
                EXPECT_EQ(g_CurrentDevice.m_strName, "M27C512");
                EXPECT_EQ(DeviceLines(), 1u) << Log();
                EXPECT_EQ(Main(), Bytes(0x10000, 0xFF));
                EXPECT_FALSE(view->Buffers().IsModified(buffer::kMainBuffer));
                EXPECT_EQ(Title(), "Tonrig"); // no file holds the blank buffer
                // Save writes the blank buffer over no file unasked: it asks for a name.
                saveAsAnswer.clear();
                const int runs = saveAsRuns;
                ASSERT_TRUE(Execute(ID_FILE_SAVE));
                EXPECT_EQ(saveAsRuns, runs + 1);
                EXPECT_EQ(tonrig::test::ReadFileBytes(a), Image(1));
                EXPECT_EQ(tonrig::test::ReadFileBytes(saved), answer.saveAs.empty() ? Bytes {} : Edited());
            } else {
                EXPECT_EQ(g_nCurrentClass, k27C256);
                EXPECT_EQ(g_CurrentDevice.m_strName, previous);
                EXPECT_EQ(g_PreviousDevice.m_strName, "");
                EXPECT_EQ(DeviceLines(), 0u) << Log();
                EXPECT_EQ(Main(), Edited());
                EXPECT_TRUE(view->Buffers().IsModified(buffer::kMainBuffer));
                EXPECT_EQ(Title(), "Zelvo USB Programmer - " + a + " *");
            }
        }
    }
}

// Only edited buffers that will be blanked ask: a device of the class set up keeps the buffers,
// and an unedited buffer has nothing to lose.
TEST_F(UnsavedBufferDevice, OnlyEditsTheChoiceBlanksAsk)
{
    struct Case {
        const char* device;
        bool edited;
        bool blanked;
    };
    const Case cases[] = {
        { "27C256", true, false },
        { "AM27C256", true, false },
        { "M27C512", false, true },
        { "M27C512", true, true },
    };
    for (Choice way : { Choice::SelectCommand, Choice::TypedLine }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(way)) + ": " + c.device + (c.edited ? ", edited" : ", unedited"));
            Start();
            if (c.edited)
                TypeEdit();
            boxes.QueueAnswer(IDNO);
            Choose(way, c.device);
            EXPECT_EQ(Asked(), c.edited && c.blanked ? 1u : 0u);
            EXPECT_EQ(g_CurrentDevice.m_strName, c.device);
            EXPECT_EQ(DeviceLines(), 1u) << Log();
            EXPECT_EQ(Main(), c.blanked ? Bytes(0x10000, 0xFF) : c.edited ? Edited() : Image(1));
            const bool kept = c.edited && !c.blanked;
            EXPECT_EQ(view->Buffers().IsModified(buffer::kMainBuffer), kept);
            EXPECT_EQ(Title(), c.blanked ? std::string("Tonrig") : "Zelvo USB Programmer - " + a + (kept ? " *" : ""));
        }
    }
}

// Yes saves the edits as the device they were made for: from a PIC, its combined HEX image with
// the configuration word, though the device chosen is an EPROM.
TEST_F(UnsavedBufferDevice, YesSavesAsTheDeviceTheEditsWereMadeFor)
{
    Start();
    Choose(Choice::TypedLine, "PIC16F628A");
    ASSERT_EQ(g_nCurrentClass, kPic16F628A);
    ASSERT_EQ(Asked(), 0u);
    TypeEdit();
    const std::string hex = Path("saved.hex");
    saveAsAnswer = hex;
    boxes.QueueAnswer(IDYES);
    Choose(Choice::TypedLine, "M27C512");
    EXPECT_EQ(Asked(), 1u);
    EXPECT_EQ(saveAsRuns, 1);
    EXPECT_EQ(g_CurrentDevice.m_strName, "M27C512");
    const Bytes text = tonrig::test::ReadFileBytes(hex);
    const std::string image(text.begin(), text.end());
    EXPECT_NE(image.find(":10000000FFAB"), std::string::npos) << image; // the edit
    EXPECT_NE(image.find(":02400E00"), std::string::npos) << image; // the configuration word
}

// From a PIC to a device of another kind the configuration word goes too: an edited word is
// asked about at the choice (Yes saves it in the PIC's HEX image), and not again at the exit.
TEST_F(UnsavedBufferDevice, AnEditedConfigurationWordIsAskedAboutLeavingThePic)
{
    struct Answer {
        const char* name;
        int answer;
        bool goesOn;
    };
    const Answer answers[] = { { "Yes", IDYES, true }, { "No", IDNO, true }, { "Cancel", IDCANCEL, false } };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        Start();
        Choose(Choice::TypedLine, "PIC16F628A");
        ASSERT_EQ(g_nCurrentClass, kPic16F628A);
        Show(buffer::kConfigWord);
        commands->MarkEdited(buffer::kConfigWord); // as a pick in the grid does
        Show(buffer::kMainBuffer);
        const std::string hex = Path("saved.hex");
        QFile::remove(QString::fromStdString(hex));
        saveAsAnswer = hex;
        boxes.QueueAnswer(answer.answer);
        Choose(Choice::TypedLine, "M27C512");
        EXPECT_EQ(Asked(), 1u);
        EXPECT_EQ(saveAsRuns, answer.answer == IDYES ? 1 : 0);
        const Bytes text = tonrig::test::ReadFileBytes(hex);
        EXPECT_EQ(std::string(text.begin(), text.end()).find(":02400E00") != std::string::npos, answer.answer == IDYES);
        EXPECT_EQ(g_CurrentDevice.m_strName, answer.goesOn ? "M27C512" : "PIC16F628A");
        EXPECT_EQ(view->Buffers().IsModified(buffer::kConfigWord), !answer.goesOn);
        if (!answer.goesOn)
            continue;
        boxes.Clear();
        ASSERT_TRUE(Execute(ID_APP_EXIT));
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_TRUE(view->IsShutDown());
    }
}

// A PIC of another core width masks the configuration memory buffer to its width: an edit there
// is asked about (Cancel keeps it byte for byte, the PIC set up), and going on leaves it masked and
// no longer edited. A script's change names it.
TEST_F(UnsavedBufferDevice, AnEditedConfigurationBufferIsAskedAboutBeforeAnotherCoreWidthMasksIt)
{
    struct Answer {
        const char* name;
        int answer;
        bool goesOn;
    };
    const Answer answers[] = { { "No", IDNO, true }, { "Cancel", IDCANCEL, false } };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        Start();
        Choose(Choice::TypedLine, "PIC16F628A");
        ASSERT_EQ(g_nCurrentClass, kPic16F628A);
        ASSERT_EQ(g_CurrentDevice.m_pPicConfig->m_nCoreBits, 14);
        Show(buffer::kConfigBuffer);
        Bytes& config = view->Buffers().Buffer(buffer::kConfigBuffer);
        ASSERT_GE(config.size(), 4u);
        // 14-bit words whose high bytes a 12-bit core cuts to 0x0F.
        for (std::size_t i = 0; i < config.size(); ++i)
            config[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 0x3F : i);
        const Bytes edited = config;
        commands->MarkEdited(buffer::kConfigBuffer);
        Show(buffer::kMainBuffer);
        boxes.QueueAnswer(answer.answer);
        Choose(Choice::TypedLine, "PIC12F509");

        EXPECT_EQ(Asked(), 1u);
        EXPECT_EQ(saveAsRuns, 0);
        const Bytes& now = view->Buffers().Buffer(buffer::kConfigBuffer);
        if (!answer.goesOn) {
            EXPECT_EQ(g_CurrentDevice.m_strName, "PIC16F628A");
            EXPECT_EQ(g_nCurrentClass, kPic16F628A);
            EXPECT_EQ(now, edited);
            EXPECT_TRUE(view->Buffers().IsModified(buffer::kConfigBuffer));
            continue;
        }
        ASSERT_EQ(g_CurrentDevice.m_strName, "PIC12F509");
        ASSERT_EQ(g_CurrentDevice.m_pPicConfig->m_nCoreBits, 12);
        ASSERT_EQ(now.size(), edited.size());
        for (std::size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ(now[i], i % 2 == 0 ? (edited[i] & 0x0F) : edited[i]) << i;
        EXPECT_FALSE(view->Buffers().IsModified(buffer::kConfigBuffer));
        // Nothing is left to ask about at the exit.
        boxes.Clear();
        ASSERT_TRUE(Execute(ID_APP_EXIT));
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_TRUE(view->IsShutDown());
    }

    // A script's DEVICE goes on unasked and says which edits went.
    Start();
    Choose(Choice::TypedLine, "PIC16F628A");
    ASSERT_EQ(g_nCurrentClass, kPic16F628A);
    view->Buffers().Buffer(buffer::kConfigBuffer)[0] = 0x3F;
    commands->MarkEdited(buffer::kConfigBuffer);
    RunScriptToEnd("DEVICE PIC12F509\nLOG end\n");
    EXPECT_EQ(Asked(), 0u);
    EXPECT_EQ(g_CurrentDevice.m_strName, "PIC12F509");
    EXPECT_EQ(Occurrences(Log(), "Unsaved buffer changes were replaced (configuration buffer).\n"), 1u) << Log();
}

// A running script's DEVICE never asks: it goes on, and the log says once that edits went.
TEST_F(UnsavedBufferDevice, AScriptDeviceGoesOnAndSaysSo)
{
    for (const bool edited : { true, false }) {
        SCOPED_TRACE(edited ? "edited" : "unedited");
        Start();
        if (edited)
            TypeEdit();
        RunScriptToEnd("DEVICE M27C512\nDEVICE 27C256\nLOG end\n");
        EXPECT_EQ(Asked(), 0u);
        EXPECT_EQ(DeviceLines(), 2u) << Log();
        EXPECT_EQ(Occurrences(Log(), CUnsavedEditsGuard::kEditsReplacedLine), edited ? 1u : 0u) << Log();
        EXPECT_EQ(Occurrences(Log(), "end\n"), 1u) << Log();
        EXPECT_EQ(Main(), Bytes(kSize, 0xFF));
        EXPECT_FALSE(view->Buffers().IsModified(buffer::kMainBuffer));
        EXPECT_EQ(Title(), "Tonrig");
    }
}

} // namespace
