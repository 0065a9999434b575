// The main view's operation control: the step timers, the progress window and the controls, the
// common end of every operation, the exchange helper, and the ID-check and lock steps.

#include "operations/ui/TonrigView.h"

#include "catalogue/DeviceClassTable.h"
#include "link/CFGManager.h"
#include "link/LinkLease.h"
#include "link/ProgrammerCommand.h"
#include "operations/ChipIdCheck.h"
#include "operations/CommandChannelPump.h"
#include "operations/LogColours.h"
#include "operations/OperationControl.h"
#include "operations/OperationText.h"
#include "operations/StepExchange.h"
#include "operations/StopWatch.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/PumpController.h"
#include "operations/ui/View2Header.h"
#include "operations/ui/ViewPumpPort.h"
#include "operations/ui/ViewSetup.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"
#include "shell/Language.h"
#include "shell/ui/ProgressDlg.h"
#include "shell/ui/StatusBar.h"

#include <QPointer>

#include <algorithm>

namespace {

// The voltages of an exchange: a read's or a write's, with the device's switch bytes.
PumpVoltages ExchangeVoltages(const CDeviceClass& d, bool write)
{
    // The switch bytes are the same for a read and a write. A write takes m_nWriteVcc and m_nVpp,
    // while a read takes m_nVcc and m_nReadVpp, and a read Vpp byte of 0xFF is sent as 0.
    PumpVoltages v;
    v.vccSwitch = d.m_nVccSwitch;
    v.vppSwitch = d.m_nVppSwitch;
    v.switchA = d.m_nSwitchA;
    if (write) {
        v.vcc = d.m_nWriteVcc;
        v.vpp = d.m_nVpp;
    } else {
        v.vcc = d.m_nVcc;
        v.vpp = d.m_nReadVpp == 0xFF ? 0 : d.m_nReadVpp;
    }
    return v;
}

// Any status other than Ok, Timeout or Gone becomes Failed.
ExchangeLink::Status FromPump(PumpChannel::Status status)
{
    switch (status) {
    case PumpChannel::Status::Ok:
        return ExchangeLink::Status::Ok;
    case PumpChannel::Status::Timeout:
        return ExchangeLink::Status::Timeout;
    case PumpChannel::Status::Gone:
        return ExchangeLink::Status::Gone;
    default:
        return ExchangeLink::Status::Failed;
    }
}

// The exchange helper's link: the pump's channel and voltage setter, with the device's voltages
// taken when the exchange started.
class ViewExchangeLink final : public ExchangeLink {
public:
    // Both voltage sets are computed here, when the exchange starts, so a later change to the
    // device does not alter the voltages this exchange applies.
    ViewExchangeLink(PumpChannel& channel, PumpVoltageSetter& setter, const CDeviceClass& device)
        : m_channel(channel)
        , m_setter(setter)
        , m_read(ExchangeVoltages(device, false))
        , m_write(ExchangeVoltages(device, true))
    {
    }
    void SetVoltages(Voltages voltages) override
    {
        // The setter gets the write set only for Voltages::Write; any other value selects the read
        // set.
        m_setter.SetVoltages(voltages == Voltages::Write ? m_write : m_read);
    }
    Status Send(std::span<const std::uint8_t> packet) override
    {
        // The packet size is narrowed to int for the channel call.
        return FromPump(m_channel.SendCommand(packet.data(), static_cast<int>(packet.size()), false));
    }
    int Read(std::span<std::uint8_t> buffer, Status& status) override
    {
        PumpChannel::Status got = PumpChannel::Status::Ok;
        // Returns the channel's byte count and passes its status back translated by FromPump.
        const int n = m_channel.ReadResponse(buffer.data(), static_cast<int>(buffer.size()), got);
        status = FromPump(got);
        return n;
    }
    // Vcc and Vpp codes set singly go through g_CFGManager, not through the voltage setter.
    void SetVcc(std::uint8_t code) override { g_CFGManager.SetVcc(code); }
    void SetVpp(std::uint8_t code) override { g_CFGManager.SetVpp(code); }
    void Drain() override { m_channel.Drain(); }
    // The timeout is passed as whole milliseconds, and the stop token is handed to the channel so
    // that a cancel can end the wait.
    int ReadFor(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout, std::stop_token stop,
        Status& status) override
    {
        PumpChannel::Status got = PumpChannel::Status::Ok;
        const int n = m_channel.ReadResponseFor(
            buffer.data(), static_cast<int>(buffer.size()), static_cast<int>(timeout.count()), std::move(stop), got);
        status = FromPump(got);
        return n;
    }

private:
    // References only: the link must not outlive the pump port's channel and setter it was built
    // from.
    PumpChannel& m_channel;
    PumpVoltageSetter& m_setter;
    PumpVoltages m_read;
    PumpVoltages m_write;
};

} // namespace

