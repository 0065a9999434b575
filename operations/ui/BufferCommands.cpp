// The view's buffer commands: construction, the current buffer and its edits, the title, and the
// checksum in status pane 1.

#include "operations/ui/BufferCommands.h"

#include "buffer/ui/FileOptionsDlg.h"
#include "buffer/ui/FillBufferDlg.h"
#include "buffer/ui/FindDlg.h"
#include "buffer/ui/HexEditBase.h"
#include "catalogue/DeviceClass.h"
#include "catalogue/DeviceSelection.h"
#include "link/LinkLease.h"
#include "operations/BufferDeviceParams.h"
#include "operations/OperationState.h"
#include "operations/ui/BufferCommandsInternal.h"
#include "operations/ui/TonrigView.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"
#include "shell/ui/AppFrame.h"
#include "shell/ui/StatusBar.h"

#include <QAbstractScrollArea>
#include <QFileDialog>
#include <QMainWindow>
#include <QTabBar>

namespace {

using buffercommands::LanguageText;
using buffercommands::ToQtFilters;

constexpr int kChecksumPane = 1;

} // namespace

// Parented to the view, so Qt deletes it with the view. Default dialog runners are installed here,
// and the setters can replace them.
CBufferCommands::CBufferCommands(CTonrigView& view, buffer::CBufferModel& model)
    : QObject(&view)
    , m_view(view)
    , m_model(model)
{
    // A rejected dialog, or one with no file selected, gives an empty FileChoice; the empty path
    // is how callers see a cancel. Otherwise the first selected file and the chosen filter come
    // back.
    m_chooseOpen = [this](const std::string& filters, const std::string& lastPath) {
        QFileDialog dialog(&m_view);
        PrepareOpenDialog(dialog, filters, lastPath);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return FileChoice {};
        return FileChoice { dialog.selectedFiles().front().toStdString(), dialog.selectedNameFilter().toStdString() };
    };
    // getSaveFileName returns an empty string when cancelled, so an empty path means a cancel here
    // as it does for Open.
    m_chooseSave = [this](const std::string& filters, const std::string& lastPath) {
        QString selected;
        const QString path = QFileDialog::getSaveFileName(
            &m_view, "Save As", QString::fromStdString(lastPath), ToQtFilters(filters), &selected);
        return FileChoice { path.toStdString(), selected.toStdString() };
    };
    // Each runner answers true only when its dialog was accepted.
    m_runOptions = [](CFileOptionsDlg& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_runFill = [](CFillBufferDlg& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_runFind = [](CFindDlg& dialog) { return dialog.exec() == QDialog::Accepted; };
}

// Disconnects first, so the hex view's signals no longer reach an object being destroyed, then
// hands the view no data.
CBufferCommands::~CBufferCommands()
{
    if (m_hexView) {
        disconnect(m_hexView, nullptr, this, nullptr); // nothing is told of a view going away
        m_hexView->SetData(nullptr, 0);
    }
}

// Any of the three widgets may be null and is then skipped. The event filters on the view, the
// log, its viewport and the hex view's viewport send drops to eventFilter.
void CBufferCommands::AttachWidgets(QTabBar* tabs, CHexEditBase* hexView, QWidget* messageLog)
{
    m_tabs = tabs;
    m_hexView = hexView;
    m_log = messageLog;
    if (m_tabs)
        connect(m_tabs, &QTabBar::currentChanged, this, &CBufferCommands::OnTabChanged);

    // Files dropped anywhere on the view open; the log would take them as text otherwise.
    m_view.setAcceptDrops(true);
    m_view.installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(messageLog))
        area->viewport()->installEventFilter(this);
    if (messageLog)
        messageLog->installEventFilter(this);
    if (m_hexView) {
        m_hexView->viewport()->installEventFilter(this);
        m_hexView->setAcceptDrops(true);
        // Keys change nothing while the buffers must not change; they only beep.
        m_hexView->SetGate([](const char*) { return !g_LinkLease.IsHeld() && IsOperationIdle(); });
        connect(m_hexView, &CHexEditBase::aboutToChange, this, &CBufferCommands::OnEditorAboutToChange);
        connect(m_hexView, &CHexEditBase::changed, this, &CBufferCommands::OnEditorChanged);
    }
    WatchEditState();
}

std::vector<std::uint8_t>& CBufferCommands::CurrentBuffer()
{
    // Index 3 is the configuration-word copy, which an edit also hands to the descriptor.
    return m_nBufferIndex == buffer::kConfigWord ? m_model.ConfigWord() : m_model.Buffer(m_nBufferIndex);
}

const std::vector<std::uint8_t>& CBufferCommands::CurrentBuffer() const
{
    return m_nBufferIndex == buffer::kConfigWord ? m_model.ConfigWord() : m_model.Buffer(m_nBufferIndex);
}

// Runs before an edit. When the running sum is of the data the hex view shows and the range lies
// inside it, the bytes about to change are subtracted, and OnEditorChanged adds the new ones. The
// 16-bit sum wraps: with 0x0005, removing 0x07 gives 0xFFFE, and adding 0x07 back gives 0x0005.
// Otherwise m_pChecksumData is cleared, so ChecksumIsOf fails afterwards and the whole buffer is
// summed again.
void CBufferCommands::OnEditorAboutToChange(std::size_t offset, std::size_t count)
{
    const std::uint8_t* data = m_hexView->Data();
    if (!ChecksumIsOf(data, m_hexView->Size()) || offset + count > m_nChecksumSize) {
        m_pChecksumData = nullptr; // summed afresh once the change is made
        return;
    }
    for (std::size_t i = offset; i < offset + count; ++i)
        m_nChecksum = static_cast<std::uint16_t>(m_nChecksum - data[i]);
}

// An edit of the configuration word is also stored for g_CurrentDevice. The buffer is marked
// modified and the title updated before the checksum.
void CBufferCommands::OnEditorChanged(std::size_t offset, std::size_t count)
{
    if (m_nBufferIndex == buffer::kConfigWord)
        StoreConfigWord(m_model, g_CurrentDevice);
    m_model.SetModified(m_nBufferIndex, true);
    UpdateModifiedTitle();
    const std::vector<std::uint8_t>& buffer = CurrentBuffer();
    // Only an edit inside the block the sum is of, with the hex view showing the current buffer,
    // may be added byte by byte. Any other case gets a full sum.
    if (!ChecksumIsOf(buffer.data(), buffer.size()) || m_hexView->Data() != buffer.data()
        || offset + count > buffer.size()) {
        WriteChecksumPane();
        return;
    }
    for (std::size_t i = offset; i < offset + count; ++i)
        m_nChecksum = static_cast<std::uint16_t>(m_nChecksum + buffer[i]);
    ShowChecksum();
}

// A full sum, which records the block's pointer and size for the byte-by-byte path to check.
void CBufferCommands::WriteChecksumPane()
{
    const std::vector<std::uint8_t>& buffer = CurrentBuffer();
    m_nChecksum = buffer::BufferChecksum(buffer);
    m_pChecksumData = buffer.data();
    m_nChecksumSize = buffer.size();
    ShowChecksum();
}

// The text is kept even with no status bar, so ChecksumText() still answers.
void CBufferCommands::ShowChecksum()
{
    m_strChecksum = buffer::ChecksumText(m_nChecksum);
    if (g_pStatusBar)
        g_pStatusBar->SetPaneText(kChecksumPane, m_strChecksum);
}

// Drops a trailing " *", takes the current buffer's remembered title if it has one, and appends "
// *" again when any buffer is edited. Example: "X - a.hex *" with no edits left and no remembered
// title becomes "X - a.hex". The window is written only when the text differs.
void CBufferCommands::UpdateModifiedTitle()
{
    IMainWindow* frame = TheMainWindow();
    if (!frame)
        return;
    const QString shown = frame->Window()->windowTitle();
    QString title = shown;
    if (title.endsWith(" *"))
        title.chop(2);
    // m_titleOf holds kBufferCount + 1 entries; other indexes keep the shown title.
    if (m_nBufferIndex >= 0 && m_nBufferIndex < static_cast<int>(m_titleOf.size())) {
        // The configuration word goes with the code buffer's file until it has one of its own.
        std::string of = m_titleOf[static_cast<std::size_t>(m_nBufferIndex)];
        if (of.empty() && m_nBufferIndex == buffer::kConfigWord)
            of = m_titleOf[buffer::kMainBuffer];
        if (!of.empty())
            title = QString::fromStdString(of);
    }
    // Edits anywhere are at stake when the program ends, not only those on view.
    if (!EditedBuffers().empty())
        title += " *";
    if (title != shown)
        frame->Window()->setWindowTitle(title);
}

// Indexes outside m_titleOf are ignored.
void CBufferCommands::SetTitleOf(const std::vector<int>& indexes, const std::string& title)
{
    for (int index : indexes)
        if (index >= 0 && index < static_cast<int>(m_titleOf.size()))
            m_titleOf[static_cast<std::size_t>(index)] = title;
    UpdateModifiedTitle();
}

void CBufferCommands::BufferRead(int index, const std::string& title)
{
    SetTitleOf({ index }, title);
}

void CBufferCommands::BuffersBlanked(const std::vector<int>& blanked)
{
    // The window's own title: it names no file.
    SetTitleOf(blanked, platform::kAppTitle);
}

void CBufferCommands::MarkEdited(int index)
{
    m_model.SetModified(index, true);
    UpdateModifiedTitle();
}

bool CBufferCommands::IsEdited(int index) const
{
    return m_model.IsModified(index);
}

// The current buffer comes first, then the others in index order without repeating it. Example:
// with buffer 2 current and buffers 0 and 2 modified, the result is {2, 0}.
std::vector<int> CBufferCommands::EditedBuffers() const
{
    std::vector<int> edited;
    if (m_model.IsModified(m_nBufferIndex))
        edited.push_back(m_nBufferIndex);
    for (int index = buffer::kMainBuffer; index <= buffer::kConfigWord; ++index)
        if (index != m_nBufferIndex && m_model.IsModified(index))
            edited.push_back(index);
    return edited;
}

// A PIC replaces all four blocks. Otherwise the main or data buffer replaces only itself, and any
// other index replaces none.
std::vector<int> CBufferCommands::BuffersALoadReplaces() const
{
    if (CurrentBufferDeviceParams().pic)
        return { buffer::kMainBuffer, buffer::kDataBuffer, buffer::kConfigBuffer, buffer::kConfigWord };
    if (m_nBufferIndex == buffer::kMainBuffer || m_nBufferIndex == buffer::kDataBuffer)
        return { m_nBufferIndex };
    return {}; // no file loads into the configuration buffer
}

// Sets the view's index as well, so the view and this object agree on the current buffer.
// ShowBufferTab(1) writes the checksum again.
void CBufferCommands::ShowBuffer(int index)
{
    m_view.m_nBufferIndex = index;
    SetBufferIndex(index);
    ShowBufferTab(1);
}

// The main and data buffers' present sizes decide what fits. A class other than g_nCurrentClass
// counts as a class change.
std::vector<int> CBufferCommands::BuffersADeviceChangeBlanks(
    int classIndex, const CDeviceClass& device, const CDeviceClass& previous) const
{
    const HeldBufferSizes held { m_model.Buffer(buffer::kMainBuffer).size(),
        m_model.Buffer(buffer::kDataBuffer).size() };
    return BuffersADeviceChangeReplaces(device, previous, classIndex != g_nCurrentClass, held);
}

void CBufferCommands::ApplyLanguage()
{
    if (m_tabs) {
        m_tabs->setTabText(kLogTab, QString::fromStdString(LanguageText(40, "Message Log")));
        m_tabs->setTabText(kBufferTab, QString::fromStdString(LanguageText(62, "Buffer")));
    }
    if (m_hexView)
        m_hexView->SetOffsetTitle(m_view.m_strOffsetTitle);
}

// The hex view keeps a pointer into the vector. Any resize reallocates the vector and leaves that
// pointer stale, so this must run again after the buffers change.
void CBufferCommands::AttachHexView()
{
    if (!m_hexView)
        return;
    std::vector<std::uint8_t>& data = CurrentBuffer();
    m_hexView->SetOffsetTitle(m_view.m_strOffsetTitle);
    m_hexView->SetData(data.data(), data.size());
}

// The running sum belongs to one block, so a new index needs a full sum.
void CBufferCommands::SetBufferIndex(int index)
{
    m_nBufferIndex = index;
    WriteChecksumPane();
    // The title names what the buffer now on view holds.
    UpdateModifiedTitle();
}

// Reattaches before repainting, because the buffers may have been reallocated. It repaints only a
// visible view, then sums the current buffer afresh.
void CBufferCommands::BuffersChanged()
{
    AttachHexView();
    if (m_hexView && m_hexView->isVisible())
        m_hexView->Refresh();
    WriteChecksumPane();
}

bool CBufferCommands::BufferFree(const char* what)
{
    // The pump writes into the buffers while it holds the link or runs an operation.
    if (!m_view.CheckLinkFree(what))
        return false;
    // Logged as an error with the caller's `what` in front, e.g. "Fill: an operation is running.".
    if (!IsOperationIdle()) {
        m_view.Log(platform::Format("%s: an operation is running.\r\n", what), CTonrigView::kLogError);
        return false;
    }
    return true;
}
