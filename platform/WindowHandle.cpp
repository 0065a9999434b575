/*
 * Delivers numbered messages through a slot shared with the window. PostMessage and SendMessage
 * check IsAlive, then hand a copy of the shared slot pointer to the queued or blocking task. On
 * the GUI thread, Dispatch reads the target again under the slot's mutex, so a window cleared
 * between the call and its run gets nothing and the result is 0.
 */
#include "platform/WindowHandle.h"

#include "platform/GuiThread.h"

namespace platform {

namespace {

// Runs the handler on the GUI thread when the window still lives.
LRESULT Dispatch(const std::shared_ptr<WindowHandle::Slot>& slot, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MessageReceiver* target;
    {
        std::lock_guard lock(slot->mutex);
        target = slot->target;
    }
    // The mutex is held only while the pointer is read, not while the handler runs.
    return target ? target->OnMessage(msg, wParam, lParam) : 0;
}

} // namespace

bool WindowHandle::IsAlive() const
{
    if (!m_slot)
        return false;
    std::lock_guard lock(m_slot->mutex);
    return m_slot->target != nullptr;
}

bool WindowHandle::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) const
{
    if (!IsAlive())
        return false;
    auto slot = m_slot;
    return post([slot, msg, wParam, lParam] { Dispatch(slot, msg, wParam, lParam); });
}

LRESULT WindowHandle::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) const
{
    if (!IsAlive())
        return 0;
    LRESULT result = 0;
    auto slot = m_slot;
    // When the task is not delivered, result keeps its 0, the same answer a dead window gives.
    if (send([&] { result = Dispatch(slot, msg, wParam, lParam); }) == SendResult::NotDelivered)
        return 0;
    return result;
}

} // namespace platform
