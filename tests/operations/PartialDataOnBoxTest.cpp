// Data that an operation or a load takes only in part, on the program's own view against the
// virtual programmer: a write whose device offset leaves the buffer's tail out, a read cancelled
// part-way and what a later write, verify or save of its buffer does (a running script waiting
// for the answer to its question), and a file that its file offset pushes past the device's end.
// The user is told each time, in a box or in the log.

#include "operations/ui/TonrigView.h"

#include "buffer/BufferTexts.h"
#include "link/ProgrammerCommand.h"
#include "operations/CommandChannelPump.h"
#include "operations/LogColours.h"
#include "operations/OperationControl.h"
#include "operations/OperationText.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/UnsavedEdits.h"
#include "operations/ui/View2Header.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"
#include "shell/Language.h"

#include "ScriptViewFixture.h"
#include "TapChannel.h"

#include <QFile>

#include <algorithm>
#include <random>
#include <regex>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tonrig::test::Count;
using tonrig::test::Pattern;
using tonrig::test::ProcessEventsUntil;

namespace {

constexpr int kFlashClass = 200;
constexpr int k24C02Class = 44;
constexpr std::uint32_t kFlashBytes = 0x20000;

// Chip bytes at random, none of them 0xFF: a buffer byte that a read never filled differs from
// the chip's.
std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng() % 0xFF);
    return bytes;
}

class PartialDataOnBox : public tonrig::test::ScriptViewFixture {
protected:
    void SetUp() override
    {
        ViewOnBoxFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        CheckOnly();
        g_pMainView = view.get();
        tonrig::test::TapViewChannel(*view, pumpChannel, tap);
    }
    void TearDown() override
    {
        g_pMainView = nullptr;
        ViewOnBoxFixture::TearDown();
    }

    // A flash chip of kFlashBytes, selected and in the socket, holding `contents`.
    void InsertFlash(const std::vector<std::uint8_t>& contents)
    {
        Select(kFlashClass, static_cast<int>(kFlashBytes));
        Insert(sim::ChipSpec::Make(sim::ChipCategory::Flash, kFlashBytes));
        std::lock_guard lock(box->Mutex());
        box->ChipSocket().Get()->Contents(sim::ChipMemory::Main) = contents;
    }
    void WaitIdle()
    {
        ASSERT_TRUE(ProcessEventsUntil([&] { return Idle() && !view->ScriptBusy(); }, 60s)) << Log();
        EXPECT_FALSE(Powered()) << "the socket is left powered";
    }
    void RunScript(const std::string& text)
    {
        view->StartScriptThread(Write("s.zvs", text), {});
        ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded(); }, 60s)) << Log();
        WaitIdle();
        Flush();
    }
    // A read of the chip that the progress window's Cancel ends as the pump asks for block `nth`.
    void ReadCancelledAt(int nth)
    {
        tap->Reset([this, nth](std::uint8_t code, int count) {
            if (code == P_READ && count == nth)
                platform::send([this] { view->Control().Cancel(); });
        });
        view->OnDeviceRead();
        WaitIdle();
        tap->Reset();
    }
    // The count the log's "Buffer incomplete" line gives; -1 without one.
    long IncompleteCount() const
    {
        static const std::regex line("Buffer incomplete: 0x([0-9A-F]{6}) of 0x[0-9A-F]{6} bytes read\\.");
        std::smatch match;
        const std::string log = Log();
        return std::regex_search(log, match, line) ? std::stol(match[1].str(), nullptr, 16) : -1;
    }

    std::unique_ptr<CommandChannelPump> pumpChannel;
    std::unique_ptr<tonrig::test::TapChannel> tap;
};

