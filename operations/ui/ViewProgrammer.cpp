// The main view's side of the programmer: a conflicting driver at start-up, the link watch, the
// programmer's arrival (identification) and loss, the link lease and the view's worker threads,
// and the data pump's steps.

#include "operations/ui/TonrigView.h"

#include "catalogue/DeviceLists.h"
#include "controls/ui/ImageButton.h"
#include "link/CFGManager.h"
#include "link/LinkLease.h"
#include "link/ProgrammerModel.h"
#include "operations/ConfigWords.h"
#include "operations/LogColours.h"
#include "operations/OperationControl.h"
#include "operations/OperationText.h"
#include "operations/PumpJob.h"
#include "operations/StartupChecks.h"
#include "operations/StopWatch.h"
#include "operations/ui/PumpController.h"
#include "operations/ui/ViewPumpPort.h"
#include "operations/ui/ViewSetup.h"
#include "platform/Folders.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/OsVersion.h"
#include "platform/Process.h"
#include "platform/TextFormat.h"
#include "platform/ui/GdiShim.h"
#include "platform/usb/UsbProviders.h"
#include "shell/Language.h"
#include "shell/ProgramInfo.h"
#include "shell/RegistryKey.h"
#include "shell/ui/SplashDlg.h"
#include "shell/ui/StatusBar.h"

#include <QPointer>
#include <QSysInfo>

#include <algorithm>

namespace {

// Turns a worker slot into its index, which m_Workers and m_workerActive share.
std::size_t SlotIndex(WorkerSlot slot)
{
    return static_cast<std::size_t>(slot);
}

void WriteSettingsDword(const char* name, DWORD value)
{
    CRegistryKey key(HKEY_CURRENT_USER);
    // Opens the settings key, creating it when opening fails; if both fail, the value is not
    // written and no error is reported.
    if (key.Open(HKEY_CURRENT_USER, kSettingsKey) || key.Create(HKEY_CURRENT_USER, kSettingsKey))
        key.WriteDword(name, value);
}

} // namespace

// ---- Drivers and the link watch ----

void CTonrigView::ScanDriverConflicts()
{
    // Every line the scan reports is logged as an error; matches are counted against the conflict
    // hardware id and manufacturer.
    const DriverScanResult result = ScanConflictedDrivers(platform::usb::CurrentUsbProvider(), kConflictHardwareId,
        kConflictManufacturer, false, [this](const std::string& line) { Log(line, kLogError); });
    // With no match, there is no box and the stored USBDriverOK value is left as it is.
    if (result.matched == 0)
        return;
    MessageBox("A conflicted USB driver detected,\r\n The USB driver installation is required.");
    // A 0 here makes OnDriverInstaller offer the installer again whenever no programmer is
    // connected.
    WriteSettingsDword("USBDriverOK", 0);
}

void CTonrigView::StartLinkWatch()
{
    // Without a makeMonitor hook there is no monitor, and OnLinkWatch and OnDriverInstaller then
    // see the link as not connected.
    if (!m_Hooks.makeMonitor)
        return;
    // The QPointer reads as null if the splash is destroyed before the queued call runs.
    QPointer<CSplashDlg> splash(m_pSplash);
    m_pMonitor = m_Hooks.makeMonitor(Handle(), [splash] {
        // ShowSplash queues itself onto the GUI thread; the pointer is only read there.
        platform::post([splash] {
            if (splash)
                splash->ShowSplash(true);
        });
    });
    // A hook that returns no monitor leaves the link watch off, with no message.
    if (!m_pMonitor)
        return;
    // If Start fails, the monitor is dropped so m_pMonitor stays null; the timer starts only after
    // a successful Start.
    if (!m_pMonitor->Start()) {
        MessageBox("Can not init USB connection");
        m_pMonitor.reset();
        return;
    }
    m_pMonitor->StartTimer();
}

// ---- The programmer's arrival and loss ----

