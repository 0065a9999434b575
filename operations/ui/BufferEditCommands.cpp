// The hex editor's commands: Copy, Cut and Paste (or a focused text pane's own), Find and Find
// Next, and the two fills.

#include "operations/ui/BufferCommands.h"

#include "buffer/BufferEdit.h"
#include "buffer/ui/FillBufferDlg.h"
#include "buffer/ui/FindDlg.h"
#include "buffer/ui/HexEditBase.h"
#include "catalogue/DeviceSelection.h"
#include "operations/BufferDeviceParams.h"
#include "operations/ui/BufferCommandsInternal.h"
#include "operations/ui/TonrigView.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <optional>

namespace {

using buffercommands::LanguageText;

} // namespace

void CBufferCommands::OnFillBufferFF()
{
    if (!BufferFree("Fill buffer"))
        return;
    std::vector<std::uint8_t>& data = CurrentBuffer();
    // On an empty buffer, data.size() - 1 would wrap to the largest size_t, so both the fill and
    // the edit mark wait on a non-empty buffer; the Buffer tab is shown either way.
    if (!data.empty())
        buffer::FillRange(data, 0, data.size() - 1, { 0xFF });
    if (!data.empty())
        MarkEdited(m_nBufferIndex);
    ShowBufferTab(1);
}

// Common tail after a range of bytes changes in place: repaint just that range, copy the
// configuration-word buffer back into the device when that buffer is the one shown, then flag the
// buffer modified, so the title mark and checksum pane reflect it.
void CBufferCommands::BytesChanged(std::size_t offset, std::size_t count)
{
    if (m_hexView)
        m_hexView->RefreshBytes(offset, count);
    if (m_nBufferIndex == buffer::kConfigWord)
        StoreConfigWord(m_model, g_CurrentDevice);
    m_model.SetModified(m_nBufferIndex, true);
    UpdateModifiedTitle();
    WriteChecksumPane();
}

void CBufferCommands::OnFillBufferHex()
{
    if (!BufferFree("Fill"))
        return;
    ShowBufferTab(1);
    std::vector<std::uint8_t>& data = CurrentBuffer();
    const bool selection = m_hexView && m_hexView->HasSelection();
    // Used as the dialog's default end when nothing is selected: a 256-byte buffer offers 0 to
    // 255, and an empty one offers 0 to 0.
    const std::size_t last = data.empty() ? 0 : data.size() - 1;
    CFillBufferDlg dialog(data.size(), selection ? m_hexView->SelectionStart() : 0,
        selection ? m_hexView->SelectionEnd() : last, &m_view);
    if (!m_runFill(dialog))
        return;
    // The dialog ran an event loop: a worker may have taken the link meanwhile.
    if (!BufferFree("Fill"))
        return;
    // A false return from the fill leaves the buffer unreported, so no refresh or modified mark
    // follows.
    if (!buffer::FillRange(data, dialog.m_nFrom, dialog.m_nTo, dialog.m_Data))
        return;
    // Both ends are inclusive: filling 0x10 to 0x1F refreshes 16 bytes.
    BytesChanged(dialog.m_nFrom, dialog.m_nTo - dialog.m_nFrom + 1);
}

void CBufferCommands::OnFind()
{
    ShowBufferTab(1);
    // The dialog is made once and kept, so its pattern and direction carry over to later searches
    // and to Find Next.
    if (!m_findDlg)
        m_findDlg = std::make_unique<CFindDlg>(&m_view);
    if (!m_runFind(*m_findDlg))
        return;
    // Set only after a confirmed dialog, so Find Next opens the dialog until a search has been
    // defined.
    m_bHaveSearch = true;
    Search(m_findDlg->m_bNewSearch);
}

void CBufferCommands::OnFindNext()
{
    if (!m_bHaveSearch) {
        OnFind();
        return;
    }
    ShowBufferTab(1);
    Search(false);
}