// The operation control reaches the view only through these hooks. Most lambdas capture this, so
// the control must not call them after the view is gone.
OperationControlHooks CTonrigView::MakeControlHooks()
{
    OperationControlHooks hooks;
    // Timers are armed as repeating timers with the given period.
    hooks.armTimer
        = [this](int timer, int periodMs) { SetTimer(static_cast<UINT>(timer), static_cast<UINT>(periodMs), true); };
    hooks.killTimer = [this](int timer) { KillTimer(static_cast<UINT>(timer)); };
    // Both copies of the buffer index are set before tab 1 is shown.
    hooks.showBufferTab = [this](int index) {
        m_nBufferIndex = index;
        m_pBufferCommands->SetBufferIndex(index);
        ShowBufferTab(1);
    };
    hooks.enableControls = [this](bool busy) { EnableControls(busy); };
    hooks.log = [this](const std::string& line, LineTone tone) { Log(line, log_colours::OfTone(tone)); };
    hooks.box = [](const std::string& text, const std::string& caption, UINT type) {
        return MessageBox(text, caption, type);
    };
    // With no header no auto step counts as enabled and double write counts as unchecked.
    hooks.isAutoStepEnabled
        = [](int operation) { return g_pView2Header && g_pView2Header->IsAutoStepEnabled(operation); };
    hooks.isDoubleWriteChecked = [] { return g_pView2Header && g_pView2Header->DoubleWrite(); };
    hooks.deviceShape = [] {
        DeviceShape shape;
        shape.hasData = g_CurrentDevice.m_nDataSize > 0;
        shape.hasConfig = g_CurrentDevice.m_pPicConfig != nullptr;
        // configSupplied can be true only when the device has a configuration.
        shape.configSupplied = shape.hasConfig && g_CurrentDevice.m_pPicConfig->m_bConfigSupplied;
        return shape;
    };
    // Any operation other than Write runs a verify; both report back through OnConfigWordsResult.
    hooks.runConfigWords = [this](StepOperation operation) {
        auto then = [this, operation](StepKind kind) { m_pControl->OnConfigWordsResult(operation, kind); };
        if (operation == StepOperation::Write)
            WriteConfigWords(then);
        else
            VerifyConfigWords(then);
    };
    hooks.requestCancel = [] { g_bCancelOperation = 1; };
    // True only while FinishOperation dispatches a result, the one span in which
    // m_bCompletionLinkLost is set.
    hooks.isLinkMarkedLost = [this] { return m_bCompletionLinkLost; };
    hooks.beginProgress = [this](int state) { BeginProgress(state); };
    hooks.confirmAdapter = [] { return ConfirmAdapter(g_CurrentDevice.m_strAdapter, g_CurrentDevice.m_strMessage); };
    hooks.runEnded = [this](bool done) { OnRunEnded(done); };
    hooks.showFailure = [this] { ShowFailure(); };
    return hooks;
}

OperationRunFlags& CTonrigView::RunFlags()
{
    return m_pControl->Flags();
}

BYTE CTonrigView::StartOperation(int step)
{
    // Converts the control's bool into 1 or 0.
    return m_pControl->StartOperation(step) ? 1 : 0;
}