void CTonrigView::OnUsbInit()
{
    // Nothing is identified after shut-down.
    if (m_bShutDown)
        return;
    if (!g_LinkLease.Take(LeaseHolder::Identify)) {
        // Whoever holds the link finishes first; try again shortly.
        SetTimer(kTimerUsbInit, 100, true);
        return;
    }
    // The state and splash change only once the lease is held, so a retry through kTimerUsbInit
    // leaves them as they were.
    g_nOperationState = kStateIdentifying;
    UpdateStatePane();
    // OnProgrammerChanged sets this flag if the programmer leaves during this run; OnIdentified
    // reads it and clears it.
    m_bLostDuringIdentify = false;
    m_pSplash->ShowSplash(true);
    ResetPinDriverState();

    // Each run gets a new generation number, and OnIdentified drops any result that is not from
    // the latest run. For example, a result from run 3 that arrives after run 4 has started is
    // ignored.
    const unsigned generation = ++m_nIdentifyGeneration;
    auto identify = m_Hooks.identify;
    QPointer<CTonrigView> self(this);
    StopWorker(WorkerSlot::Identify); // the last run has posted its result: it is ending
    // The worker holds copies of the hook, a QPointer and the generation, never a raw this. It
    // passes its stop token to identify, or reports a reason when no hook is set, then queues the
    // outcome onto the GUI thread.
    StartWorker(WorkerSlot::Identify, [identify, self, generation](std::stop_token stop) {
        IdentifyOutcome outcome;
        if (identify)
            outcome = identify(stop);
        else
            outcome.reason = "No programmer identification.";
        platform::post([self, outcome = std::move(outcome), generation] {
            if (self)
                self->OnIdentified(outcome, generation);
        });
    });
}

void CTonrigView::OnIdentified(const IdentifyOutcome& outcome, unsigned generation)
{
    // A stale or post-shut-down result returns before anything else, including the lease release.
    if (generation != m_nIdentifyGeneration || m_bShutDown)
        return;
    m_pSplash->ShowSplash(false);
    for (const std::string& line : outcome.log)
        Log(line + "\r\n", kLogNote);
    const bool lost = m_bLostDuringIdentify;
    m_bLostDuringIdentify = false;
    // A loss during identification fails the run even when the outcome says ok.
    if (!outcome.ok || lost) {
        Log(platform::Format("Programmer identification failed: %s\r\n",
                lost ? "the programmer went away." : outcome.reason.c_str()),
            kLogError);
        // On failure, kTimerInitFailed is armed and the Identify lease is released, so other
        // holders can take the link.
        SetTimer(kTimerInitFailed, 100, true);
        g_LinkLease.Release(LeaseHolder::Identify);
        UpdateStatePane();
        return;
    }
    // Counts successful identifications; only the first one can arm the last-session load below.
    ++m_nIdentifications;
    m_strHardwareVersion = outcome.version;
    m_strHardwareSerial = outcome.serial;
    g_nProgrammerModel = outcome.model;
    // The ZvCQ and ZvD models are named in green, RGB(0,144,0); any other model uses the system
    // button-text colour.
    m_DeviceName->SetTextColor(
        outcome.model == kModelZvCQ || outcome.model == kModelZvD ? RGB(0, 144, 0) : GetSysColor(COLOR_BTNTEXT));
    m_DeviceName->update();
    m_BlackBox = outcome.history;
    InvalidatePinDriverCache();
    SetStatusPane(CStatusBar::ID_INDICATOR_FIRMWARE, "Firmware Rev: " + outcome.version);
    g_nOperationState = kStateIdle;
    UpdateStatePane();
    Log(g_Language.GetText(51) + "\r\n", kLogNote);
    // The device lists are loaded again, with the previous ones freed first.
    LoadDeviceLists(true);
    // Recording the driver as OK keeps OnDriverInstaller silent from now on.
    WriteSettingsDword("USBDriverOK", 1);
    if (m_nIdentifications == 1 && m_dwLoadLastDevice != 0)
        SetTimer(kTimerLoadLastSession, 100, true);
    // After a replug the box has lost its image: the selected device is set up again.
    m_pSetup->OnProgrammerIdentified();
    // Last: a device setup waiting for the link starts from here.
    g_LinkLease.Release(LeaseHolder::Identify);
}

