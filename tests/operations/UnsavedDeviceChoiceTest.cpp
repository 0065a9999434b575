// A device change replaces the buffers of another class, and those of its own class it would
// cut: a person's choice asks about edits first, a script's DEVICE goes on and says so. Buffers
// the device is larger than are filled up and keep their edits.

#include "UnsavedChangesFixture.h"

#include "buffer/BufferTexts.h"
#include "buffer/IntelHex.h"

namespace {

using namespace tonrig::test::unsaved;

constexpr int kPic16F628A = 313;

// The blank words of a 14-bit PIC's buffer of `size` bytes (high byte first), and a count of the
// bytes of `bytes` from `from` on that are not those.
Bytes BlankPic14(std::size_t size)
{
    Bytes bytes(size, 0xFF);
    for (std::size_t i = 0; i < size; i += 2)
        bytes[i] = 0x3F;
    return bytes;
}
std::size_t NotBlankPic14From(const Bytes& bytes, std::size_t from)
{
    std::size_t n = 0;
    for (std::size_t i = from; i < bytes.size(); ++i)
        n += bytes[i] != (i % 2 == 0 ? 0x3F : 0xFF);
    return n;
}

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

// A PIC of another class replaces the configuration memory buffer with its blank words: an edit
// there is asked about (Cancel keeps it byte for byte, the PIC set up), and going on leaves the
// words blank within the new core width and no longer edited. A script's change names it.
TEST_F(UnsavedBufferDevice, AnEditedConfigurationBufferIsAskedAboutBeforeAnotherPicBlanksIt)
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
            EXPECT_EQ(now[i], i % 2 == 0 ? 0x0F : 0xFF) << i;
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

// A larger device of the class set up (PIC16F627A, then PIC16F648A) fills the code and data
// buffers up to its sizes with blank words: their bytes and their edits stay, nothing is asked,
// and a save writes the whole device.
TEST_F(UnsavedBufferDevice, ALargerDeviceOfTheClassFillsTheBuffersUpAndKeepsTheirEdits)
{
    for (Choice way : { Choice::SelectCommand, Choice::TypedLine }) {
        SCOPED_TRACE(Name(way));
        Start();
        Choose(Choice::TypedLine, "PIC16F627A");
        ASSERT_EQ(Main().size(), 2048u);
        Bytes& data = view->Buffers().Buffer(buffer::kDataBuffer);
        ASSERT_EQ(data.size(), 128u);
        TypeEdit(2046);
        data[127] = 0x5A;
        commands->MarkEdited(buffer::kDataBuffer);
        const Bytes code = Main();
        const Bytes eeprom = data;
        const int classIndex = g_nCurrentClass;

        Choose(way, "PIC16F648A");
        EXPECT_EQ(Asked(), 0u);
        ASSERT_EQ(g_CurrentDevice.m_strName, "PIC16F648A");
        EXPECT_EQ(g_nCurrentClass, classIndex);
        ASSERT_EQ(Main().size(), 8192u);
        EXPECT_EQ(Bytes(Main().begin(), Main().begin() + 2048), code);
        EXPECT_EQ(NotBlankPic14From(Main(), 2048), 0u);
        const Bytes& grown = view->Buffers().Buffer(buffer::kDataBuffer);
        ASSERT_EQ(grown.size(), 256u);
        EXPECT_EQ(Bytes(grown.begin(), grown.begin() + 128), eeprom);
        EXPECT_EQ(Bytes(grown.begin() + 128, grown.end()), Bytes(128, 0xFF));
        EXPECT_TRUE(view->Buffers().IsModified(buffer::kMainBuffer));
        EXPECT_TRUE(view->Buffers().IsModified(buffer::kDataBuffer));
        EXPECT_EQ(Title(), "Tonrig *");

        view->OnRunScriptText("SAVE " + saved);
        EXPECT_EQ(Occurrences(Log(), "Saved 8192 bytes to " + saved + " (Binary).\n"), 1u) << Log();
        EXPECT_EQ(tonrig::test::ReadFileBytes(saved), Main());
    }
}

// A smaller device of the class set up (PIC16F648A, then PIC16F627A) would cut the buffers: it
// replaces them as a change of class does. An edit there, past what the smaller device holds, is
// asked about (Yes saves it whole, Cancel keeps every byte and the device), a script's change
// names it, and unedited buffers are replaced unasked. The code buffer held a read cancelled
// part-way: the blank buffer that replaces it is no such read, and a save of it asks nothing.
TEST_F(UnsavedBufferDevice, ASmallerDeviceOfTheClassReplacesTheBuffersItWouldCut)
{
    for (const SaveAnswer& answer : kSaveAnswers) {
        SCOPED_TRACE(answer.name);
        Start();
        Choose(Choice::TypedLine, "PIC16F648A");
        ASSERT_EQ(Main().size(), 8192u);
        TypeEdit(5000);
        view->Buffers().SetIncomplete(buffer::kMainBuffer, true);
        const Bytes edited = Main();
        QFile::remove(QString::fromStdString(saved));
        saveAsAnswer = answer.saveAs.empty() ? std::string() : Path(answer.saveAs.c_str());
        boxes.QueueAnswer(answer.answer);
        if (!answer.saveAs.empty())
            boxes.QueueAnswer(IDYES); // the save of the edits is asked about the incomplete read
        Choose(Choice::TypedLine, "PIC16F627A");

        EXPECT_EQ(Asked(), 1u);
        EXPECT_EQ(saveAsRuns, answer.answer == IDYES ? 1 : 0);
        EXPECT_EQ(tonrig::test::ReadFileBytes(saved), answer.saveAs.empty() ? Bytes {} : edited);
        if (answer.goesOn) {
            EXPECT_EQ(g_CurrentDevice.m_strName, "PIC16F627A");
            EXPECT_EQ(Main(), BlankPic14(2048));
            EXPECT_EQ(view->Buffers().Buffer(buffer::kDataBuffer), Bytes(128, 0xFF));
            EXPECT_FALSE(view->Buffers().IsModified(buffer::kMainBuffer));
            EXPECT_FALSE(view->Buffers().IsIncomplete(buffer::kMainBuffer));
            EXPECT_EQ(Title(), "Tonrig");
            boxes.Clear();
            const std::string after = Path("after.bin");
            view->OnRunScriptText("SAVE " + after);
            EXPECT_EQ(boxes.Count(), 0u) << boxes.Boxes()[0].text;
            EXPECT_EQ(tonrig::test::ReadFileBytes(after), BlankPic14(2048));
        } else {
            EXPECT_EQ(g_CurrentDevice.m_strName, "PIC16F648A");
            EXPECT_EQ(Main(), edited);
            EXPECT_EQ(view->Buffers().Buffer(buffer::kDataBuffer).size(), 256u);
            EXPECT_TRUE(view->Buffers().IsModified(buffer::kMainBuffer));
            EXPECT_TRUE(view->Buffers().IsIncomplete(buffer::kMainBuffer));
            EXPECT_EQ(Title(), "Tonrig *");
        }
    }

    for (const bool edited : { true, false }) {
        SCOPED_TRACE(edited ? "a script, edited" : "a script, unedited");
        Start();
        Choose(Choice::TypedLine, "PIC16F648A");
        if (edited)
            TypeEdit(5000);
        view->Buffers().SetIncomplete(buffer::kMainBuffer, true);
        RunScriptToEnd("DEVICE PIC16F627A\nLOG end\n");
        EXPECT_EQ(Asked(), 0u);
        EXPECT_EQ(g_CurrentDevice.m_strName, "PIC16F627A");
        EXPECT_EQ(Main(), BlankPic14(2048));
        EXPECT_FALSE(view->Buffers().IsIncomplete(buffer::kMainBuffer));
        EXPECT_EQ(Occurrences(Log(), "Unsaved buffer changes were replaced (code buffer).\n"), edited ? 1u : 0u)
            << Log();
    }
}

// A read cancelled part-way stays in the code buffer as long as its bytes do: a device change
// that keeps the buffer (the same size, or larger and filled up) keeps its mark and a save still
// asks; one that replaces it (another class) leaves a blank buffer that a save writes unasked.
TEST_F(UnsavedBufferDevice, AnIncompleteReadGoesOnlyWithTheBufferThatHeldIt)
{
    struct Row {
        const char* before; // set up before the read; none: the 27C256 of the start
        const char* device;
        bool kept;
    };
    const Row rows[] = {
        { nullptr, "AM27C256", true },
        { "PIC16F627A", "PIC16F648A", true },
        { nullptr, "M27C512", false },
        { "PIC16F627A", "ATTINY2313", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.before ? row.before : "27C256") + " to " + row.device);
        Start();
        if (row.before)
            Choose(Choice::TypedLine, row.before);
        view->Buffers().SetIncomplete(buffer::kMainBuffer, true);
        Choose(Choice::TypedLine, row.device);
        ASSERT_EQ(g_CurrentDevice.m_strName, row.device);
        EXPECT_EQ(view->Buffers().IsIncomplete(buffer::kMainBuffer), row.kept);
        boxes.Clear();
        boxes.QueueAnswer(IDNO);
        view->OnRunScriptText("SAVE " + saved);
        const auto asked = boxes.Boxes();
        EXPECT_EQ(asked.size(), row.kept ? 1u : 0u);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].text, buffer::kIncompleteQuestion);
        }
        EXPECT_EQ(QFile::exists(QString::fromStdString(saved)), !row.kept);
        QFile::remove(QString::fromStdString(saved));
    }
}

