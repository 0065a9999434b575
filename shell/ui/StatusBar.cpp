/*
 * Builds the main window's status bar from a fixed table of seven panes, each a QLabel kept with
 * its indicator id in m_panes, so a pane's index is its position in that table. Pane 0 stretches
 * over the spare width; the others are permanent, sunken, centred panes sized to their first text.
 * Callers find an index with CommandToIndex and write through SetPaneText, which re-posts itself
 * to the GUI thread when called elsewhere. Every write goes through SetLabelText, which can only
 * widen an indicator pane. HoldMessage and ReleaseMessage switch pane 0 between a held text and
 * "Ready".
 */
#include "shell/ui/StatusBar.h"

#include "platform/GuiThread.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>

CStatusBar* g_pStatusBar = nullptr;
CStatusBar* g_hStatusBar = nullptr;

CStatusBar::CStatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName("59393");
    struct Def {
        UINT id;
        const char* text;
    };
    // The order here is the pane order, and the separator must stay first: SetLabelText,
    // HoldMessage, ReleaseMessage and GetPaneText all treat m_panes.front(), or index 0, as the
    // message pane.
    static constexpr Def kPanes[] = {
        { ID_SEPARATOR, kReadyText },
        { ID_INDICATOR_CHECKSUM, "Checksum: 0xFFFF" },
        { ID_INDICATOR_STATE, "Idle" },
        { ID_INDICATOR_FIRMWARE, "Firmware Rev: ---" },
        { ID_INDICATOR_CAPS, "CAP" },
        { ID_INDICATOR_NUM, "NUM" },
        { ID_INDICATOR_SCRL, "SCRL" },
    };
    for (const Def& def : kPanes) {
        auto* label = new QLabel(QString::fromUtf8(def.text), this);
        if (def.id == ID_SEPARATOR) {
            // A long message is cut rather than widening the window; "Ready" always fits.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // The Ignored policy lets the layout squeeze this pane below its text, and this
            // minimum is the one floor: "Ready" plus 8 pixels.
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 8);
            addWidget(label, 1);
        } else {
            // The first text sets the pane's width, as the indicator's string does; a longer
            // text widens it (SetLabelText).
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 12);
            label->setAlignment(Qt::AlignCenter);
            label->setFrameShape(QFrame::Panel);
            label->setFrameShadow(QFrame::Sunken);
            addPermanentWidget(label);
        }
        m_panes.push_back({ def.id, label });
    }
}

// Linear search in pane order; the table's ids are distinct, so the first match is the only one,
// e.g. 106 gives 3.
int CStatusBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == id)
            return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int index) const
{
    // An index out of range also gives 0, the separator's id, so 0 alone does not tell pane 0 from
    // a bad index.
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

bool CStatusBar::SetPaneText(int index, const std::string& text)
{
    if (index < 0 || index >= GetCount())
        return false;
    // Off the GUI thread the call returns what platform::post returns, and the text appears only
    // once the GUI thread runs the posted call. The QPointer drops that call if the bar is gone by
    // then, and the nested call checks the index again.
    if (!platform::IsGuiThread()) {
        QPointer<CStatusBar> self(this);
        return platform::post([self, index, text] {
            if (self)
                self->SetPaneText(index, text);
        });
    }
    SetLabelText(m_panes[static_cast<size_t>(index)].label, QString::fromStdString(text));
    return true;
}

void CStatusBar::SetLabelText(QLabel* label, const QString& text)
{
    label->setText(text);
    // The message pane never takes a minimum from its text; its width comes from the layout.
    if (label == m_panes.front().label)
        return;
    // The same 12 pixels as the constructor, so a text no wider than the first keeps the width.
    // Shorter texts never shrink a pane back.
    const int needed = label->fontMetrics().horizontalAdvance(text) + 12;
    if (needed > label->minimumWidth())
        label->setMinimumWidth(needed);
}

void CStatusBar::HoldMessage(const std::string& text)
{
    // The flag only marks a held text; SetPaneText(0, ...) can still overwrite it.
    m_bHolding = true;
    SetLabelText(m_panes.front().label, QString::fromStdString(text));
}

void CStatusBar::ReleaseMessage()
{
    // Without a hold, pane 0 is left as it is, so a text written by SetPaneText is not replaced by
    // "Ready".
    if (!m_bHolding)
        return;
    m_bHolding = false;
    SetLabelText(m_panes.front().label, kReadyText);
}

std::string CStatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    // While QStatusBar shows a temporary message over the panes, for example a hovered command's
    // status tip, that message is what pane 0 reads as.
    if (index == 0 && !currentMessage().isEmpty())
        return currentMessage().toStdString();
    return m_panes[static_cast<size_t>(index)].label->text().toStdString();
}