bool CTonrigView::PrepareOperation()
{
    PrepareInput input;
    input.state = g_nOperationState;
    // A busy setup counts as holding the lease, so no operation starts while a setup uses the
    // link.
    input.leaseHeld = g_LinkLease.IsHeld() || m_pSetup->Setup().Busy();
    input.exchangeRunning = RunInFlight();
    input.classIndex = g_nCurrentClass;
    input.setupMessage = m_pSetup->Setup().NotReadyReason();
    // Readiness is derived from the message: an empty reason means ready.
    input.setupReady = input.setupMessage.empty();
    return m_pControl->PrepareOperation(input);
}

bool CTonrigView::RunInFlight() const
{
    // An exchange leaves the state at idle; the lease says an operation holds the link all the same.
    // Between two steps of a run the next one is armed: a command there would take the link from it.
    return m_bExchangeRunning || g_LinkLease.Holder() == LeaseHolder::Operation || m_pControl->ArmedTimer() != 0;
}

void CTonrigView::BeginProgress(int state)
{
    CProgressDlg& progress = *m_pProgress;
    progress.SetText(ProgressCaption(state));
    // A negative end position is clamped, so m_nEndPosition of -5 gives a range of 0..0.
    progress.SetRange(0, static_cast<std::uint32_t>(std::max(m_nEndPosition, 0)));
    progress.SetPos(0);
    progress.Show(true);
    m_CommandLine->setEnabled(false);
    m_nProgressState = state;
    UpdateStatePane();
}

// Busy shows the progress window and disables the command line; the state pane is reset only when
// the controls come back.
void CTonrigView::EnableControls(bool busy)
{
    m_pProgress->Show(busy);
    m_CommandLine->setEnabled(!busy);
    if (!busy) {
        m_nProgressState = 0;
        UpdateStatePane();
    }
}

// ---- The status bar and the tabs ----

void CTonrigView::UpdateStatePane()
{
    SetStatusPane(CStatusBar::ID_INDICATOR_STATE, StatePaneText(g_nOperationState, m_nProgressState));
}

// Records the end of the log, so ShowFailure looks for its status-bar line only in text logged
// after this mark.
void CTonrigView::MarkCompletionStart()
{
    m_completionLogMark = m_MessageLog->EndMark();
}

void CTonrigView::ShowFailure()
{
    if (m_bShutDown)
        return;
    // An active script tab is left in front; otherwise the log tab is shown.
    if (!m_pBufferCommands->ScriptTabActive())
        m_pBufferCommands->ShowLogTab();
    // Scrolled, not the caret moved: a selection the user made stays.
    m_MessageLog->ScrollToEnd();

    if (g_pStatusBar) {
        std::size_t mark = 0;
        // GetText reads from the completion mark and fills mark, which FailureLine then uses with
        // that text.
        const std::string log = m_MessageLog->GetText(m_completionLogMark, mark);
        g_pStatusBar->HoldMessage(FailureLine(log, mark));
    }
}

void CTonrigView::ReportFailure(const std::string& line)
{
    // The mark is taken before logging, so the failure line falls inside the range ShowFailure
    // reads.
    MarkCompletionStart();
    Log(line + "\r\n", kLogError);
    ShowFailure();
}

void CTonrigView::ClearFailureNote()
{
    if (g_pStatusBar)
        g_pStatusBar->ReleaseMessage();
}

// The control sees the tick first; if PrepareOperation then refuses, the step for this timer does
// not run.
void CTonrigView::OnStepTimer(UINT id)
{
    m_pControl->OnStepTimer(static_cast<int>(id));
    if (!PrepareOperation())
        return;
    RunStepOfTimer(id);
}

