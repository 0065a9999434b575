/*
 * Describes the actions that would drop unsaved edits and decides, per action, whether they may go
 * ahead. Check is the single entry point. It maps the action to the buffers it would replace
 * through BuffersOf, then either asks the person through AskAboutBuffers or, for a script, records
 * the edited ones in EditsPass::unattended. After the script's action has run, Report compares
 * that list with what is still marked edited and logs the replaced ones. m_asking stays raised for
 * the whole of Check, so Asking can hold a script back while a question is open.
 */
#include "operations/ui/UnsavedEdits.h"

#include "buffer/BufferTypes.h"
#include "catalogue/DeviceClass.h"
#include "catalogue/DeviceClassTable.h"
#include "catalogue/DeviceSelection.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/ScriptEditor.h"
#include "platform/MessageBox.h"

#include <QScopeGuard>

#include <algorithm>
#include <optional>

// Each factory sets only the fields its kind reads; the rest keep the defaults declared in the
// struct.
EditsAction EditsAction::Load(EditsRequester by, std::string path)
{
    EditsAction action;
    action.kind = Kind::Load;
    action.by = by;
    action.path = std::move(path);
    return action;
}

EditsAction EditsAction::Read(EditsRequester by, std::vector<int> buffers)
{
    EditsAction action;
    action.kind = Kind::Read;
    action.by = by;
    action.buffers = std::move(buffers);
    return action;
}

EditsAction EditsAction::DeviceChange(EditsRequester by, int classIndex, const CurrentDeviceSnapshot* before)
{
    EditsAction action;
    action.kind = Kind::DeviceChange;
    action.by = by;
    action.classIndex = classIndex;
    action.before = before;
    return action;
}

// No requester is taken: `by` stays Person, and Check's ScriptTab case asks the script editor
// without looking at it.
EditsAction EditsAction::ScriptTab()
{
    EditsAction action;
    action.kind = Kind::ScriptTab;
    return action;
}

EditsAction EditsAction::Exit(EditsRequester by)
{
    EditsAction action;
    action.kind = Kind::Exit;
    action.by = by;
    return action;
}

CUnsavedEditsGuard::CUnsavedEditsGuard(CBufferCommands& buffers, CScriptEditor& script, LogFn log)
    : m_buffers(buffers)
    , m_script(script)
    , m_log(std::move(log))
{
}

// The four fixed buffers have names; any other index is named by its number, so index 7 gives
// "buffer 7".
std::string CUnsavedEditsGuard::BufferName(int index)
{
    switch (index) {
    case buffer::kMainBuffer:
        return "code buffer";
    case buffer::kDataBuffer:
        return "data buffer";
    case buffer::kConfigBuffer:
        return "configuration buffer";
    case buffer::kConfigWord:
        return "configuration word";
    default:
        return "buffer " + std::to_string(index);
    }
}

bool CUnsavedEditsGuard::AnythingUnsaved() const
{
    return !m_buffers.EditedBuffers().empty() || m_script.IsEdited();
}

// The result follows the order of EditedBuffers, not of `buffers`, and holds only indexes found in
// both; an empty `buffers` gives an empty result.
std::vector<int> CUnsavedEditsGuard::EditedAmong(const std::vector<int>& buffers) const
{
    std::vector<int> edited;
    for (int index : m_buffers.EditedBuffers())
        if (std::find(buffers.begin(), buffers.end(), index) != buffers.end())
            edited.push_back(index);
    return edited;
}

bool CUnsavedEditsGuard::AskAboutBuffers(const std::vector<int>& buffers)
{
    const std::vector<int> edited = EditedAmong(buffers);
    // Nothing edited among them: no question is shown, and the action goes on.
    if (edited.empty())
        return true;
    // No drops the edits and goes on; any answer other than Yes or No stops. Yes goes on only when
    // SaveEditsAs returns true.
    const int answer = MessageBox(kEditsQuestion, platform::kAppTitle, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO)
        return true;
    if (answer != IDYES)
        return false;
    return m_buffers.SaveEditsAs(edited);
}

bool CUnsavedEditsGuard::AskAboutEverything()
{
    // Buffers are asked about first; a stop there skips the script tab's question, because &&
    // short-circuits.
    return AskAboutBuffers(m_buffers.EditedBuffers()) && m_script.AskSaveEdits();
}