void CTonrigView::OnProgrammerChanged(WPARAM kind)
{
    if (m_bShutDown)
        return;
    // A kind of 0 is an arrival and starts identification; any other value is a loss.
    if (kind == 0) {
        OnUsbInit();
        return;
    }
    // Gone. The monitor has shown its box.
    g_bCancelOperation = 1;
    // The version and firmware pane are cleared whoever holds the link.
    m_strHardwareVersion.clear();
    SetStatusPane(CStatusBar::ID_INDICATOR_FIRMWARE, "Firmware Rev: ---");
    switch (g_LinkLease.Holder()) {
    case LeaseHolder::Operation:
        // The operation ends on its own, in state 0.
        g_LinkLease.MarkLinkLost();
        // The state is not changed here; once the operation ends, FinishedOperationState turns the
        // lost mark into the disconnected state.
        return;
    case LeaseHolder::Identify:
        // The flag makes OnIdentified fail the run even if its outcome is ok, and the stop request
        // reaches the identify hook through its stop token.
        m_bLostDuringIdentify = true;
        m_Workers[SlotIndex(WorkerSlot::Identify)].request_stop();
        break;
    default:
        break;
    }
    // With the Identify lease or no holder, the state becomes disconnected at once.
    g_nOperationState = kStateDisconnected;
    UpdateStatePane();
}

void CTonrigView::OnLinkWatch()
{
    // Only the monitor probes the link; this reads its flag.
    const bool connected = m_pMonitor && m_pMonitor->IsConnected();
    // Catches an identifying state that nobody is working on: no Identify lease is held and the
    // monitor reports no connection.
    if (g_nOperationState == kStateIdentifying && g_LinkLease.Holder() != LeaseHolder::Identify && !connected)
        g_nOperationState = kStateDisconnected;
    UpdateStatePane();
}

