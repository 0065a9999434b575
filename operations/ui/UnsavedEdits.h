#pragma once
// The one guard before anything replaces or drops unsaved edits: an edited buffer (code, data,
// configuration memory, a PIC's configuration word) or an edited script tab. Every path that
// loads, reads, changes the device, replaces the script tab or ends the program asks it first,
// saying what is about to happen and who asks for it, and acts only when it answers go on.
//
// The rule:
// - A person's action over edits asks kEditsQuestion (Yes runs Save As for each edited buffer,
//   No goes on, Cancel stops), and for the script tab kSaveQuestion of the script editor. A
//   stop leaves everything as it was; the caller starts nothing.
// - A script's LOAD, READ or DEVICE goes on: scripts run unattended. Once it has acted, Report
//   logs in the warning colour which buffers' unsaved changes it replaced.
// - A script's EXIT APP ends the program unasked only when nothing is unsaved; otherwise it asks
//   as File > Exit does, and a stop logs kExitCancelledLine.

#include "operations/LogColours.h"
#include "platform/Colour.h"

#include <functional>
#include <string>
#include <vector>

class CBufferCommands;
class CScriptEditor;
class CurrentDeviceSnapshot;

// Who asks for the action.
enum class EditsRequester {
    Person, // a menu command, a key, a button, a typed line, a dialog, a detected chip
    Script, // a running script (or the last session), which no one watches
};

// What is about to happen.
struct EditsAction {
    enum class Kind {
        Load, // a file into the current buffer (a PIC's file fills them all)
        Read, // the chip into `buffers`
        DeviceChange, // a setup for class `classIndex`, which may blank buffers
        ScriptTab, // New Script or Open Script: the script tab's text goes
        Exit, // the program ends: every buffer and the script tab go
    };
    Kind kind = Kind::Load;
    EditsRequester by = EditsRequester::Person;
    std::string path; // Load: the file, when known
    std::vector<int> buffers; // Read: the buffers it fills
    int classIndex = -1; // DeviceChange
    // DeviceChange: the devices as they were, when the choice has made its device current
    // already; null when the current device is still the one the edits belong to.
    const CurrentDeviceSnapshot* before = nullptr;

    static EditsAction Load(EditsRequester by, std::string path = {});
    static EditsAction Read(EditsRequester by, std::vector<int> buffers);
    static EditsAction DeviceChange(EditsRequester by, int classIndex, const CurrentDeviceSnapshot* before);
    static EditsAction ScriptTab();
    static EditsAction Exit(EditsRequester by);
};

// The guard's answer.
struct EditsPass {
    bool goOn = true;
    // A script's action: the edited buffers it may replace, for Report once it has acted.
    std::vector<int> unattended;
};

class CUnsavedEditsGuard {
public:
    static constexpr const char* kEditsQuestion = "The buffer data has been changed. Save it before it is replaced?";
    // Followed by the buffers replaced, in brackets, and a full stop.
    static constexpr const char* kEditsReplacedLine = "Unsaved buffer changes were replaced";
    static constexpr const char* kExitCancelledLine = "EXIT APP cancelled: unsaved changes are kept.";
    // The colour of the lines above in the message log.
    static constexpr COLORREF kWarningColour = log_colours::kWarning;

    using LogFn = std::function<void(const std::string& text, COLORREF colour)>;
    CUnsavedEditsGuard(CBufferCommands& buffers, CScriptEditor& script, LogFn log);

    // The one entry point: asks, or lets a script go on, before `action` acts. On a stop nothing
    // has changed (a device change leaves the devices in `before` current).
    EditsPass Check(const EditsAction& action);
    // After a script's action went on: one line naming the buffers among `pass.unattended` that
    // it replaced (no longer marked edited); none when it replaced nothing.
    void Report(const EditsPass& pass);

    // What the log calls buffer `index`.
    static std::string BufferName(int index);
    // Any buffer or the script tab holds unsaved edits.
    bool AnythingUnsaved() const;
    // A Check is under way: its question may be open. A running script holds its next line back
    // until it is answered, so the answer acts on what the person saw.
    bool Asking() const { return m_asking > 0; }

private:
    // kEditsQuestion about the edited buffers among `buffers`; true to go on.
    bool AskAboutBuffers(const std::vector<int>& buffers);
    bool AskAboutEverything();
    std::vector<int> EditedAmong(const std::vector<int>& buffers) const;
    std::vector<int> BuffersOf(const EditsAction& action) const;

    CBufferCommands& m_buffers;
    CScriptEditor& m_script;
    LogFn m_log;
    int m_asking = 0;
};
