#pragma once
// One command table by numeric id: each command is one QAction (text, shortcut, status tip,
// icon) that menu, toolbar and keyboard share. A command is enabled only while a handler is
// bound to it, as the framework greys commands that nothing handles; an update function may
// narrow that further. While nothing handles it, a command can show a status tip of its own that
// says so.
//
// An update function is asked when a menu shows (Refresh) and whenever what it depends on changes:
// the owner of that state calls Refresh(ids) from the signal that reports the change, so menus,
// toolbar buttons and shortcuts show the right state without asking on every key press.

#include "platform/WinTypes.h"

#include <QAction>
#include <QIcon>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace platform {

struct CommandInfo {
    UINT id = 0;
    std::string text; // menu text, '&' marks the mnemonic; a tab before the shortcut's label is dropped
    std::string shortcut; // QKeySequence text, e.g. "Ctrl+R"; empty for none
    std::string statusTip;
    QIcon icon;
};

class CommandTable {
public:
    explicit CommandTable(QObject* owner);
    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    // Creates the action for the id, or updates the one there.
    QAction* Define(const CommandInfo& info);
    QAction* Action(UINT id) const;
    bool IsDefined(UINT id) const { return Action(id) != nullptr; }

    void Bind(UINT id, std::function<void()> handler);
    void Unbind(UINT id);
    bool IsBound(UINT id) const;
    // An extra condition for the enabled state, asked by Refresh().
    void SetUpdate(UINT id, std::function<bool()> enabled);
    // The status tip the command shows in place of its own while no handler is bound.
    void SetUnboundStatusTip(UINT id, std::string tip);
    void SetChecked(UINT id, bool checked);

    // Re-evaluates every command's enabled state (call before a menu shows).
    void Refresh();
    // Re-evaluates the commands whose update functions depend on something that just changed.
    void Refresh(const std::vector<UINT>& ids);
    // Refresh(ids) on every emission of the sender's signal, for as long as both table and
    // sender live.
    template <typename Sender, typename Signal>
    void RefreshOn(const Sender* sender, Signal signal, std::vector<UINT> ids)
    {
        QObject::connect(sender, signal, m_receiver.get(), [this, ids = std::move(ids)] { Refresh(ids); });
    }
    // Runs the command's handler as a menu choice would; false when none is bound or disabled.
    bool Execute(UINT id);
    // Called with the id before every handler that Execute runs.
    void SetBeforeExecute(std::function<void(UINT id)> hook) { m_beforeExecute = std::move(hook); }

private:
    struct Entry {
        QPointer<QAction> action;
        std::function<void()> handler;
        std::function<bool()> update;
        std::string statusTip;
        std::string unboundStatusTip;
    };
    void UpdateEnabled(Entry& entry);
    // Qt fires no shortcut of a disabled action. An update function may depend on state that no
    // signal reports, so before a key press is matched against the shortcuts, the commands with
    // an update function whose shortcut it is are re-evaluated; any other key asks nothing.
    void RefreshShortcut(QKeyCombination key);
    // The application's event filter that calls RefreshShortcut.
    std::unique_ptr<QObject> WatchShortcutKeys();

    QObject* m_owner;
    std::unique_ptr<QObject> m_receiver = std::make_unique<QObject>(); // of RefreshOn's connections
    std::map<UINT, Entry> m_entries;
    std::function<void(UINT)> m_beforeExecute;
    std::unique_ptr<QObject> m_keyWatch = WatchShortcutKeys();
};

} // namespace platform
