// The Message Log / Buffer tab: which pane it shows (the log, the hex view, the configuration
// grid or the script editor's pane), and where the focus goes when the pane changes.

#include "operations/ui/BufferCommands.h"

#include "buffer/ui/HexEditBase.h"
#include "operations/ui/TonrigView.h"

#include <QTabBar>

#include <array>

void CBufferCommands::ShowPane(QWidget* shown)
{
    // The pane with the window's focus hands it to the one shown in its place, also while a
    // dialog has the keyboard: a hidden pane would keep it, or the window would give it to the
    // next control in the tab order, the command line, when it is active again.
    QWidget* focus = m_view.window()->focusWidget();
    bool hadFocus = false;
    const std::array<QWidget*, 4> panes { m_log, m_hexView, m_grid, m_script };
    for (QWidget* pane : panes) {
        if (!pane || pane == shown)
            continue;
        hadFocus = hadFocus || (focus && (focus == pane || pane->isAncestorOf(focus)));
        pane->hide();
    }
    if (!shown)
        return;
    shown->show();
    if (hadFocus)
        shown->setFocus();
}

void CBufferCommands::ShowBufferTab(int flag)
{
    if (m_tabs && m_tabs->currentIndex() != kBufferTab) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(kBufferTab);
    }
    AttachHexView();
    const bool grid = m_grid && m_view.ConfigGridShown();
    ShowPane(grid ? m_grid : m_hexView);
    if (!grid && m_hexView)
        m_hexView->Refresh();
    if (flag == 1)
        WriteChecksumPane();
}

void CBufferCommands::ShowLogTab()
{
    if (m_tabs && m_tabs->currentIndex() != kLogTab) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(kLogTab);
    }
    ShowPane(m_log);
}

void CBufferCommands::OnTabChanged(int index)
{
    if (index == kBufferTab)
        ShowBufferTab(1);
    else if (ScriptTabActive() && m_script)
        ShowPane(m_script);
    else
        ShowLogTab();
}

bool CBufferCommands::ScriptTabActive() const
{
    return m_tabs && m_tabs->tabText(m_tabs->currentIndex()).startsWith("ZelvoScript");
}