void CBufferCommands::Search(bool newSearch)
{
    if (!m_hexView || !m_findDlg)
        return;
    const CFindDlg& query = *m_findDlg;
    const std::vector<std::uint8_t>& data = CurrentBuffer();
    std::size_t start = m_hexView->Cursor();
    // A new search covers the whole buffer from its start going down, or from its last byte going
    // up; otherwise it begins one byte past the current match so the same match is not found
    // again. For example, a match selected at 0x20 resumes at 0x21 going down, or at 0x1F going
    // up; one at 0 going up resumes at the last byte.
    if (newSearch)
        start = query.m_bDown || data.empty() ? 0 : data.size() - 1;
    else if (m_hexView->HasSelection())
        start = query.m_bDown                 ? m_hexView->SelectionStart() + 1
            : m_hexView->SelectionStart() > 0 ? m_hexView->SelectionStart() - 1
                                              : (data.empty() ? 0 : data.size() - 1);
    if (!data.empty() && start >= data.size())
        start = 0; // past the end: the wrap starts at once
    const std::optional<std::size_t> at
        = buffer::FindBytes(data.data(), data.size(), query.m_Pattern, start, query.m_bDown, query.m_bMatchCase);
    if (!at) {
        MessageBox(platform::Format("\"%s\" was not found.", query.m_strText.c_str()),
            LanguageText(122, "Binary Search"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The match length gives the inclusive end: a 4-byte pattern found at 0x40 selects 0x40 to
    // 0x43.
    m_hexView->Select(*at, *at + query.m_Pattern.size() - 1);
    m_hexView->setFocus();
}

// Returns the focused widget only when it is one of Qt's three text editors; null means the edit
// commands act on the hex view.
QWidget* CBufferCommands::FocusedTextPane() const
{
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QLineEdit*>(focus))
        return focus;
    return nullptr;
}

namespace {

// A null pane fails every cast and so reports no selection.
bool PaneHasSelection(const QWidget* pane)
{
    if (const auto* edit = qobject_cast<const QTextEdit*>(pane))
        return edit->textCursor().hasSelection();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(pane))
        return edit->textCursor().hasSelection();
    const auto* edit = qobject_cast<const QLineEdit*>(pane);
    return edit && edit->hasSelectedText();
}

} // namespace

void CBufferCommands::WatchEditState()
{
    if (m_hexView)
        connect(m_hexView, &CHexEditBase::selectionChanged, this, &CBufferCommands::editStateChanged);
    // The clipboard and focus signals exist only under a GUI application, so a bare core
    // application gets only the hex view's signal.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &CBufferCommands::editStateChanged);
    connect(app, &QApplication::focusChanged, this, &CBufferCommands::OnFocusChanged);
    // Run once here to set the starting pane and selection state before any focus change arrives.
    OnFocusChanged();
}

void CBufferCommands::OnFocusChanged()
{
    // Dropping the previous pane's connection first keeps only the focused pane feeding
    // OnPaneSelectionChanged; otherwise each pane focused earlier would keep emitting.
    disconnect(m_paneSelection);
    m_paneSelection = {};
    QWidget* pane = FocusedTextPane();
    if (auto* edit = qobject_cast<QTextEdit*>(pane))
        m_paneSelection = connect(edit, &QTextEdit::selectionChanged, this, &CBufferCommands::OnPaneSelectionChanged);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(pane))
        m_paneSelection
            = connect(edit, &QPlainTextEdit::selectionChanged, this, &CBufferCommands::OnPaneSelectionChanged);
    else if (auto* edit = qobject_cast<QLineEdit*>(pane))
        m_paneSelection = connect(edit, &QLineEdit::selectionChanged, this, &CBufferCommands::OnPaneSelectionChanged);
    m_bPaneHasSelection = PaneHasSelection(pane);
    emit editStateChanged();
}

void CBufferCommands::OnPaneSelectionChanged()
{
    const bool selected = PaneHasSelection(FocusedTextPane());
    // Emits only when the state flips, so dragging an existing selection does not flood listeners.
    if (selected == m_bPaneHasSelection)
        return;
    m_bPaneHasSelection = selected;
    emit editStateChanged();
}

bool CBufferCommands::CanCopy() const
{
    if (QWidget* pane = FocusedTextPane())
        return PaneHasSelection(pane);
    return m_hexView && m_hexView->HasSelection();
}