std::vector<int> CUnsavedEditsGuard::BuffersOf(const EditsAction& action) const
{
    switch (action.kind) {
    case EditsAction::Kind::Load:
        return m_buffers.BuffersALoadReplaces();
    case EditsAction::Kind::Read:
        return action.buffers;
    case EditsAction::Kind::DeviceChange: {
        // The current device is the one the edits belong to (see Check); a setup of its own class
        // without a choice sets it up again.
        if (action.classIndex < 0 || action.classIndex >= static_cast<int>(g_DeviceClassTable.size()))
            return {};
        // An out-of-range class index blanks nothing and so asks nothing. For the current class,
        // g_CurrentDevice takes the place of the table entry.
        const CDeviceClass& device = action.classIndex == g_nCurrentClass
            ? g_CurrentDevice
            : g_DeviceClassTable[static_cast<std::size_t>(action.classIndex)];
        return m_buffers.BuffersADeviceChangeBlanks(action.classIndex, device, g_CurrentDevice);
    }
    case EditsAction::Kind::ScriptTab:
        return {};
    case EditsAction::Kind::Exit:
        return m_buffers.EditedBuffers();
    }
    // Reached only for a Kind value outside the enumerators.
    return {};
}

EditsPass CUnsavedEditsGuard::Check(const EditsAction& action)
{
    // A counter rather than a flag, so a Check entered while another is open keeps Asking true
    // until the outer one ends; the scope guard lowers it on every return.
    ++m_asking;
    const auto asked = qScopeGuard([this] { --m_asking; });
    EditsPass pass;
    const bool person = action.by == EditsRequester::Person;
    switch (action.kind) {
    case EditsAction::Kind::ScriptTab:
        pass.goOn = m_script.AskSaveEdits();
        return pass;
    case EditsAction::Kind::Exit:
        // A script's exit with nothing unsaved ends the program as asked: unattended scripts
        // still end it. Anything unsaved is asked about as File > Exit asks.
        if (!person && !AnythingUnsaved())
            return pass;
        pass.goOn = AskAboutEverything();
        // Only a script's stopped exit is logged; a person's stop is not.
        if (!pass.goOn && !person)
            m_log(std::string(kExitCancelledLine) + "\r\n", kWarningColour);
        return pass;
    case EditsAction::Kind::Load:
        // A load that will be refused says why itself, and changes nothing.
        if (person && m_buffers.LoadRefusedBeforehand(action.path))
            return pass;
        break;
    case EditsAction::Kind::Read:
        break;
    case EditsAction::Kind::DeviceChange: {
        // The choice may have made its device current already: while the question and Save As
        // run, the devices the edits belong to are current again.
        std::optional<CurrentDeviceSnapshot> chosen;
        std::optional<CDeviceClass> device;
        if (action.before) {
            // `chosen` is emplaced before `before` is restored, so it holds the devices the choice
            // had made current; `device` keeps a copy of the chosen device for the comparison.
            chosen.emplace();
            device = g_CurrentDevice;
            action.before->Restore();
        }
        // With `device` set, the blanked buffers are those lost going from the restored device to
        // the chosen one; without it, BuffersOf compares the class with the current device.
        const std::vector<int> blanked = device
            ? m_buffers.BuffersADeviceChangeBlanks(action.classIndex, *device, g_CurrentDevice)
            : BuffersOf(action);
        if (person)
            pass.goOn = AskAboutBuffers(blanked);
        else
            pass.unattended = EditedAmong(blanked);
        // Not going ahead leaves the devices before the choice current.
        if (chosen && pass.goOn)
            chosen->Restore();
        return pass;
    }
    }
    // Only Load and Read reach here, after their cases break.
    const std::vector<int> buffers = BuffersOf(action);
    if (person)
        pass.goOn = AskAboutBuffers(buffers);
    else
        pass.unattended = EditedAmong(buffers);
    return pass;
}

void CUnsavedEditsGuard::Report(const EditsPass& pass)
{
    std::string names;
    // Only buffers cleared of their edited mark since Check are named. For unattended {code, data}
    // with only data cleared, the line ends " (data buffer).".
    for (int index : pass.unattended) {
        if (m_buffers.IsEdited(index))
            continue; // still there: not replaced
        if (!names.empty())
            names += ", ";
        names += BufferName(index);
    }
    if (!names.empty())
        m_log(std::string(kEditsReplacedLine) + " (" + names + ").\r\n", kWarningColour);
}
