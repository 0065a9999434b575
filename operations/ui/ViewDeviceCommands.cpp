// The Device menu's operation commands, Batch Run and the end of a read. A multi-buffer device (a
// configuration descriptor or a data memory) walks its buffers from buffer 0; other devices run the
// step on the current buffer.

#include "operations/ui/TonrigView.h"

#include "operations/LogColours.h"
#include "operations/OperationControl.h"
#include "operations/OperationText.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/View2Header.h"
#include "operations/ui/ViewSetup.h"
#include "platform/MessageBox.h"
#include "shell/Language.h"

#include <algorithm>

bool CTonrigView::BeginDeviceCommand()
{
    if (m_bShutDown)
        return false;
    ClearFailureNote();
    // A command refused because a run is in flight keeps that run's answer to the adapter reminder.
    if (!RunInFlight())
        m_pControl->BeginCommand();
    return PrepareOperation();
}

bool CTonrigView::IsMultiBuffer() const
{
    return g_CurrentDevice.m_pPicConfig != nullptr || g_CurrentDevice.m_nDataSize > 0;
}

void CTonrigView::StartBufferCommand(UINT timer, bool write)
{
    OperationRunFlags& flags = RunFlags();
    if (write)
        flags.writeRepeated = false;
    if (IsMultiBuffer()) {
        flags.bufferRun = true;
        flags.bufferRunWrite = write;
        flags.bufferIndex = 0;
        m_nBufferIndex = 0;
        m_pBufferCommands->SetBufferIndex(0);
    }
    ShowBufferTab(1);
    RunStepOfTimer(timer);
}

std::vector<int> CTonrigView::BuffersAReadReplaces(bool walk) const
{
    if (!walk)
        return { m_pBufferCommands->GetBufferIndex() };
    std::vector<int> buffers { buffer::kMainBuffer };
    if (g_CurrentDevice.m_nDataSize > 0)
        buffers.push_back(buffer::kDataBuffer);
    if (g_CurrentDevice.m_pPicConfig) {
        buffers.push_back(buffer::kConfigBuffer);
        buffers.push_back(buffer::kConfigWord);
    }
    return buffers;
}

void CTonrigView::OnDeviceRead()
{
    if (!BeginDeviceCommand() || !CheckReadEdits(BuffersAReadReplaces(IsMultiBuffer())))
        return;
    if (IsMultiBuffer()) {
        OperationRunFlags& flags = RunFlags();
        flags.bufferRun = true;
        flags.bufferRunWrite = false;
        StartOperation(15);
        return;
    }
    StartBufferCommand(kTimerRead, false);
}

bool CTonrigView::CheckIncompleteRead(StepOperation operation, const std::vector<int>& buffers)
{
    if (std::none_of(buffers.begin(), buffers.end(), [this](int index) { return m_Buffers.IsIncomplete(index); }))
        return true;
    const bool write = operation == StepOperation::Write;
    // No one watches a script's run: it goes on, as it does over edits, and the log says so.
    if (m_commandBy == EditsRequester::Script) {
        Log(std::string(write ? kIncompleteWriteLine : kIncompleteVerifyLine) + "\r\n", log_colours::kWarning);
        return true;
    }
    // Asked as the save asks about such a buffer (caption "Confirm").
    const auto held = HoldScriptLines();
    if (MessageBox(write ? kIncompleteWriteQuestion : kIncompleteVerifyQuestion, g_Language.GetText(61),
            MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return false;
    // The box ran an event loop: the programmer may have been taken meanwhile.
    return !m_bShutDown && PrepareOperation();
}

// A write or verify covers the buffers a read of the same command fills.
void CTonrigView::OnDeviceWrite()
{
    if (BeginDeviceCommand() && CheckIncompleteRead(StepOperation::Write, BuffersAReadReplaces(IsMultiBuffer())))
        StartBufferCommand(kTimerWrite, true);
}

void CTonrigView::OnDeviceVerify()
{
    if (BeginDeviceCommand() && CheckIncompleteRead(StepOperation::Verify, BuffersAReadReplaces(IsMultiBuffer())))
        StartBufferCommand(kTimerVerify, false);
}

void CTonrigView::OnDeviceBlankCheck()
{
    if (BeginDeviceCommand())
        StartBufferCommand(kTimerBlankCheck, false);
}

void CTonrigView::OnBatchRun()
{
    if (!BeginDeviceCommand())
        return;
    // With Read ticked the run reads the code buffer over what it holds; without, a write or
    // verify of it takes the buffer as it is.
    const auto ticked = [](int step) { return g_pView2Header && g_pView2Header->IsAutoStepEnabled(step); };
    if (ticked(kStepRead)) {
        if (!CheckReadEdits({ buffer::kMainBuffer }))
            return;
    } else if (ticked(kStepWrite) || ticked(kStepVerify)) {
        if (!CheckIncompleteRead(
                ticked(kStepWrite) ? StepOperation::Write : StepOperation::Verify, { buffer::kMainBuffer }))
            return;
    }
    OperationRunFlags& flags = RunFlags();
    flags.bufferIndex = 0;
    m_nBufferIndex = 0;
    m_pBufferCommands->SetBufferIndex(0);
    ShowBufferTab(1);
    flags.autoRun = true;
    // The ID check is the first step of the order; nothing checked clears the batch flag.
    StartOperation(9);
}

void CTonrigView::OnReadDone(const StepResult& result)
{
    // A cancel has logged the elapsed time already, when it was asked for; a read that never
    // started has none.
    if (result.kind != StepKind::Cancelled && result.kind != StepKind::Refused)
        m_pControl->LogElapsed();
    bool readConfigWords = false;
    switch (result.kind) {
    case StepKind::Done: {
        Log(g_Language.GetText(57) + "\r\n", log_colours::kSuccess);
        const OperationRunFlags& flags = RunFlags();
        if (!flags.bufferRun)
            m_pControl->OnResult(result); // the batch goes on, or the controls come back
        else if (flags.bufferIndex == 0)
            StartOperation(14);
        else if (flags.bufferIndex == 1)
            StartOperation(13);
        else if (flags.bufferIndex == 2)
            readConfigWords = true; // after the tail below, which resets the channel
        else
            m_pControl->EndReadSequence();
        break;
    }
    case StepKind::Cancelled:
        Log(g_Language.GetText(58) + "\r\n", log_colours::kInfo);
        m_pControl->OnResult(result);
        break;
    default:
        // A failure or a lost link: no continuation (the lost link's line comes from here).
        m_pControl->OnResult(result);
        break;
    }
    // The transfer counters: the pump's own end with its job; the block sizes are set again by
    // every step, and the batch is emptied.
    m_nEndPosition = 0;
    m_nBatchFill = 0;
    m_pSetup->Channel().BeginOperation();
    // The buffer holds the chip's bytes now (or part of them), not the file's; a chip that did
    // not answer left it as it was.
    if (result.kind != StepKind::Refused && !result.unansweredAddress)
        m_pBufferCommands->ForgetSavedState();
    // A read that did not end well leaves the log in sight (ShowFailure).
    if (result.kind == StepKind::Done || result.kind == StepKind::Refused)
        ShowBufferTab(1);
    else
        m_pBufferCommands->BuffersChanged();
    m_CommandLine->setFocus();
    // The sequence ends with the configuration words; their result is the sequence's.
    if (readConfigWords)
        ReadConfigWords([this](StepKind kind) {
            if (kind == StepKind::Done) {
                m_pControl->EndReadSequence();
            } else {
                m_pControl->EndRun();
                if (kind != StepKind::Refused)
                    ShowFailure();
            }
        });
}