bool CBufferCommands::CanCut() const
{
    // All three pane types carry a readOnly property; a pane without it yields false and is
    // treated as editable.
    if (QWidget* pane = FocusedTextPane(); pane && pane->property("readOnly").toBool())
        return false;
    return CanCopy();
}

bool CBufferCommands::CanPaste() const
{
    if (QWidget* pane = FocusedTextPane(); pane && pane->property("readOnly").toBool())
        return false;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // For the hex view, pasting is offered whatever is selected; fit is checked only when the
    // paste runs.
    return mime && (mime->hasFormat(kBinaryMime) || mime->hasText());
}

void CBufferCommands::OnEditCopy()
{
    if (QWidget* pane = FocusedTextPane()) {
        QMetaObject::invokeMethod(pane, "copy");
        return;
    }
    if (!m_hexView || !m_hexView->HasSelection())
        return;
    const std::vector<std::uint8_t>& data = CurrentBuffer();
    const std::size_t first = m_hexView->SelectionStart();
    const std::size_t count = m_hexView->SelectionEnd() - first + 1;
    // Guards a selection that reaches past the buffer, such as one left from a longer buffer.
    if (first + count > data.size())
        return;
    // The clipboard takes ownership of the mime data. It gets the raw bytes for this program and
    // the same bytes as hex text for other programs.
    auto* mime = new QMimeData;
    mime->setData(
        kBinaryMime, QByteArray(reinterpret_cast<const char*>(data.data() + first), static_cast<qsizetype>(count)));
    mime->setText(QString::fromStdString(buffer::FormatHexBytes(data.data() + first, count)));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void CBufferCommands::OnEditCut()
{
    if (QWidget* pane = FocusedTextPane()) {
        QMetaObject::invokeMethod(pane, "cut");
        return;
    }
    if (!m_hexView || !m_hexView->HasSelection() || !BufferFree("Cut"))
        return;
    // Buffer sizes are fixed: a cut copies the selection and then blanks it to 0xFF instead of
    // removing bytes.
    OnEditCopy();
    const std::size_t first = m_hexView->SelectionStart(), last = m_hexView->SelectionEnd();
    if (buffer::FillRange(CurrentBuffer(), first, last, { 0xFF }))
        BytesChanged(first, last - first + 1);
}

void CBufferCommands::OnEditPaste()
{
    if (QWidget* pane = FocusedTextPane()) {
        QMetaObject::invokeMethod(pane, "paste");
        return;
    }
    if (!m_hexView || !BufferFree("Paste"))
        return;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    std::vector<std::uint8_t> bytes;
    // Raw bytes win over text. Text becomes hex digits when the cursor is in the hex column, or
    // its Latin-1 bytes otherwise.
    if (mime && mime->hasFormat(kBinaryMime)) {
        const QByteArray raw = mime->data(kBinaryMime);
        bytes.assign(raw.begin(), raw.end());
    } else if (mime && mime->hasText()) {
        if (m_hexView->CursorColumn() == CHexEditBase::Column::Hex) {
            bytes = buffer::ParseHexBytes(mime->text().toStdString()).bytes;
        } else {
            const QByteArray latin = mime->text().toLatin1();
            bytes.assign(latin.begin(), latin.end());
        }
    }
    // A refusal comes from the Buffer tab, in front of the log: the log comes forward with it.
    if (bytes.empty()) {
        m_view.ReportFailure("Paste: the clipboard holds no hex bytes.");
        return;
    }
    std::vector<std::uint8_t>& data = CurrentBuffer();
    const std::size_t at = m_hexView->SelectionStart();
    // Pasting overwrites from the selection start and never grows the buffer: at 0xF0 in a
    // 0x100-byte buffer 16 bytes fit, so a 20-byte paste is refused whole.
    const std::size_t room = at < data.size() ? data.size() - at : 0;
    if (bytes.size() > room) {
        m_view.ReportFailure(platform::Format("Paste: %zu bytes do not fit, %zu remain.", bytes.size(), room));
        return;
    }
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    // The pasted range is selected so that a following Copy or Cut acts on it.
    m_hexView->Select(at, at + bytes.size() - 1);
    BytesChanged(at, bytes.size());
}
