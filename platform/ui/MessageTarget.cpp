/*
 * Gives a widget a slot, which its WindowHandles copy, and timers kept by id as QTimer children of
 * the widget. The constructor points the slot at this object. The destructor clears the slot under
 * its mutex, so every handle made earlier turns dead and drops its messages, and it deletes the
 * timers itself rather than leaving them to the widget.
 */
#include "platform/ui/MessageTarget.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform {

MessageTarget::MessageTarget(QObject* self) : m_self(self), m_slot(std::make_shared<WindowHandle::Slot>())
{
    m_slot->target = this;
}

MessageTarget::~MessageTarget()
{
    {
        std::lock_guard lock(m_slot->mutex);
        m_slot->target = nullptr;
    }
    for (auto& [id, timer] : m_timers)
        delete timer.data();
}

void MessageTarget::SetTimer(UINT id, UINT ms, bool singleShot)
{
    // One QTimer per id: re-arming reuses it, and its timeout connection is made only on creation.
    QPointer<QTimer>& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(m_self);
        QObject::connect(timer, &QTimer::timeout, m_self, [this, id] {
            auto it = m_timers.find(id);
            // A single-shot timer is stopped before OnTimer runs, so OnTimer may re-arm it and
            // IsTimerArmed reads false inside it.
            if (it != m_timers.end() && it->second && it->second->isSingleShot())
                it->second->stop();
            OnTimer(id);
        });
    }
    // The clock's scale stretches or shrinks the interval: for example, 100 ms at scale 0.5 gives
    // 50 ms. Zero or a value that rounds to 0 is raised to 1 ms.
    const double scaled = std::max(1.0, std::round(ms * GetClock().TimerScale()));
    timer->setSingleShot(singleShot);
    // The interval is capped at int's maximum, as QTimer::start takes an int.
    timer->start(static_cast<int>(std::min(scaled, 2147483647.0)));
}

void MessageTarget::KillTimer(UINT id)
{
    auto it = m_timers.find(id);
    if (it != m_timers.end() && it->second)
        it->second->stop();
}

bool MessageTarget::IsTimerArmed(UINT id) const
{
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second && it->second->isActive();
}

} // namespace platform
