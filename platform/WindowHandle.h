#pragma once
// A handle on a window that outlives the window: numbered messages (WM_USER+n with wParam and
// lParam) posted (queued) or sent (blocking, also from a worker thread) to it run its handler on
// the GUI thread. A message to a window that is gone is dropped, and a send returns 0.
//
// Core code reaches a window only through a handle; the window itself is a
// platform/ui MessageTarget, which hands out handles on itself.

#include "platform/WinTypes.h"

#include <memory>
#include <mutex>

namespace platform {

// What a handle delivers to: the window's handler for numbered messages, run on the GUI thread.
class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

class WindowHandle {
public:
    // The receiver a handle points at; null once the window is gone.
    struct Slot {
        std::mutex mutex;
        MessageReceiver* target = nullptr;
    };

    WindowHandle() = default;
    // A handle on the receiver that `slot` names; the receiver owns the slot and clears it when it
    // goes.
    explicit WindowHandle(std::shared_ptr<Slot> slot) : m_slot(std::move(slot)) {}

    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    bool IsAlive() const;

private:
    std::shared_ptr<Slot> m_slot;
};

} // namespace platform
