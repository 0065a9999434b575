/*
 * Checks that a WindowHandle built on a shared Slot carries PostMessage and SendMessage from a
 * worker thread to the slot's target on the GUI thread. Once the target is cleared under the
 * slot's mutex, posts return false, sends return 0 and posts already queued are dropped. A
 * default-built handle behaves the same way.
 */
#include "platform/GuiThread.h"
#include "platform/WindowHandle.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace platform;
using tonrig::test::ProcessEventsUntil;

namespace {

constexpr UINT WM_TEST = WM_USER + 9;

// A receiver with no widget behind it: core code can be a handle's target as well.
class PlainReceiver final : public MessageReceiver {
public:
    // The receiver owns the slot that handles share and points it at itself; the destructor's
    // Close clears that pointer, so no handle can reach a destroyed receiver.
    PlainReceiver() : slot(std::make_shared<WindowHandle::Slot>()) { slot->target = this; }
    ~PlainReceiver() override { Close(); }
    void Close()
    {
        std::lock_guard lock(slot->mutex);
        slot->target = nullptr;
    }
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        // Stays true only if every message so far has arrived on the GUI thread.
        onGuiThread = onGuiThread && IsGuiThread();
        messages.push_back(msg);
        // The return value lets the test see a send's parameters come back: w=4 and l=2 give
        // 4*10+2 = 42.
        return static_cast<LRESULT>(w * 10 + l);
    }

    std::shared_ptr<WindowHandle::Slot> slot;
    std::vector<UINT> messages;
    bool onGuiThread = true;
};

TEST(WindowHandle, ReachesAPlainReceiverOnTheGuiThreadUntilItCloses)
{
    PlainReceiver receiver;
    const WindowHandle handle(receiver.slot);
    EXPECT_TRUE(handle.IsAlive());

    std::atomic<LRESULT> sent { -1 };
    std::atomic<bool> done { false };
    std::thread worker([&] {
        EXPECT_TRUE(handle.PostMessage(WM_TEST, 1, 2));
        sent = handle.SendMessage(WM_TEST + 1, 4, 2);
        done = true;
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(sent, 42);
    ASSERT_TRUE(ProcessEventsUntil([&] { return receiver.messages.size() == 2; }));
    EXPECT_EQ(receiver.messages, (std::vector<UINT> { WM_TEST, WM_TEST + 1 }));
    EXPECT_TRUE(receiver.onGuiThread);

    // A post queued before the receiver closes finds nothing when it runs.
    EXPECT_TRUE(handle.PostMessage(WM_TEST + 2));
    receiver.Close();
    EXPECT_FALSE(handle.IsAlive());
    EXPECT_FALSE(handle.PostMessage(WM_TEST));
    EXPECT_EQ(handle.SendMessage(WM_TEST, 1, 1), 0);
    // Gives the post queued before Close 20 ms to run; the count staying at 2 shows it found no
    // target.
    ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(receiver.messages.size(), 2u);

    const WindowHandle none;
    EXPECT_FALSE(none.IsAlive());
    EXPECT_FALSE(none.PostMessage(WM_TEST));
    EXPECT_EQ(none.SendMessage(WM_TEST), 0);
}

} // namespace
