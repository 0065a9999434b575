/*
 * Tests platform::CommandTable, which keeps one QAction for each numeric command id under a parent
 * widget. Define makes or relabels that action. Bind and Unbind attach and drop its handler.
 * SetUpdate adds a predicate that decides both enabling and Execute. Refresh, or a signal named
 * with RefreshOn, asks the predicates again. The cases show that an action is enabled only while a
 * handler is bound and its update, if any, allows it, and that pressing a shortcut asks that
 * command's update.
 */
#include "platform/ui/CommandTable.h"

#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

TEST(CommandTable, OneActionPerIdEnabledOnlyWhileBound)
{
    QWidget owner;
    platform::CommandTable table(&owner);
    // The text is cut at the tab, so "&Read\tCtrl+R" shows as "&Read", and the shortcut comes from
    // its own field. With no handler bound yet, a newly defined command starts disabled.
    QAction* read = table.Define({ 32772, "&Read\tCtrl+R", "Ctrl+R", "Read the device", {} });
    EXPECT_EQ(read->text(), "&Read");
    EXPECT_EQ(read->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_EQ(read->statusTip(), "Read the device");
    EXPECT_FALSE(read->isEnabled());

    int calls = 0;
    // Binding enables the action at once, with no Refresh call.
    table.Bind(32772, [&] { ++calls; });
    EXPECT_TRUE(read->isEnabled());
    QMenu menu;
    menu.addAction(table.Action(32772)); // menu and toolbar share the one action
    // Triggering the action and calling Execute both run the handler, so calls reaches 2.
    read->trigger();
    EXPECT_TRUE(table.Execute(32772));
    EXPECT_EQ(calls, 2);

    bool allowed = false;
    // An update takes effect as soon as it is set. While it returns false the action greys, and
    // Execute returns false without running the handler.
    table.SetUpdate(32772, [&] { return allowed; });
    EXPECT_FALSE(read->isEnabled());
    EXPECT_FALSE(table.Execute(32772));
    allowed = true;
    // Refresh asks the update again, so the changed flag now enables the action.
    table.Refresh();
    EXPECT_TRUE(read->isEnabled());

    // Unbinding disables the action even though its update allows it. Execute fails both for this
    // id and for one never defined, and neither runs a handler, so calls stays 2.
    table.Unbind(32772);
    EXPECT_FALSE(read->isEnabled());
    EXPECT_FALSE(table.Execute(32772));
    EXPECT_FALSE(table.Execute(12345));
    EXPECT_EQ(calls, 2);
}

TEST(CommandTable, AnUnboundCommandShowsItsUnboundTipUntilAHandlerComes)
{
    QWidget owner;
    platform::CommandTable table(&owner);
    QAction* print = table.Define({ 57607, "&Print...", "Ctrl+P", "Print the buffer", {} });
    EXPECT_EQ(print->statusTip(), "Print the buffer") << "no unbound tip: its own";
    // The unbound tip replaces the action's own tip only while no handler is bound.
    table.SetUnboundStatusTip(57607, "Nothing prints");
    EXPECT_FALSE(print->isEnabled());
    EXPECT_EQ(print->statusTip(), "Nothing prints");
    // Redefining the id stores a new text and tip of its own, but the unbound tip keeps showing
    // while there is still no handler.
    table.Define({ 57607, "&Drucken...", "Ctrl+P", "Den Puffer drucken", {} });
    EXPECT_EQ(print->statusTip(), "Nothing prints") << "a new text of its own while still unbound";

    // Binding brings back the action's own tip, taken from the most recent definition.
    table.Bind(57607, [] {});
    EXPECT_EQ(print->statusTip(), "Den Puffer drucken");
    // Greyed by its update, not for want of a handler: its own tip.
    table.SetUpdate(57607, [] { return false; });
    EXPECT_FALSE(print->isEnabled());
    EXPECT_EQ(print->statusTip(), "Den Puffer drucken");
    // Unbinding shows the unbound tip again.
    table.Unbind(57607);
    EXPECT_EQ(print->statusTip(), "Nothing prints");
}

TEST(CommandTable, RedefiningKeepsTheActionAndItsHandler)
{
    QWidget owner;
    platform::CommandTable table(&owner);
    QAction* first = table.Define({ 57601, "&Open...", "Ctrl+O", "", {} });
    table.Bind(57601, [] {});
    // Defining an existing id returns the same QAction and keeps the handler bound before, so the
    // action stays enabled.
    QAction* second = table.Define({ 57601, "&Öffnen...", "Ctrl+O", "", {} });
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->text(), "&Öffnen...");
    EXPECT_TRUE(second->isEnabled());
}