void CTonrigView::OnDriverInstaller()
{
    // A connected programmer means nothing is offered.
    if (m_pMonitor && m_pMonitor->IsConnected())
        return;
    // The value starts at 0, so a missing key or value counts as not OK and the question is asked.
    DWORD driverOk = 0;
    {
        CRegistryKey key(HKEY_CURRENT_USER);
        if (key.Open(HKEY_CURRENT_USER, kSettingsKey))
            key.ReadDword("USBDriverOK", driverOk);
    }
    if (driverOk == 1)
        return;
    const platform::OsFacts facts = platform::ProbeOsVersion();
    const std::string system = LinuxSystemName(facts.prettyName);
    const std::string text = platform::Format("Did not find programmer or USB driver. \r\nYou can install %s USB "
                                              "driver now? \r\nIf USB driver has been installed then skip it.\r\n"
                                              "       Yes/No(skip)?",
        system.c_str());
    if (MessageBox(text, "Did not find programmer.", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const bool is64 = QSysInfo::WordSize == 64;
    // The installer path and verb are chosen from the kernel's major and minor numbers and whether
    // pointers are 64 bits wide.
    const InstallerChoice choice = ChooseDriverInstaller(
        static_cast<unsigned>(facts.kernel.major), static_cast<unsigned>(facts.kernel.minor), is64);
    std::string target = platform::ProgramFolder() + choice.path;
    std::replace(target.begin(), target.end(), '\\', '/');
    platform::OpenResult result;
    // Only an "open" verb whose file exists is opened; any other verb, or a missing file, gives a
    // failed result carrying that reason.
    if (choice.verb == "open" && FileExists(target))
        result = platform::OpenWithDesktop(target);
    else
        result = { false, "not available on this system" }; // an installer to run elevated
    if (result.ok)
        return;
    // On failure the reason goes to the log as a note, with no box.
    Log(platform::Format("USB driver installer: %s.\r\nThis system needs no USB driver for the programmer; "
                         "if it is not found, install the udev rule described in the README (platform/usb).\r\n",
            result.reason.c_str()),
        kLogNote);
}

// The :: qualifier calls the free function, not this member, so the call does not recurse.
void CTonrigView::LoadDeviceLists(bool freeFirst)
{
    ::LoadDeviceLists(freeFirst);
}

void CTonrigView::ResetPinDriverState()
{
    // The programmer comes back in its boot state.
    g_CFGManager.ResetState();
}

void CTonrigView::InvalidatePinDriverCache()
{
    // A newly identified programmer may hold anything: every pin-driver byte goes out again.
    g_CFGManager.InvalidateSentCache();
}

// ---- Link lease and workers ----

bool CTonrigView::CheckLinkFree(const char* what)
{
    const LeaseHolder holder = g_LinkLease.Holder();
    // Only a free lease passes. This checks the lease but does not take it, and a busy link logs
    // both what was refused and who holds it.
    if (holder == LeaseHolder::None)
        return true;
    Log(platform::Format("%s: the programmer is busy with %s.\r\n", what, LeaseHolderName(holder)), kLogNote);
    return false;
}

int CTonrigView::FinishedOperationState()
{
    // The lost mark that OnProgrammerChanged set during an operation decides between the
    // disconnected and idle states.
    return g_LinkLease.TakeLinkLost() ? kStateDisconnected : kStateIdle;
}

bool CTonrigView::StartWorker(WorkerSlot slot, std::function<void(std::stop_token)> work)
{
    std::jthread& thread = m_Workers[SlotIndex(slot)];
    std::shared_ptr<std::atomic<bool>>& active = m_workerActive[SlotIndex(slot)];
    // Returns false after shut-down, for empty work, or while the slot's previous work still runs.
    if (m_bShutDown || !work || WorkerRunning(slot))
        return false;
    // A thread whose work has returned but is still joinable is joined before the slot gets its
    // new thread.
    if (thread.joinable())
        thread.join(); // its work has returned
    // Each run gets a fresh flag shared with its thread, so an old thread's final store cannot
    // touch the new run's flag.
    active = std::make_shared<std::atomic<bool>>(true);
    // The flag goes false as soon as the work returns, so WorkerRunning reports false even while
    // the thread is still joinable.
    thread = std::jthread([active, work = std::move(work)](std::stop_token stop) {
        work(stop);
        *active = false;
    });
    return true;
}

void CTonrigView::StopWorker(WorkerSlot slot)
{
    std::jthread& thread = m_Workers[SlotIndex(slot)];
    if (!thread.joinable())
        return;
    // Blocks the caller until the work returns; work that ignores its stop token holds the caller
    // until it finishes by itself.
    thread.request_stop();
    thread.join();
}

bool CTonrigView::WorkerRunning(WorkerSlot slot) const
{
    const std::shared_ptr<std::atomic<bool>>& active = m_workerActive[SlotIndex(slot)];
    // A slot counts as running only when its thread is joinable and its flag exists and is still
    // true.
    return m_Workers[SlotIndex(slot)].joinable() && active && *active;
}

// ---- The data pump's steps ----

void CTonrigView::SetPumpChannel(PumpChannel* channel, std::function<void(int&, int&, int&)> setTransferSizes)
{
    m_pPumpPort->SetChannel(channel, std::move(setTransferSizes));
}

// Starts one pump step, or reports a Refused result to the operation control when it cannot, so
// the run does not wait for a result that will never come.
static bool RunPumpStep(
    CTonrigView& view, ViewPumpPort& port, CPumpController& pump, PumpOperation operation, BYTE option = 0)
{
    // After shut-down it returns false with no result reported.
    if (view.IsShutDown())
        return false;
    // JTAG classes do not use the pump; the step's action name is handed to the JTAG dialog
    // instead.
    if (IsJtagClass(g_nCurrentClass)) {
        static constexpr const char* kActions[] = { "READ_USERCODE", "PROGRAM", "VERIFY", "BLANKCHECK", "ERASE" };
        // Read maps to READ_USERCODE, Write to PROGRAM, Verify to VERIFY and BlankCheck to
        // BLANKCHECK; Erase, or any other operation, maps to ERASE.
        const char* action = operation == PumpOperation::Read ? kActions[0]
            : operation == PumpOperation::Write               ? kActions[1]
            : operation == PumpOperation::Verify              ? kActions[2]
            : operation == PumpOperation::BlankCheck          ? kActions[3]
                                                              : kActions[4];
        if (view.OpenJtagDialog(action)) {
            view.Control().EndRun(); // nothing chains after the dialog
            return false;
        }
        StepResult refused;
        // The cast relies on PumpOperation and StepOperation having the same numeric values.
        refused.operation = static_cast<StepOperation>(static_cast<int>(operation));
        refused.kind = StepKind::Refused;
        view.Control().OnResult(refused);
        return false;
    }
    bool started = false;
    // A missing channel logs an error, and a busy link is logged by CheckLinkFree; in both cases
    // started stays false.
    if (!port.HasChannel())
        view.Log(platform::Format("%s: the command channel is not connected.\r\n", PumpOperationName(operation)),
            CTonrigView::kLogError);
    else if (view.CheckLinkFree(PumpOperationName(operation)))
        started = pump.RunStep(operation, option);
    if (started) {
        // The stopwatch starts only for a step that has actually started.
        g_StopWatch.Start();
        return true;
    }
    // Refused: the run it belongs to ends here, as no result will come.
    StepResult refused;
    refused.operation = static_cast<StepOperation>(static_cast<int>(operation));
    refused.kind = StepKind::Refused;
    view.Control().OnResult(refused);
    return false;
}

bool CTonrigView::RunReadStep()
{
    // Buffer 3 is the configuration words, which have their own exchange.
    if (m_pPumpPort->BufferIndex() == 3 && g_CurrentDevice.m_pPicConfig)
        return RunConfigWordsStep(ConfigWordsAction::Read);
    return RunPumpStep(*this, *m_pPumpPort, *m_pPump, PumpOperation::Read);
}

bool CTonrigView::RunWriteStep()
{
    // Buffer 3 is the configuration words, which have their own exchange.
    if (m_pPumpPort->BufferIndex() == 3 && g_CurrentDevice.m_pPicConfig)
        return RunConfigWordsStep(ConfigWordsAction::Write);
    // For buffer 2 with PIC configuration, the words in m_ConfigBuffer are put into configuration
    // memory first, so the write carries them; the verify step below does the same.
    if (m_pPumpPort->BufferIndex() == 2 && g_CurrentDevice.m_pPicConfig)
        PutConfigWordsInConfigMemory(*g_CurrentDevice.m_pPicConfig, m_ConfigBuffer);
    if (!RunPumpStep(*this, *m_pPumpPort, *m_pPump, PumpOperation::Write))
        return false;
    // What the device offset leaves out is said once a write: a double write's second pass
    // leaves out the same bytes.
    const PumpJob& job = m_pPump->Job();
    // The job's numbers are read from the step that has just started, and the note is a warning
    // only when some bytes are left out.
    if (job.bufferBytesLeftOut > 0 && !RunFlags().writeRepeated)
        Log(WriteLeftOutText(job.m_nStartAddress, static_cast<std::uint32_t>(job.bufferBytesLeftOut),
                static_cast<std::uint32_t>(job.m_nEndPosition))
                + "\r\n",
            log_colours::kWarning);
    return true;
}

bool CTonrigView::RunEraseStep(BYTE option)
{
    // The option is passed unchanged to the pump's erase step.
    return RunPumpStep(*this, *m_pPumpPort, *m_pPump, PumpOperation::Erase, option);
}

bool CTonrigView::RunVerifyStep()
{
    // Buffer 3 is the configuration words, which have their own exchange.
    if (m_pPumpPort->BufferIndex() == 3 && g_CurrentDevice.m_pPicConfig)
        return RunConfigWordsStep(ConfigWordsAction::Verify);
    if (m_pPumpPort->BufferIndex() == 2 && g_CurrentDevice.m_pPicConfig)
        PutConfigWordsInConfigMemory(*g_CurrentDevice.m_pPicConfig, m_ConfigBuffer);
    return RunPumpStep(*this, *m_pPumpPort, *m_pPump, PumpOperation::Verify);
}

bool CTonrigView::RunBlankCheckStep()
{
    return RunPumpStep(*this, *m_pPumpPort, *m_pPump, PumpOperation::BlankCheck);
}
