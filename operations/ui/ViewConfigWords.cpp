// A PIC's configuration words from the view: reading, verifying and writing them through the
// exchange helper, the buffer-3 steps, and Set CFG bits with the dialogs it opens.

#include "operations/ui/TonrigView.h"

#include "catalogue/DeviceClass.h"
#include "operations/ConfigWords.h"
#include "operations/LogColours.h"
#include "operations/OperationControl.h"
#include "operations/StopWatch.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/ChipDialogs.h"
#include "operations/ui/ConfigGrid.h"
#include "operations/ui/PumpController.h"
#include "operations/ui/ViewSetup.h"
#include "platform/MessageBox.h"
#include "shell/Language.h"

namespace {

// The text numbers passed to g_Language.GetText: 60 is the reload question asked after a Set CFG
// bits dialog changed something, and 61 is its caption, the same caption CheckIncompleteRead uses
// for its question.
constexpr int kTextConfirmReload = 60;
constexpr int kTextConfirmCaption = 61;
constexpr int kTextNotSupported = 65;

// Maps a configuration-word action to the step operation the control expects; None is returned
// only for a value outside the three enumerators.
StepOperation OperationOf(ConfigWordsAction action)
{
    switch (action) {
    case ConfigWordsAction::Read:
        return StepOperation::Read;
    case ConfigWordsAction::Verify:
        return StepOperation::Verify;
    case ConfigWordsAction::Write:
        return StepOperation::Write;
    }
    return StepOperation::None;
}

} // namespace

// True only while buffer 3 is the current buffer, the current class lies in 321..325 inclusive,
// and the setup has its grid loaded; a null m_pSetup gives false.
bool CTonrigView::ConfigGridShown() const
{
    return GetBufferIndex() == 3 && g_nCurrentClass >= 321 && g_nCurrentClass <= 325 && m_pSetup
        && m_pSetup->GridLoaded();
}

// Callers need not check for a grid: with no setup or no loaded grid this does nothing. The grid
// is loaded from the device before it is filled, so it shows the current words.
void CTonrigView::RefillConfigGrid()
{
    if (!m_pSetup || !m_pSetup->GridLoaded())
        return;
    m_ConfigGrid->LoadFromDevice();
    m_ConfigGrid->FillGrid();
}

// A pick in the grid is what marks the words as supplied, and RunConfigWordsStep refuses a write
// or verify until they are. With no PIC configuration the pick is ignored.
void CTonrigView::OnConfigGridPick()
{
    CPicConfigInfo* pic = g_CurrentDevice.m_pPicConfig.get();
    if (!pic)
        return;
    pic->m_bConfigSupplied = true;
    ShowConfigWords(*pic, m_ConfigWordBuffer);
    m_pBufferCommands->MarkEdited(buffer::kConfigWord);
    m_pBufferCommands->BuffersChanged();
}

bool CTonrigView::ReadConfigWords(ConfigWordsDone done)
{
    return RunConfigWordsAction(ConfigWordsAction::Read, std::move(done));
}

bool CTonrigView::VerifyConfigWords(ConfigWordsDone done)
{
    return RunConfigWordsAction(ConfigWordsAction::Verify, std::move(done));
}

bool CTonrigView::WriteConfigWords(ConfigWordsDone done)
{
    return RunConfigWordsAction(ConfigWordsAction::Write, std::move(done));
}

// Calls done exactly once: with Refused when it refuses at once, or with the outcome's kind when
// the exchange ends. The return value only says whether the exchange started.
bool CTonrigView::RunConfigWordsAction(ConfigWordsAction action, ConfigWordsDone done)
{
    auto finish = [done](StepKind kind) {
        if (done)
            done(kind);
    };
    // With no PIC configuration it refuses before the start line is logged.
    const CPicConfigInfo* pic = g_CurrentDevice.m_pPicConfig.get();
    if (!pic) {
        Log("This device has no configuration words.\r\n", kLogError);
        finish(StepKind::Refused);
        return false;
    }
    // The start line comes before the length check, so a length refusal appears in the log under
    // it.
    Log(ConfigWordsStartLine(action), log_colours::kInfo);
    // An empty refusal means the byte count is accepted.
    const std::string refusal = ConfigLengthRefusal(pic->m_nConfigBytes);
    if (!refusal.empty()) {
        Log(refusal, kLogError);
        finish(StepKind::Refused);
        return false;
    }
    // The job is built here on the view's side; the worker lambda captures it by value, so the
    // worker does not read g_CurrentDevice.
    const ConfigWordsJob job = MakeConfigWordsJob(*pic);
    const bool started = RunExchangeFor<ConfigWordsOutcome>(
        [action, job](ExchangeLink& link, std::stop_token stop) { return RunConfigWords(action, link, job, stop); },
        [this, done](ConfigWordsOutcome outcome, bool linkLost) {
            // A lost link overrides whatever kind the worker reported, so done sees LinkLost.
            if (linkLost)
                outcome.kind = StepKind::LinkLost;
            // FinishConfigWords runs before done, so a read's bytes are stored before any
            // continuation starts.
            FinishConfigWords(outcome);
            if (done)
                done(outcome.kind);
        });
    // RunExchange has already logged why it did not start.
    if (!started)
        finish(StepKind::Refused);
    return started;
}