// A shortcut works as soon as its command may run, without a menu shown first to refresh it.
TEST(CommandTable, AShortcutFiresOnceItsUpdateAllowsItWithoutARefresh)
{
    QWidget owner;
    // The pane is a child of owner, so owner deletes it.
    auto* pane = new QWidget(&owner); // takes no key for itself, as the hex view takes none of these
    pane->setFocusPolicy(Qt::StrongFocus);
    platform::CommandTable table(&owner);
    // Each row gives an id, the shortcut text handed to Define, and the key press that should
    // match it.
    const struct Case {
        UINT id;
        const char* shortcut;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        { 57634, "Ctrl+Ins", Qt::Key_Insert, Qt::ControlModifier },
        { 57637, "Shift+Ins", Qt::Key_Insert, Qt::ShiftModifier },
        { 32948, "F3", Qt::Key_F3, Qt::NoModifier },
        { 32803, "Ctrl+R", Qt::Key_R, Qt::ControlModifier },
    };
    bool allowed = false;
    std::vector<UINT> ran;
    for (const Case& c : cases) {
        // Each action is added to owner so its shortcut works while owner's window is active. The
        // label is empty because only the shortcut matters here.
        owner.addAction(table.Define({ c.id, "", c.shortcut, "", {} }));
        // The id is captured by value so each handler records its own command.
        table.Bind(c.id, [&ran, id = c.id] { ran.push_back(id); });
        // Every update reads the one shared flag by reference.
        table.SetUpdate(c.id, [&] { return allowed; });
    }
    owner.show();
    owner.activateWindow();
    // Shortcuts see key presses only in an active window, so the test waits for activation before
    // any press.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    pane->setFocus();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut);
        allowed = false;
        ran.clear();
        // The key goes to the focused pane, which does not use it, so it reaches shortcut
        // handling.
        QTest::keyClick(pane, c.key, c.modifiers);
        EXPECT_TRUE(ran.empty()) << "refused while its update says no";
        allowed = true;
        // There is no Refresh between the two presses, so the press itself must ask the update. It
        // now allows the command, and exactly this command's handler runs once.
        QTest::keyClick(pane, c.key, c.modifiers);
        EXPECT_EQ(ran, std::vector<UINT> { c.id });
        EXPECT_TRUE(table.Action(c.id)->isEnabled());
    }
}

// Only a key that is a command's shortcut asks that command's update function; navigation keys
// ask none. A signal named with RefreshOn refreshes its commands, and nothing once the table is gone.
TEST(CommandTable, UpdatesAreAskedOnlyForTheirOwnKeysAndTheirSignals)
{
    QWidget owner;
    auto* pane = new QWidget(&owner);
    pane->setFocusPolicy(Qt::StrongFocus);
    auto table = std::make_unique<platform::CommandTable>(&owner);
    std::map<UINT, int> asked;
    bool allowed = false;
    // Two commands whose updates count each ask by id and return the shared flag.
    for (const auto& [id, shortcut] : { std::pair<UINT, const char*> { 57634, "Ctrl+Ins" }, { 57637, "Shift+Ins" } }) {
        owner.addAction(table->Define({ id, "", shortcut, "", {} }));
        table->Bind(id, [] {});
        table->SetUpdate(id, [&asked, &allowed, id = id] {
            ++asked[id];
            return allowed;
        });
    }
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    pane->setFocus();

    // Asks made while the window is shown and focused are dropped, so only the key presses below
    // are counted.
    asked.clear();
    // Six keys, each with and without Shift, make 12 presses, and none of them is a shortcut.
    for (Qt::Key key : { Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_A })
        for (Qt::KeyboardModifiers modifiers : { Qt::NoModifier, Qt::ShiftModifier })
            QTest::keyClick(pane, key, modifiers);
    EXPECT_TRUE(asked.empty());
    QTest::keyClick(pane, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(asked.count(57634), 0u);
    // Shift+Ins asks only its own command. The check is at least one, so more than one ask per
    // press also passes.
    EXPECT_GE(asked[57637], 1);

    QWidget source;
    // Only the listed id is refreshed when the source's title changes.
    table->RefreshOn(&source, &QWidget::windowTitleChanged, { 57634 });
    asked.clear();
    allowed = true;
    source.setWindowTitle("changed");
    EXPECT_EQ(asked, (std::map<UINT, int> { { 57634, 1 } }));
    EXPECT_TRUE(table->Action(57634)->isEnabled());
    EXPECT_FALSE(table->Action(57637)->isEnabled()) << "not named: left as it was";
    // Destroying the table must leave the signal with nothing to refresh: a later title change
    // asks no update.
    table.reset();
    asked.clear();
    source.setWindowTitle("again");
    EXPECT_TRUE(asked.empty());
}

} // namespace