// The ID words of a PIC's file go with the device: after another PIC the configuration memory
// buffer holds that core's blank words, and a HEX saved for a later PIC carries no ID record.
TEST_F(UnsavedBufferDevice, AnotherPicKeepsNoIdWordsOfTheLastFile)
{
    Start();
    Choose(Choice::TypedLine, "PIC16F628A");
    ASSERT_EQ(g_nCurrentClass, kPic16F628A);
    std::string text;
    const std::uint8_t ids[8] = { 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00 }; // words 1 to 4
    buffer::WriteIntelHexRecord(text, 8, 0x4000, 0, ids);
    buffer::WriteIntelHexEnd(text);
    const std::string file = Path("ids.hex");
    WriteFileText(file, text);
    view->OpenFileByName(file);
    const Bytes& config = view->Buffers().Buffer(buffer::kConfigBuffer);
    ASSERT_EQ(config.size(), 16u);
    ASSERT_EQ(Bytes(config.begin(), config.begin() + 8), (Bytes { 0, 1, 0, 2, 0, 3, 0, 4 }));

    Choose(Choice::TypedLine, "PIC12F508");
    ASSERT_EQ(g_CurrentDevice.m_pPicConfig->m_nCoreBits, 12);
    Bytes blank12(16, 0xFF);
    for (std::size_t i = 0; i < blank12.size(); i += 2)
        blank12[i] = 0x0F;
    EXPECT_EQ(view->Buffers().Buffer(buffer::kConfigBuffer), blank12);

    Choose(Choice::TypedLine, "PIC16F627A");
    EXPECT_EQ(view->Buffers().Buffer(buffer::kConfigBuffer), BlankPic14(16));
    const std::string hex = Path("after.hex");
    view->OnRunScriptText("SAVE " + hex);
    const Bytes written = tonrig::test::ReadFileBytes(hex);
    const std::string image(written.begin(), written.end());
    ASSERT_FALSE(image.empty()) << Log();
    EXPECT_EQ(image.find(":08400000"), std::string::npos) << image;
    EXPECT_EQ(Asked(), 0u);
}

} // namespace