// The device offset rule stays (the device's size less the offset is written), and the log says
// once a write, in the warning colour, which bytes of the buffer were left out.
TEST_F(PartialDataOnBox, AWriteWithADeviceOffsetSaysWhichBytesOfTheBufferItLeavesOut)
{
    const std::string line = "Device offset 0x000100: the last 0x000100 bytes of the buffer, from 0x01FF00, are "
                             "not written.";
    enum class Start { Write, DoubleWrite, AutoMode, Script };
    struct Row {
        const char* name;
        Start start;
        const char* offset;
        std::size_t lines;
    };
    const Row rows[] = {
        { "Write", Start::Write, "100", 1 },
        { "a double write says it once", Start::DoubleWrite, "100", 1 },
        { "Auto Mode, write and verify", Start::AutoMode, "100", 1 },
        { "a script's WRITE", Start::Script, "100", 1 },
        { "no offset leaves nothing out", Start::Write, "0", 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InsertFlash(std::vector<std::uint8_t>(kFlashBytes, 0xFF));
        const std::vector<std::uint8_t> image = Pattern(kFlashBytes, 21);
        view->m_CodeBuffer = image;
        header->SetDeviceOffsetText(row.offset);
        CheckOnly(row.start == Start::AutoMode
                ? std::initializer_list<HeaderOption> { HeaderOption::Write, HeaderOption::Verify }
                : std::initializer_list<HeaderOption> {});
        header->SetOption(HeaderOption::DoubleWrite, row.start == Start::DoubleWrite);
        view->MessageLog().OnClearAll();
        boxes.Clear();
        switch (row.start) {
        case Start::Write:
        case Start::DoubleWrite:
            view->OnDeviceWrite();
            WaitIdle();
            break;
        case Start::AutoMode:
            view->OnBatchRun();
            WaitIdle();
            break;
        case Start::Script:
            RunScript("WRITE\n");
            break;
        }
        const std::string log = Log();
        EXPECT_EQ(Count(log, line), row.lines) << log;
        EXPECT_EQ(Count(log, "Device write completed"), 1u) << log;
        if (row.start == Start::AutoMode) {
            EXPECT_EQ(Count(log, "Device is verified"), 1u) << log;
        }
        if (row.lines) {
            EXPECT_EQ(LineColour(line), static_cast<long long>(log_colours::kWarning));
            EXPECT_LT(log.find(line), log.find("Device write completed")) << log;
        }
        EXPECT_EQ(boxes.Count(), 0u) << ::testing::PrintToString(BoxTexts());

        // The chip holds the buffer from the offset on, and nothing below it.
        const std::uint32_t offset = std::stoul(row.offset, nullptr, 16);
        std::vector<std::uint8_t> expected(kFlashBytes, 0xFF);
        std::copy_n(image.begin(), kFlashBytes - offset, expected.begin() + offset);
        EXPECT_TRUE(Chip() == expected);
    }
}

// The count the log gives is that of the bytes the buffer holds: exactly the part that matches
// the chip, whichever block the cancel came at.
TEST_F(PartialDataOnBox, ACancelledReadCountsTheBytesItHolds)
{
    const std::vector<std::uint8_t> contents = RandomBytes(kFlashBytes, 7);
    for (const int nth : { 1, 2, 5 }) {
        SCOPED_TRACE(nth);
        InsertFlash(contents);
        view->MessageLog().OnClearAll();
        ReadCancelledAt(nth);
        EXPECT_NE(Log().find("Read cancelled."), std::string::npos) << Log();
        EXPECT_TRUE(view->Buffers().IsIncomplete(0));
        ASSERT_EQ(view->m_CodeBuffer.size(), contents.size());
        const auto held = std::mismatch(view->m_CodeBuffer.begin(), view->m_CodeBuffer.end(), contents.begin());
        const long matching = static_cast<long>(held.first - view->m_CodeBuffer.begin());
        EXPECT_EQ(IncompleteCount(), matching) << Log();
        EXPECT_LT(matching, static_cast<long>(kFlashBytes));
        EXPECT_TRUE(std::all_of(held.first, view->m_CodeBuffer.end(), [](std::uint8_t b) { return b == 0xFF; }));
    }
}

// A person's Write, Verify or Auto Mode of a buffer that holds an incomplete read asks first; No
// starts nothing and leaves the chip as it was, Yes goes on with the buffer as it is.
TEST_F(PartialDataOnBox, AWriteOrVerifyOfAnIncompleteReadAsksFirst)
{
    const std::string confirm = g_Language.GetText(61);
    enum class Start { Write, Verify, AutoWrite, AutoVerify };
    struct Row {
        const char* name;
        Start start;
        const char* question;
        const char* done; // the line a Yes ends with
    };
    const Row rows[] = {
        { "Write", Start::Write, kIncompleteWriteQuestion, "Device write completed" },
        { "Verify", Start::Verify, kIncompleteVerifyQuestion, "Verify Failed" },
        { "Auto Mode with Write and Verify", Start::AutoWrite, kIncompleteWriteQuestion, "Device is verified" },
        { "Auto Mode with Verify alone", Start::AutoVerify, kIncompleteVerifyQuestion, "Verify Failed" },
    };
    const std::vector<std::uint8_t> original = RandomBytes(kFlashBytes, 11);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InsertFlash(original);
        ReadCancelledAt(3);
        ASSERT_TRUE(view->Buffers().IsIncomplete(0));
        const std::vector<std::uint8_t> partial = view->m_CodeBuffer;
        // The copy's chip: blank.
        InsertFlash(std::vector<std::uint8_t>(kFlashBytes, 0xFF));
        view->m_CodeBuffer = partial;
        CheckOnly(row.start == Start::AutoWrite
                ? std::initializer_list<HeaderOption> { HeaderOption::Write, HeaderOption::Verify }
                : row.start == Start::AutoVerify ? std::initializer_list<HeaderOption> { HeaderOption::Verify }
                                                 : std::initializer_list<HeaderOption> {});
        const auto start = [&] {
            switch (row.start) {
            case Start::Write:
                view->OnDeviceWrite();
                break;
            case Start::Verify:
                view->OnDeviceVerify();
                break;
            default:
                view->OnBatchRun();
                break;
            }
            WaitIdle();
        };

        for (const int answer : { IDNO, IDYES }) {
            SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
            view->MessageLog().OnClearAll();
            boxes.Clear();
            boxes.QueueAnswer(answer);
            start();
            ASSERT_GE(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, row.question);
            EXPECT_EQ(boxes.Boxes()[0].caption, confirm);
            EXPECT_EQ(boxes.Boxes()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
            if (answer == IDNO) {
                EXPECT_EQ(boxes.Count(), 1u) << ::testing::PrintToString(BoxTexts());
                EXPECT_EQ(tap->Sends(P_SETUP), 0) << "an operation started";
                EXPECT_TRUE(Chip() == std::vector<std::uint8_t>(kFlashBytes, 0xFF));
                EXPECT_EQ(Log().find(row.done), std::string::npos) << Log();
            } else {
                EXPECT_NE(Log().find(row.done), std::string::npos) << Log();
                if (row.start == Start::Write || row.start == Start::AutoWrite) {
                    EXPECT_TRUE(Chip() == partial);
                }
            }
            tap->Reset();
        }
        EXPECT_TRUE(view->Buffers().IsIncomplete(0)) << "the buffer is still an incomplete read";
    }
}

// No one watches a script: its WRITE and VERIFY of such a buffer go on, and the log says so in
// the warning colour, once each.
TEST_F(PartialDataOnBox, AScriptWritesAnIncompleteReadAndSaysSo)
{
    InsertFlash(RandomBytes(kFlashBytes, 13));
    ReadCancelledAt(2);
    ASSERT_TRUE(view->Buffers().IsIncomplete(0));
    const std::vector<std::uint8_t> partial = view->m_CodeBuffer;
    InsertFlash(std::vector<std::uint8_t>(kFlashBytes, 0xFF));
    view->m_CodeBuffer = partial;
    view->MessageLog().OnClearAll();
    boxes.Clear();
    RunScript("WRITE\nVERIFY\nLOG end\n");
    const std::string log = Log();
    EXPECT_EQ(boxes.Count(), 0u) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(Count(log, kIncompleteWriteLine), 1u) << log;
    EXPECT_EQ(Count(log, kIncompleteVerifyLine), 1u) << log;
    EXPECT_EQ(LineColour(kIncompleteWriteLine), static_cast<long long>(log_colours::kWarning));
    EXPECT_EQ(LineColour(kIncompleteVerifyLine), static_cast<long long>(log_colours::kWarning));
    EXPECT_NE(log.find("Device write completed"), std::string::npos) << log;
    EXPECT_NE(log.find("Device is verified"), std::string::npos) << log;
    EXPECT_NE(log.find("end\n"), std::string::npos) << log;
    EXPECT_TRUE(Chip() == partial);
}

// A person's question about an incomplete read holds a running script: its WAIT ends while the
// question is open, and the next line runs only once it is answered, whatever the answer.
TEST_F(PartialDataOnBox, AQuestionAboutAnIncompleteReadHoldsARunningScript)
{
    enum class Start { Write, Verify, SaveAs };
    struct Row {
        const char* name;
        Start start;
        const char* question;
    };
    const Row rows[] = {
        { "Write", Start::Write, kIncompleteWriteQuestion },
        { "Verify", Start::Verify, kIncompleteVerifyQuestion },
        { "Save As", Start::SaveAs, buffer::kIncompleteQuestion },
    };
    const std::string saved = Path("saved.bin");
    view->BufferCommands().SetSaveFileChooser([&](const std::string&, const std::string&) {
        return CBufferCommands::FileChoice { saved, "" };
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InsertFlash(RandomBytes(kFlashBytes, 17));
        ReadCancelledAt(2);
        ASSERT_TRUE(view->Buffers().IsIncomplete(0));
        view->MessageLog().OnClearAll();
        view->StartScriptThread(Write("s.zvs", "WAIT 600\nLOG next line\n"), {});
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptWait); })) << Log();

        std::vector<std::string> asked;
        bool ranUnderTheQuestion = true;
        platform::SetMessageBoxService([&](const std::string& text, const std::string&, UINT) {
            asked.push_back(text);
            // The WAIT ends now; the script reads its next line and hands it over.
            view->OnTimer(CTonrigView::kTimerScriptWait);
            EXPECT_TRUE(ProcessEventsUntil([&] {
                return g_strScriptLine.Text() == "LOG next line"
                    && (view->IsTimerArmed(CTonrigView::kTimerScriptRetry) || Count(Log(), "next line") > 0);
            }));
            Flush();
            ranUnderTheQuestion = Count(Log(), "next line") > 0;
            return IDNO;
        });
        switch (row.start) {
        case Start::Write:
            view->OnDeviceWrite();
            break;
        case Start::Verify:
            view->OnDeviceVerify();
            break;
        case Start::SaveAs:
            view->BufferCommands().OnFileSaveAs();
            break;
        }
        boxes.Install();
        EXPECT_EQ(asked, std::vector<std::string> { row.question });
        EXPECT_FALSE(ranUnderTheQuestion) << Log();
        ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded(); }, 60s)) << Log();
        Flush();
        EXPECT_EQ(Count(Log(), "next line"), 1u) << Log();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(saved)));
        EXPECT_EQ(tap->Sends(P_SETUP), 0) << "an operation started";
    }
}

