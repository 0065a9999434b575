// Closing the program while an operation runs on the virtual programmer: the question first; Yes
// cancels the operation as the progress window's Cancel does and closes once the box is idle, No
// lets it finish. A buffer a read has filled is no edit.

#include "operations/ui/TonrigView.h"

#include "link/LinkLease.h"
#include "link/ProgrammerCommand.h"
#include "operations/CommandChannelPump.h"
#include "operations/ui/BufferCommands.h"
#include "platform/GuiThread.h"
#include "shell/ui/ProgressDlg.h"

#include "TapChannel.h"
#include "ViewOnBoxFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tonrig::test::Pattern;
using tonrig::test::ProcessEventsUntil;
using tonrig::test::TapChannel;

namespace {

// Each test starts on the virtual programmer with the view's command pump tapped, a device
// selected and a flash chip of 0x40000 bytes in the socket, so writes and reads really travel to
// the box and every code the pump sends can be counted.
class ExitDuringOperationOnBox : public tonrig::test::ViewOnBoxFixture {
protected:
    void SetUp() override
    {
        ViewOnBoxFixture::SetUp();
        // A fatal failure in the base setup leaves the view or the box unusable; returning here
        // keeps the steps below from touching them.
        if (HasFatalFailure())
            return;
        CheckOnly();
        TapViewChannel(*view, pumpChannel, tap);
        Select(200, 0x40000);
        Insert(sim::ChipSpec::Make(sim::ChipCategory::Flash, 0x40000));
    }
    // Closes the program (as the main window does) when the pump sends `code` for the nth time;
    // the pump waits until the close has been asked.
    void CloseOn(std::uint8_t code, int nth)
    {
        // Reset drops any earlier watcher. The close is posted to the GUI thread with
        // platform::send, not run in the tap callback; closeNow takes QueryClose's immediate
        // answer, and the callback it is given counts each close it asks for later.
        tap->Reset([this, code, nth](std::uint8_t sent, int count) {
            if (sent == code && count == nth)
                platform::send([this] { closeNow = view->QueryClose([this] { ++closesAgain; }); });
        });
    }

    std::unique_ptr<CommandChannelPump> pumpChannel;
    std::unique_ptr<TapChannel> tap;
    // Starts true, so a pass whose close is never asked fails the EXPECT_FALSE(closeNow) check.
    bool closeNow = true;
    int closesAgain = 0;
};

TEST_F(ExitDuringOperationOnBox, YesCancelsTheWriteAndClosesOnceTheBoxIsIdleNoLetsItFinish)
{
    // Both answers run on one fixture, so each pass first blanks the chip and resets the buffer,
    // log, boxes and close count.
    for (const int answer : { IDYES, IDNO }) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        {
            std::lock_guard lock(box->Mutex());
            box->ChipSocket().Get()->Contents(sim::ChipMemory::Main).assign(0x40000, 0xFF);
        }
        // The pattern fills the whole 0x40000-byte chip, so the write sends far more than 100
        // P_WRITE_OK blocks and the close lands in the middle of it.
        view->m_CodeBuffer = Pattern(0x40000, 6);
        view->MessageLog().OnClearAll();
        boxes.Clear();
        closesAgain = 0;
        boxes.QueueAnswer(answer);
        CloseOn(P_WRITE_OK, 100);
        view->OnTimer(CTonrigView::kTimerWrite);
        // No only waits for the box to be idle; Yes also waits until the deferred close has been
        // asked for again.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Idle() && (answer == IDNO || closesAgain > 0); }, 60s)) << Log();

        const auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "An operation is running. Cancel it and exit?");
        EXPECT_EQ(shown[0].caption, "Tonrig");
        EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        EXPECT_FALSE(closeNow);
        // Whatever the answer, the socket ends unpowered, the link free, the state idle and the
        // progress window hidden.
        EXPECT_FALSE(Powered()) << "the socket is left powered";
        EXPECT_EQ(g_LinkLease.Holder(), LeaseHolder::None);
        EXPECT_EQ(g_nOperationState, kStateIdle);
        EXPECT_FALSE(view->ProgressDlg().isVisible());
        EXPECT_TRUE(box->ProtocolErrors().empty());
        if (answer == IDYES) {
            EXPECT_EQ(closesAgain, 1);
            EXPECT_NE(Log().find("Device write cancelled"), std::string::npos) << Log();
            EXPECT_EQ(Log().find("Device write completed"), std::string::npos) << Log();
            EXPECT_EQ(tap->Sends(P_WRITE_OK), 100) << "a block after the cancel";
            // The cancel stopped the write early, so the chip no longer matches the buffer.
            EXPECT_NE(Chip(), view->m_CodeBuffer);
            // Nothing runs now and nothing is edited: the close goes ahead.
            EXPECT_TRUE(view->QueryClose({}));
        } else {
            // A few more event loop passes give a stray deferred close the chance to run before
            // the check that none came.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(closesAgain, 0);
            EXPECT_NE(Log().find("Device write completed"), std::string::npos) << Log();
            EXPECT_EQ(Chip(), view->m_CodeBuffer);
        }
        EXPECT_EQ(boxes.Count(), 1u);
    }
}

TEST_F(ExitDuringOperationOnBox, ABufferFilledByAReadIsNoEdit)
{
    {
        std::lock_guard lock(box->Mutex());
        box->ChipSocket().Get()->Contents(sim::ChipMemory::Main) = Pattern(0x40000, 3);
    }
    // The buffer is marked edited before the read, so the test shows the read itself clears that
    // mark.
    view->BufferCommands().MarkEdited(buffer::kMainBuffer);
    ASSERT_EQ(view->BufferCommands().EditedBuffers(), std::vector<int> { buffer::kMainBuffer });
    view->OnTimer(CTonrigView::kTimerRead);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Idle(); }, 60s)) << Log();
    ASSERT_EQ(view->m_CodeBuffer, Chip());
    EXPECT_FALSE(view->Buffers().IsModified(buffer::kMainBuffer));
    // The guard lets a person's load go ahead without asking, since the read left nothing unsaved.
    EXPECT_TRUE(view->EditsGuard().Check(EditsAction::Load(EditsRequester::Person)).goOn);
    EXPECT_TRUE(view->QueryClose({}));
    EXPECT_EQ(boxes.Count(), 0u) << ::testing::PrintToString(BoxTexts());
}

} // namespace
