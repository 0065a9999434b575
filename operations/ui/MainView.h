#pragma once
// The main view as the rest of the program sees it: the application and the main window, the
// header pane and the dialogs the view opens. CTonrigView (operations/ui/TonrigView.h) implements
// it; that header, with the view's state, is for the view's own files and the tests that look at
// that state.

#include "platform/Colour.h"
#include "platform/WinTypes.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

class CBufferCommands;
class CRichEditCtrlExtend;
class CUnsavedEditsGuard;
class ExchangeLink;
class QWidget;
namespace buffer {
class CBufferModel;
}

// The view's worker threads, one slot per kind.
enum class WorkerSlot { Identify, Setup, Pump, Script, Jtag, Count };

class IMainView {
public:
    // The message log's colours for plain lines, notes and errors.
    static constexpr COLORREF kLogText = RGB(0, 0, 0);
    static constexpr COLORREF kLogNote = RGB(0, 0, 160);
    static constexpr COLORREF kLogError = RGB(200, 0, 0);

    virtual ~IMainView() = default;

    // --- life: the widget, start-up, texts, closing
    virtual QWidget* Widget() = 0;
    virtual void OnInitialUpdate() = 0;
    virtual void ApplyLanguage() = 0;
    // True when the main window may close now; `closeAgain` runs once a cancelled operation ends.
    virtual bool QueryClose(std::function<void()> closeAgain) = 0;
    virtual void Shutdown() = 0;

    // --- the message log and the status bar
    virtual CRichEditCtrlExtend& MessageLog() = 0;
    virtual void Log(const std::string& text, COLORREF colour = kLogText) = 0;
    // The next command has come: status pane 0 says "Ready" again.
    virtual void ClearFailureNote() = 0;

    // --- files and buffers
    // Queues a request to open `path` for the main view; false when there is none.
    static bool PostOpenFile(std::string path);
    virtual void OnFileOpen() = 0;
    virtual void OnRecentFile() = 0;
    virtual void OnFileSave() = 0;
    virtual void OnFileSaveAs() = 0;
    virtual void OnCombineFiles() = 0;
    virtual CBufferCommands& BufferCommands() = 0;
    virtual buffer::CBufferModel& Buffers() = 0;
    // What every load, read, device change, script tab replacement and exit asks first.
    virtual CUnsavedEditsGuard& EditsGuard() = 0;

    // --- the programmer link, device setup and the view's workers
    // False, with a log line naming the holder, while a worker holds the programmer link.
    virtual bool CheckLinkFree(const char* what) = 0;
    virtual void StartDeviceSetup(int classIndex, BYTE mode, BYTE probe, BYTE reload) = 0;
    virtual bool StartWorker(WorkerSlot slot, std::function<void(std::stop_token)> work) = 0;
    // A short exchange with the programmer on the pump's worker slot; `done(linkLost)` follows
    // on the GUI thread. False, with neither called, when it cannot start.
    virtual bool RunExchange(
        std::function<void(ExchangeLink&, std::stop_token)> work, std::function<void(bool linkLost)> done)
        = 0;
    // The same with a result: `work` returns a T, which `done(T, linkLost)` gets on the GUI
    // thread. The result travels in a shared slot that the worker fills before the join.
    template <class T>
    bool RunExchangeFor(std::function<T(ExchangeLink&, std::stop_token)> work, std::function<void(T, bool)> done)
    {
        auto slot = std::make_shared<T>();
        return RunExchange(
            [slot, work = std::move(work)](ExchangeLink& link, std::stop_token stop) { *slot = work(link, stop); },
            [slot, done = std::move(done)](bool linkLost) { done(std::move(*slot), linkLost); });
    }

    // --- device commands (menus, toolbar, buttons)
    virtual void OnDeviceRead() = 0;
    virtual void OnDeviceWrite() = 0;
    virtual void OnDeviceVerify() = 0;
    virtual void OnDeviceBlankCheck() = 0;
    virtual void EraseDevice() = 0;
    virtual void ReadDeviceId() = 0;
    virtual void LockDevice() = 0;
    virtual void OnAutoDetect() = 0;
    virtual void OnConfigDevice() = 0;
    virtual void OnWrite() = 0;
    virtual void OnRead() = 0;
    virtual void OnErase() = 0;
    virtual void OnVerify() = 0;
    virtual void OnLock() = 0;
    virtual void OnSignatureId() = 0;
    virtual void OnBlankCheck() = 0;
    virtual void OnBatchRun() = 0;

    // --- the buffer's commands
    virtual void OnFillBufferFF() = 0;
    virtual void OnFillBufferHex() = 0;
    virtual void OnEditCopy() = 0;
    virtual void OnEditCut() = 0;
    virtual void OnEditPaste() = 0;
    virtual void OnFind() = 0;
    virtual void OnFindNext() = 0;
    virtual void OnSetCfgBits() = 0;
    virtual void OnByteSwap() = 0;

    // --- tools, settings and requests
    virtual void OnCalculator() = 0;
    virtual void OnTestVoltage() = 0;
    virtual void OnLanguage() = 0;
    virtual void OnBackgroundColor() = 0;
    virtual void OnOthers() = 0;
    virtual void OnWarrantyRegister() = 0;
    virtual void OnNewDeviceRequest() = 0;
    virtual void OnNewChipSupportRequest() = 0;
    virtual void OnUserFolder() = 0;

    // --- the script commands
    virtual void OnRunScript() = 0;
    virtual void OnStopScript() = 0;
    virtual void OnNewScript() = 0;
    virtual void OnOpenScript() = 0;
    virtual void OnSaveScript() = 0;
    virtual void OnSaveScriptAs() = 0;
    virtual void OnCloseScript() = 0;

protected:
    IMainView() = default;
    IMainView(const IMainView&) = delete;
    IMainView& operator=(const IMainView&) = delete;
};

// The one main view, from its initial update until it is destroyed; null otherwise.
IMainView* TheMainView();

// A new main view, a child widget of `parent`, which owns it.
IMainView* CreateMainView(QWidget* parent);