// A File Offset that pushes a file's end past the device's end shows the truncation box, for a
// file a person opens and for a script's LOAD alike: a 16-byte file at 0xF8 on a 256-byte chip.
TEST_F(PartialDataOnBox, AFileOffsetThatCutsTheFileShowsTheTruncationBox)
{
    const std::string truncated = g_Language.GetText(212);
    const std::string file = Write("sixteen.bin", std::string(16, '\x5A'));
    struct Row {
        const char* name;
        const char* offset;
        bool cut;
        bool script;
    };
    const Row rows[] = {
        { "opened, at F8", "F8", true, false },
        { "a script's LOAD, at F8", "F8", true, true },
        { "opened, at F0", "F0", false, false },
        { "a script's LOAD, at F0", "F0", false, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Select(k24C02Class, 256);
        view->MessageLog().OnClearAll();
        boxes.Clear();
        if (row.script) {
            RunScript(std::string("OFFSET FILE ") + row.offset + "\nLOAD sixteen.bin\n");
        } else {
            header->SetFileOffsetText(row.offset);
            view->OpenFileByName(file);
            WaitIdle();
        }
        const auto texts = BoxTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), truncated + " | " + platform::kAppTitle), row.cut ? 1 : 0)
            << ::testing::PrintToString(texts);
        const std::uint32_t at = std::stoul(row.offset, nullptr, 16);
        std::vector<std::uint8_t> expected(256, 0xFF);
        std::fill(expected.begin() + at, expected.begin() + std::min<std::uint32_t>(at + 16, 256), 0x5A);
        EXPECT_TRUE(view->m_CodeBuffer == expected);
    }
}

} // namespace