void CTonrigView::RunStepOfTimer(UINT id)
{
    // An unknown timer id runs nothing.
    switch (id) {
    case kTimerRead:
        RunReadStep();
        break;
    case kTimerWrite:
        RunWriteStep();
        break;
    case kTimerErase:
        RunErase();
        break;
    case kTimerVerify:
        RunVerifyStep();
        break;
    case kTimerBlankCheck:
        RunBlankCheckStep();
        break;
    case kTimerLock:
        LockDeviceStep();
        break;
    case kTimerIdCheck:
        RunIdCheckStep();
        break;
    default:
        break;
    }
}

// ---- The common end of an operation ----

void CTonrigView::FinishOperation(const PumpResult& result, bool linkLost)
{
    // Marked first, so everything logged while completing falls after the mark.
    MarkCompletionStart();
    // A read that finds the state changed under it did not end as the pump says.
    const bool stateLost = result.operation == PumpOperation::Read && g_nOperationState != 3;
    // P_POWER_DOWN through the channel the pump used (the command channel in the program), on a
    // lost link too: a programmer that stopped answering may still take it, and the chip should
    // not stay powered; a programmer that is gone refuses it at once.
    m_pPumpPort->SendPowerDown();
    // Pin drivers are set again only while the link is still there.
    if (!linkLost)
        SetPinDrivers();
    g_nOperationState = linkLost ? kStateDisconnected : kStateIdle;
    m_nProgressState = 0;
    UpdateStatePane();
    // The stopwatch stops before results are dispatched, so the elapsed time logged afterwards
    // ends here.
    g_StopWatch.Stop();
    // Last: its release may start a setup that waited for the link.
    g_LinkLease.Release(LeaseHolder::Operation);

    StepResult step = ToStepResult(result);
    step.kind = KindUnderLinkWatch(step.kind, linkLost);
    // Set only around the dispatch and cleared after it.
    m_bCompletionLinkLost = linkLost;
    switch (result.operation) {
    case PumpOperation::Read:
        // The state check only turns a Done read into Failed; any other kind is kept as it is.
        if (stateLost && step.kind == StepKind::Done) {
            MessageBox("Receiving Error #2");
            step.kind = StepKind::Failed;
        }
        OnReadDone(step);
        break;
    case PumpOperation::Erase:
        OnEraseDone(step);
        break;
    default:
        m_pControl->OnResult(step);
        break;
    }
    m_bCompletionLinkLost = false;
}

// ---- The exchange helper ----

bool CTonrigView::RunExchange(
    std::function<void(ExchangeLink&, std::stop_token)> work, std::function<void(bool linkLost)> done)
{
    // Shutdown or empty work refuses without a log line.
    if (m_bShutDown || !work)
        return false;
    if (!m_pPumpPort->HasChannel()) {
        Log("The command channel is not connected.\r\n", kLogError);
        return false;
    }
    // A running exchange or a running pump both refuse, so only one job uses the channel at a
    // time.
    if (m_bExchangeRunning || m_pPump->Running()) {
        Log(platform::Format("Exchange: the programmer is busy with %s.\r\n", LeaseHolderName(LeaseHolder::Operation)),
            kLogNote);
        return false;
    }
    if (!CheckLinkFree("Exchange"))
        return false;
    if (!g_LinkLease.Take(LeaseHolder::Operation)) {
        // Taken between the check and here: the log names who has it.
        CheckLinkFree("Exchange");
        return false;
    }
    // The link is built from g_CurrentDevice at this moment, which fixes the exchange's voltages.
    auto link = std::make_shared<ViewExchangeLink>(m_pPumpPort->Channel(), m_pPumpPort->Voltages(), g_CurrentDevice);
    // Resets the setup's channel, as OnReadDone does at the end of a read.
    m_pSetup->Channel().BeginOperation();
    m_bExchangeRunning = true;
    // The posted completion checks this pointer, so it does nothing if the view has been destroyed
    // in the meantime.
    QPointer<CTonrigView> self(this);
    // done is moved into a shared holder, so the worker lambda and the posted lambda can each
    // carry it by copy.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    const bool started
        = StartWorker(WorkerSlot::Pump, [self, link, work = std::move(work), finish](std::stop_token stop) {
              work(*link, stop);
              // The work runs on the worker; the rest of the completion is posted and runs through
              // platform::post instead.
              platform::post([self, finish] {
                  // If the view is gone or shutting down, done is never called.
                  if (!self || self->m_bShutDown)
                      return;
                  self->StopWorker(WorkerSlot::Pump);
                  self->m_bExchangeRunning = false;
                  self->MarkCompletionStart();
                  // A lost link leaves the state at disconnected; otherwise the state returns to
                  // idle.
                  const bool lost = FinishedOperationState() == kStateDisconnected;
                  g_nOperationState = lost ? kStateDisconnected : kStateIdle;
                  self->UpdateStatePane();
                  // The lease is released before done runs, so a continuation started from done
                  // can take the link again.
                  g_LinkLease.Release(LeaseHolder::Operation);
                  if (*finish)
                      (*finish)(lost);
              });
          });
    // StartWorker refused, so the busy flag and the lease taken above are undone.
    if (!started) {
        m_bExchangeRunning = false;
        g_LinkLease.Release(LeaseHolder::Operation);
        Log("Exchange: the previous exchange has not ended yet.\r\n", kLogNote);
        return false;
    }
    return true;
}