// Only a read that ended Done stores bytes; every outcome is reported.
void CTonrigView::FinishConfigWords(const ConfigWordsOutcome& outcome)
{
    if (outcome.action == ConfigWordsAction::Read && outcome.kind == StepKind::Done) {
        // The configuration is fetched again because the device may have changed while the
        // exchange ran; without one, the bytes are dropped but the report still follows.
        if (CPicConfigInfo* pic = g_CurrentDevice.m_pPicConfig.get()) {
            StoreReadConfigWords(*pic, outcome.bytes, m_ConfigWordBuffer);
            // The buffer now matches the chip, so it no longer counts as modified.
            m_Buffers.SetModified(buffer::kConfigWord, false);
            m_pBufferCommands->BufferRead(buffer::kConfigWord, CPumpController::kReadTitle);
            RefillConfigGrid();
            if (m_nBufferIndex == 3 || GetBufferIndex() == 3)
                ShowBufferTab(1);
        }
    }
    // A report may carry a log line, a box text, both or neither.
    const ConfigWordsReport report = ReportConfigWords(outcome);
    if (!report.line.empty())
        Log(report.line, report.lineIsError ? log_colours::kError : log_colours::kSuccess);
    if (!report.boxText.empty())
        MessageBox(report.boxText, "Error", MB_OK | MB_ICONERROR);
}

// The step form inside a run: a read's result goes through OnReadDone like any other read, while a
// write's or verify's result goes back to the control.
bool CTonrigView::RunConfigWordsStep(ConfigWordsAction action)
{
    const StepOperation operation = OperationOf(action);
    auto done = [this, operation](StepKind kind) {
        if (operation == StepOperation::Read) {
            StepResult result;
            result.operation = operation;
            result.kind = kind;
            OnReadDone(result);
        } else {
            m_pControl->OnConfigWordsResult(operation, kind);
        }
    };
    const CPicConfigInfo* pic = g_CurrentDevice.m_pPicConfig.get();
    // With no PIC configuration this check is passed and RunConfigWordsAction refuses with its own
    // line.
    if (action != ConfigWordsAction::Read && pic && !pic->m_bConfigSupplied) {
        Log(kConfigNotSuppliedLine, kLogError);
        done(StepKind::Refused);
        return false;
    }
    // The stopwatch starts before the exchange, so the elapsed time logged later covers it.
    g_StopWatch.Start();
    return RunConfigWordsAction(action, std::move(done));
}

// The dialogs Set CFG bits opens.
ChipDialogs& CTonrigView::Dialogs()
{
    // Created on first use; dialogs set earlier through SetChipDialogs or SetChipDialogRunner are
    // kept.
    if (!m_pChipDialogs)
        m_pChipDialogs = std::make_unique<CChipDialogs>(*this);
    return *m_pChipDialogs;
}

// Replaces whatever dialogs were set before with a new CChipDialogs that uses the given runner.
void CTonrigView::SetChipDialogRunner(std::function<void(CChipBitsDlg&)> runner)
{
    auto dialogs = std::make_unique<CChipDialogs>(*this);
    dialogs->SetRunner(std::move(runner));
    m_pChipDialogs = std::move(dialogs);
}

// A null pointer makes Dialogs() create the default CChipDialogs on its next call.
void CTonrigView::SetChipDialogs(std::unique_ptr<ChipDialogs> dialogs)
{
    m_pChipDialogs = std::move(dialogs);
}

void CTonrigView::OnSetCfgBits()
{
    if (!BeginDeviceCommand())
        return;
    CPicConfigInfo* pic = g_CurrentDevice.m_pPicConfig.get();
    bool changed = false;
    // The plan depends only on the class and on whether the device has a PIC configuration.
    switch (PlanSetCfgBits(g_nCurrentClass, pic != nullptr)) {
    case CfgBitsAction::ShowConfigWords:
        // Showing supplies nothing: only a pick in the grid does.
        if (DeviceSetupOwner().GridLoaded()) {
            m_ConfigGrid->LoadFromDevice();
            m_ConfigGrid->FillGrid();
        }
        ShowConfigWords(*pic, m_ConfigWordBuffer);
        // The view's index and the buffer commands' index are both set to 3 so the two stay in
        // step.
        m_nBufferIndex = 3;
        m_pBufferCommands->SetBufferIndex(3);
        ShowBufferTab(1);
        return;
    case CfgBitsAction::NotSupported:
        MessageBox(g_Language.GetText(kTextNotSupported));
        return;
    case CfgBitsAction::ConfigurationDialog:
        // Run returns whether the dialog changed anything; only a change leads to the reload
        // question.
        changed = Dialogs().Run(ChipDialogs::Dialog::Configuration);
        break;
    case CfgBitsAction::AvrFuseDialog:
        changed = Dialogs().Run(ChipDialogs::Dialog::AvrFuse);
        break;
    case CfgBitsAction::EepromAddressDialog:
        changed = Dialogs().Run(ChipDialogs::Dialog::EepromAddress);
        break;
    }
    if (!changed)
        return;
    if (MessageBox(
            g_Language.GetText(kTextConfirmReload), g_Language.GetText(kTextConfirmCaption), MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    // The reload is a read of every buffer: edits in them are asked about first.
    if (!CheckReadEdits(BuffersAReadReplaces(true)))
        return;
    // The reload starts the same buffer run of reads that OnDeviceRead starts for a multi-buffer
    // device.
    OperationRunFlags& flags = RunFlags();
    flags.bufferRun = true;
    flags.bufferRunWrite = false;
    StartOperation(15);
}
