/*
 * Keeps one Entry per id in an ordered map. Define, Bind, SetUpdate and SetUnboundStatusTip each
 * create the entry on first use, so they can be called in any order. Each of them ends in
 * UpdateEnabled, which only acts once the action exists. A triggered action goes through Execute,
 * so a menu choice and a direct call pass the same checks and the same before-execute hook. An
 * application event filter, installed when m_keyWatch is initialised, re-evaluates on each key
 * press only those commands with an update function whose shortcut starts with that key.
 */
#include "platform/ui/CommandTable.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QObject>

#include <algorithm>

namespace platform {

CommandTable::CommandTable(QObject* owner)
    : m_owner(owner)
{
}

QAction* CommandTable::Define(const CommandInfo& info)
{
    // operator[] inserts an empty entry, so a handler bound before Define is kept. The action is
    // made only once, so redefining an id keeps its one triggered connection.
    Entry& entry = m_entries[info.id];
    if (!entry.action) {
        entry.action = new QAction(m_owner);
        const UINT id = info.id;
        QObject::connect(entry.action, &QAction::triggered, m_owner, [this, id] { Execute(id); });
    }
    QString text = QString::fromStdString(info.text);
    // For example, "&Open\tCtrl+O" becomes "&Open"; the shortcut itself comes from info.shortcut.
    if (const qsizetype tab = text.indexOf('\t'); tab >= 0)
        text.truncate(tab);
    entry.action->setText(text);
    entry.action->setShortcut(QKeySequence(QString::fromStdString(info.shortcut)));
    entry.statusTip = info.statusTip;
    // With no status tip, the tooltip is the full menu text, tab part included.
    entry.action->setToolTip(QString::fromStdString(info.statusTip.empty() ? info.text : info.statusTip));
    if (!info.icon.isNull())
        entry.action->setIcon(info.icon);
    entry.action->setData(info.id);
    UpdateEnabled(entry);
    return entry.action;
}

QAction* CommandTable::Action(UINT id) const
{
    auto it = m_entries.find(id);
    // QPointer gives null once the owner has deleted the action.
    return it == m_entries.end() ? nullptr : it->second.action.data();
}

void CommandTable::Bind(UINT id, std::function<void()> handler)
{
    Entry& entry = m_entries[id];
    entry.handler = std::move(handler);
    UpdateEnabled(entry);
}

void CommandTable::Unbind(UINT id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // The entry, its action and its tips stay; only the handler goes, which greys the command.
    it->second.handler = nullptr;
    UpdateEnabled(it->second);
}

bool CommandTable::IsBound(UINT id) const
{
    auto it = m_entries.find(id);
    return it != m_entries.end() && it->second.handler;
}

void CommandTable::SetUpdate(UINT id, std::function<bool()> enabled)
{
    Entry& entry = m_entries[id];
    entry.update = std::move(enabled);
    UpdateEnabled(entry);
}

void CommandTable::SetUnboundStatusTip(UINT id, std::string tip)
{
    Entry& entry = m_entries[id];
    entry.unboundStatusTip = std::move(tip);
    UpdateEnabled(entry);
}

void CommandTable::SetChecked(UINT id, bool checked)
{
    if (QAction* action = Action(id)) {
        // The action is made checkable on first use; an id without an action is ignored.
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

void CommandTable::UpdateEnabled(Entry& entry)
{
    if (!entry.action)
        return;
    // Short-circuit: the update function is asked only while a handler is bound, so it never runs
    // for an unbound command.
    entry.action->setEnabled(entry.handler && (!entry.update || entry.update()));
    const std::string& tip
        = !entry.handler && !entry.unboundStatusTip.empty() ? entry.unboundStatusTip : entry.statusTip;
    const QString text = QString::fromStdString(tip);
    if (entry.action->statusTip() != text)
        entry.action->setStatusTip(text);
}

void CommandTable::Refresh()
{
    for (auto& [id, entry] : m_entries)
        UpdateEnabled(entry);
}

void CommandTable::Refresh(const std::vector<UINT>& ids)
{
    for (UINT id : ids)
        if (auto it = m_entries.find(id); it != m_entries.end())
            UpdateEnabled(it->second);
}

void CommandTable::RefreshShortcut(QKeyCombination key)
{
    // Shift is also tried without, as the shortcut map tries a shifted symbol as its own key.
    const QKeyCombination unshifted(key.keyboardModifiers() & ~Qt::ShiftModifier, key.key());
    for (auto& [id, entry] : m_entries) {
        // A command without an update function changes state only through Bind, Unbind, SetUpdate
        // or Refresh, so a key press need not ask it.
        if (!entry.update || !entry.action)
            continue;
        const QList<QKeySequence> shortcuts = entry.action->shortcuts();
        const bool match = std::any_of(shortcuts.begin(), shortcuts.end(), [&](const QKeySequence& sequence) {
            // Only the first key of each sequence is compared, as a press can only begin a
            // sequence here.
            return !sequence.isEmpty() && (sequence[0] == key || sequence[0] == unshifted);
        });
        if (match)
            UpdateEnabled(entry);
    }
}

namespace {

// Every key press reaches the focus widget as a ShortcutOverride before the shortcut map is
// asked.
class ShortcutKeyWatch final : public QObject {
public:
    explicit ShortcutKeyWatch(std::function<void(QKeyCombination)> refresh)
        : m_refresh(std::move(refresh))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // Keypad and group-switch bits are stripped so that the combination compares equal to
            // shortcuts stored without them.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
            m_refresh(QKeyCombination(modifiers, static_cast<Qt::Key>(key->key())));
        }
        // The event is never consumed; the focus widget and the shortcut map still see it.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QKeyCombination)> m_refresh;
};

} // namespace

std::unique_ptr<QObject> CommandTable::WatchShortcutKeys()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object no filter is installed and m_keyWatch stays null.
    if (!app)
        return nullptr;
    auto watch = std::make_unique<ShortcutKeyWatch>([this](QKeyCombination key) { RefreshShortcut(key); });
    app->installEventFilter(watch.get()); // deleting the filter takes it off again
    return watch;
}

bool CommandTable::Execute(UINT id)
{
    auto it = m_entries.find(id);
    // The checks behind the enabled state are asked afresh here, so a stale enabled flag cannot
    // run a command.
    if (it == m_entries.end() || !it->second.handler)
        return false;
    if (it->second.update && !it->second.update())
        return false;
    auto handler = it->second.handler; // the handler may rebind its own id
    // The hook runs only after both checks pass, so it sees just the commands that really run.
    if (m_beforeExecute)
        m_beforeExecute(id);
    handler();
    return true;
}

} // namespace platform