// ---- The ID-check step (the lock step is LockDeviceStep) ----

void CTonrigView::RunIdCheckStep()
{
    const CDeviceClass& device = g_CurrentDevice;
    const int length = SignatureLength(device);
    const bool word = UsesIdWord(g_nCurrentClass);
    const std::string id = device.m_strId;
    const std::uint16_t mask = device.m_pPicConfig ? device.m_pPicConfig->m_nIdMask : 0;
    StepResult result;
    result.operation = StepOperation::IdCheck;
    // Comparing empty bytes only asks whether this device has an ID check at all; a skipped check
    // ends the step as Done without any exchange.
    if (CompareChipId({}, length, id, word, mask) == IdCheckVerdict::Skipped) {
        Log(IdCheckLine(IdCheckVerdict::Skipped), log_colours::kInfo);
        result.kind = StepKind::Done;
        m_pControl->OnResult(result);
        return;
    }
    const bool started
        = RunExchangeFor<ExchangeResult>([](ExchangeLink& link, std::stop_token) { return RunSignatureExchange(link); },
            [this, length, word, id, mask, result](ExchangeResult exchange, bool linkLost) mutable {
                if (linkLost)
                    exchange.kind = StepKind::LinkLost;
                const IdCheckStep step = DecideIdCheck(exchange, length, id, word, mask);
                const bool good = step.verdict == IdCheckVerdict::Match || step.verdict == IdCheckVerdict::Skipped;
                if (!step.line.empty())
                    Log(step.line, good ? log_colours::kSuccess : log_colours::kError);
                result.kind = step.kind;
                // When asked, Yes turns the step into Done and No into Failed.
                if (step.ask)
                    result.kind = AskIdCheckContinue() ? StepKind::Done : StepKind::Failed;
                m_pControl->OnResult(result);
            });
    // No result will arrive, so the run is ended here.
    if (!started)
        m_pControl->EndRun();
}

// ---- Messages ----

void CTonrigView::OnDeviceDetected(int classIndex)
{
    // Classes that cannot be detected are ignored, and the state is left as it is.
    if (!IsDetectableClass(classIndex))
        return;
    g_nOperationState = kStateIdle;
    UpdateStatePane();
    MessageBox(DeviceDetectedText(g_DeviceClassTable[static_cast<std::size_t>(classIndex)].m_strName),
        kDeviceDetectedCaption, MB_OK);
    // A chip of another class sets up a new device, which blanks the buffers: the person at the
    // box is asked about edits first, and Cancel keeps the device set up now.
    if (!m_pEditsGuard->Check(EditsAction::DeviceChange(EditsRequester::Person, classIndex, nullptr)).goOn)
        return;
    // Reached only when the edits guard let the change go on.
    StartDeviceSetup(classIndex, 1, 1, 1);
}
