/*
 * Gives the pump's steps their way into the view: buffers, header settings, the pump worker
 * thread, progress, the hex view and the log are each reached by forwarding to CTonrigView, its
 * buffer commands or the header pane. The command channel and the transfer-size callback arrive
 * through SetChannel, and either may be null. A finished step comes back through PostCompletion,
 * which queues the result onto the GUI thread for the pump's OnCompletion.
 */
#include "operations/ui/ViewPumpPort.h"

#include "buffer/ui/HexEditBase.h"
#include "link/ProgrammerCommand.h"
#include "operations/HeaderModel.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/PumpController.h"
#include "operations/ui/TonrigView.h"
#include "operations/ui/View2Header.h"
#include "platform/GuiThread.h"
#include "shell/ui/ProgressDlg.h"

#include <QPointer>

#include <algorithm>

ViewPumpPort::ViewPumpPort(CTonrigView& view)
    : m_view(view)
{
}

void ViewPumpPort::SetChannel(PumpChannel* channel, std::function<void(int&, int&, int&)> setTransferSizes)
{
    m_pChannel = channel;
    m_setTransferSizes = std::move(setTransferSizes);
}

int ViewPumpPort::BufferIndex() const
{
    return m_view.BufferCommands().GetBufferIndex();
}

std::vector<std::uint8_t>& ViewPumpPort::Vector(int index) const
{
    // Index 3 is the configuration-word vector; any other index goes straight to
    // Buffers().Buffer(index), with no range check here.
    return index == 3 ? m_view.Buffers().ConfigWord() : m_view.Buffers().Buffer(index);
}

std::span<std::uint8_t> ViewPumpPort::Buffer(int index)
{
    return Vector(index);
}

void ViewPumpPort::ResetBuffer(int index, std::size_t size)
{
    std::vector<std::uint8_t>& v = Vector(index);
    // The buffer becomes size bytes of 0xFF and is marked unmodified before the title and hex view
    // are updated.
    v.assign(size, 0xFF);
    m_view.Buffers().SetModified(index, false);
    // It holds the chip's bytes now: the title names no file for it.
    m_view.BufferCommands().BufferRead(index, CPumpController::kReadTitle);
    // The hex view holds the buffer's address: show it the new block.
    CHexEditBase* hex = m_view.BufferCommands().HexView();
    // The hex view gets the new data block only when it is showing this same buffer.
    if (hex && BufferIndex() == index)
        hex->SetData(v.data(), v.size());
}

void ViewPumpPort::SetBufferIncomplete(int index, bool incomplete)
{
    // Indices outside 0..kBufferCount-1 are ignored.
    if (index >= 0 && index < buffer::kBufferCount)
        m_view.Buffers().SetIncomplete(index, incomplete);
}

std::uint32_t ViewPumpPort::DeviceOffset() const
{
    // With no header pane the device offset is 0, and TempUnprotect below is false.
    return g_pView2Header ? g_pView2Header->Snapshot().deviceOffset : 0;
}

bool ViewPumpPort::TempUnprotect() const
{
    return g_pView2Header && g_pView2Header->Snapshot().TempUnprotect();
}

void ViewPumpPort::SetTransferSizes(int& blockSize, int& writeBlockSize, int& writeStep)
{
    // With no callback set, the three sizes stay as the caller passed them.
    if (m_setTransferSizes)
        m_setTransferSizes(blockSize, writeBlockSize, writeStep);
}

bool ViewPumpPort::StartPumpWorker(std::function<void(std::stop_token)> work)
{
    return m_view.StartWorker(WorkerSlot::Pump, std::move(work));
}

void ViewPumpPort::JoinPumpWorker()
{
    m_view.StopWorker(WorkerSlot::Pump);
}

void ViewPumpPort::SendPowerDown()
{
    const std::uint8_t packet[1] = { P_POWER_DOWN };
    // With no channel set, nothing is sent.
    if (m_pChannel)
        m_pChannel->SendCommand(packet, 1, false);
}

bool ViewPumpPort::LinkMarkedLost() const
{
    // Goes through FinishedOperationState, so it is true only when the link was marked lost during
    // the operation.
    return CTonrigView::FinishedOperationState() == kStateDisconnected;
}

void ViewPumpPort::Log(const std::string& text, COLORREF colour)
{
    m_view.Log(text + "\r\n", colour);
}

void ViewPumpPort::SetTitle(const std::string& title)
{
    if (QWidget* top = m_view.window())
        top->setWindowTitle(QString::fromStdString(title));
    // Edits left in other buffers still show.
    m_view.BufferCommands().UpdateModifiedTitle();
}

void ViewPumpPort::ProgressStart(const std::string& /*caption*/, int range)
{
    // The operation control's progress set-up, by the state the step has just entered.
    m_view.m_nEndPosition = range;
    m_view.BeginProgress(g_nOperationState);
}

void ViewPumpPort::ProgressSetPos(int position)
{
    // Negative positions are clamped to 0 before the unsigned cast.
    m_view.ProgressDlg().SetPos(static_cast<std::uint32_t>(std::max(position, 0)));
}

void ViewPumpPort::ProgressHide()
{
    m_view.ProgressDlg().Show(false);
}

bool ViewPumpPort::HexViewShows(std::uint32_t offset, std::size_t count) const
{
    const CHexEditBase* hex = m_view.BufferCommands().HexView();
    if (!hex || !hex->isVisible() || count == 0)
        return false;
    // True when offset..offset+count-1 overlaps the visible range. For example, with 0x100..0x1FF
    // visible, offset 0x1F0 and count 0x20 give 0x1F0 <= 0x1FF and 0x210 > 0x100, so the result is
    // true.
    return offset <= hex->LastVisibleOffset() && offset + count > hex->FirstVisibleOffset();
}

void ViewPumpPort::RefreshHexView()
{
    if (CHexEditBase* hex = m_view.BufferCommands().HexView())
        hex->Refresh();
}

void ViewPumpPort::PostCompletion(PumpResult result)
{
    // The QPointer makes the queued call do nothing if the view is destroyed before it runs.
    platform::post([view = QPointer<CTonrigView>(&m_view), result] {
        if (view)
            view->Pump().OnCompletion(result);
    });
}
