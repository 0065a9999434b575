// The view's file commands: Open, Combine, Save and Save As, the loads they start (with a JAM or
// STAPL source's compile), the open-file message, the recent file and dropped files.

#include "operations/ui/BufferCommands.h"

#include "buffer/FileCombiner.h"
#include "buffer/FileFormat.h"
#include "buffer/OpenedFileEntry.h"
#include "buffer/ui/FileOptionsDlg.h"
#include "buffer/ui/HexEditBase.h"
#include "catalogue/DeviceClass.h"
#include "catalogue/DeviceSelection.h"
#include "link/LinkLease.h"
#include "operations/BufferDeviceParams.h"
#include "operations/OperationState.h"
#include "operations/script/ScriptLine.h"
#include "operations/ui/BufferCommandsInternal.h"
#include "operations/ui/TonrigView.h"
#include "operations/ui/UnsavedEdits.h"
#include "operations/ui/View2Header.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/TextFormat.h"
#include "shell/ProgramInfo.h"
#include "shell/RecentFileList.h"
#include "shell/RegistryKey.h"
#include "shell/ui/AppFrame.h"
#include "shell/ui/ProgressDlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace {

using buffercommands::LanguageText;
using buffercommands::ToQtFilters;

constexpr const char* kAllFiles = "All Files (*)";
// The main window's title while a buffer holds a file: this, then the file's path.
constexpr const char* kTitlePrefix = "Zelvo USB Programmer - ";

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsHexName(const std::string& path)
{
    return EndsWith(Upper(path), ".HEX");
}

bool IsJamOrStapl(const std::string& path)
{
    const std::string upper = Upper(path);
    return EndsWith(upper, ".JAM") || EndsWith(upper, ".STAPL");
}

std::string ReadSetting(const char* name, const std::string& fallback)
{
    CRegistryKey key(HKEY_CURRENT_USER);
    std::string value;
    if (key.Open(HKEY_CURRENT_USER, kSettingsKey) && key.ReadString(name, value))
        return value;
    return fallback;
}

void WriteSetting(const char* name, const std::string& value)
{
    CRegistryKey key(HKEY_CURRENT_USER);
    if (!key.Open(HKEY_CURRENT_USER, kSettingsKey)) {
        key.Create(HKEY_CURRENT_USER, kSettingsKey);
        key.Open(HKEY_CURRENT_USER, kSettingsKey);
    }
    key.WriteString(name, value);
}

// The file the next start opens with the last session: the one last loaded with success.
void RememberLoadedFile(const std::string& path)
{
    WriteSetting("LastOpenedFileName", QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString());
}

// The local files of a drop, in order.
std::vector<std::string> DroppedPaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

// The first "*.ext" of a filter, for a name typed without an extension.
std::string FilterExtension(const std::string& filter)
{
    const std::size_t star = filter.find("*.");
    if (star == std::string::npos)
        return {};
    std::size_t end = star + 2;
    while (end < filter.size() && std::isalnum(static_cast<unsigned char>(filter[end])))
        ++end;
    return filter.substr(star + 1, end - star - 1);
}

constexpr auto kCompileTimeout = std::chrono::seconds(60);
constexpr int kCompilerOutputLines = 10;

// Where the compiler writes the byte-code file. The program folder may be read-only; the user's
// data folder is not.
std::string CompileOutput()
{
    return GetAppDataFolder() + "/tmp.jbc";
}

// The last lines of a compiler's output.
std::string LastLines(const std::string& output, int lines)
{
    std::string text = output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::size_t at = text.size();
    for (int n = 0; n < lines && at != std::string::npos && at > 0; ++n)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos || at == 0 ? text : text.substr(at + 1);
}

} // namespace

bool CBufferCommands::SaveEditsAs(const std::vector<int>& edited)
{
    const int current = m_nBufferIndex;
    const bool wordEdited = std::find(edited.begin(), edited.end(), buffer::kConfigWord) != edited.end();
    bool saved = true;
    for (int index : edited) {
        if (!m_model.IsModified(index))
            continue; // the file saved before holds it (a PIC's combined image)
        // The configuration word is saved in the main buffer's file.
        const int target = index == buffer::kConfigWord ? buffer::kMainBuffer : index;
        if (target != m_nBufferIndex)
            ShowBuffer(target);
        if (!SaveAs()) {
            saved = false;
            break;
        }
        // Only a combined HEX image holds the word: saved in another format it is still edited,
        // and nothing may replace it.
        if (target == buffer::kMainBuffer && wordEdited && m_model.IsModified(buffer::kConfigWord)) {
            m_view.Log(std::string(kConfigWordNotSavedLine) + "\r\n", CTonrigView::kLogError);
            saved = false;
            break;
        }
    }
    if (m_nBufferIndex != current)
        ShowBuffer(current);
    UpdateModifiedTitle();
    return saved;
}

bool CBufferCommands::LoadRefusedBeforehand(const std::string& path) const
{
    if (m_bLoading || g_LinkLease.IsHeld() || !IsOperationIdle())
        return true;
    if (path.empty())
        return false;
    const QFileInfo file(QString::fromStdString(path));
    return !file.isFile() || !file.isReadable();
}

std::string CBufferCommands::FileOffsetText() const
{
    if (g_pView2Header)
        return g_pView2Header->FileOffsetText();
    return m_strFileOffset.empty() ? std::string("0") : m_strFileOffset;
}

void CBufferCommands::SetFileOffsetText(const std::string& text)
{
    m_strFileOffset = text;
    // The header's field takes 1 to 8 hex digits; "-10" goes there as FFFFFFF0.
    if (g_pView2Header)
        g_pView2Header->SetFileOffsetText(
            platform::Format("%X", static_cast<unsigned>(buffer::ParseFileOffset(text.empty() ? "0" : text))));
}

void CBufferCommands::ShowBoxes(const std::vector<buffer::BoxMessage>& boxes)
{
    for (const buffer::BoxMessage& box : boxes) {
        const std::string text = LanguageText(box.languageText, box.text);
        std::string caption = LanguageText(box.captionText, box.caption);
        if (caption.empty())
            caption = platform::kAppTitle;
        MessageBox(text, caption, box.type);
    }
}

bool CBufferCommands::LoadFile(const std::string& path, const std::string& pattern, bool askPerson)
{
    if (m_bLoading)
        return false;
    // A load replaces the buffers, which a worker holding the link may be filling.
    if (!m_view.CheckLinkFree("Open"))
        return false;
    if (!IsOperationIdle()) {
        m_view.Log(platform::Format("\"%s\" was not loaded: an operation is running.\r\n", path.c_str()),
            CTonrigView::kLogError);
        return false;
    }
    if (IsJamOrStapl(path) && ReadSetting(kCompilerValue, "").empty()) {
        m_view.Log(platform::Format("No JAM/STAPL compiler is configured: \"%s\" was not loaded.\r\n", path.c_str()),
            CTonrigView::kLogError);
        return false;
    }
    // The load goes ahead: a compile still running would name its output over it.
    EndCompile();

    m_bLoading = true;
    buffer::LoadRequest request;
    request.device = CurrentBufferDeviceParams();
    request.bufferIndex = m_nBufferIndex;
    request.fileOffsetText = FileOffsetText();
    CProgressDlg& progress = m_view.ProgressDlg();
    bool progressShown = false;
    request.progress = [&](std::uint64_t done, std::uint64_t total) {
        // Positions in KiB keep a file of up to 512 MiB inside the bar's 32-bit range.
        if (!progressShown) {
            progress.SetText(LanguageText(buffer::kTextReading, "Reading..."));
            progress.SetRange(0, static_cast<std::uint32_t>(total >> 10));
            progress.SetPos(1);
            progress.Show(true);
            progressShown = true;
        }
        progress.SetPos(static_cast<std::uint32_t>(done >> 10));
    };

    // The hex view points into the buffers, which the load may replace.
    if (m_hexView)
        m_hexView->SetData(nullptr, 0);
    buffer::LoadResult result = buffer::LoadFile(m_model, path, pattern, request);
    if (progressShown)
        progress.Show(false);
    if (result.needsConfirmation) {
        // Nothing has changed yet: the buffers stay on show while the question is open.
        AttachHexView();
        ShowBoxes(result.boxes);
        bool keep = askPerson && MessageBox(result.question, platform::kAppTitle, MB_YESNO | MB_ICONWARNING) == IDYES;
        // The box ran an event loop: the buffers may have been taken meanwhile.
        keep = keep && IsOperationIdle();
        if (m_hexView)
            m_hexView->SetData(nullptr, 0);
        result = keep ? buffer::KeepReadData(m_model, result) : buffer::DeclineReadData(result);
    }
    m_bLoading = false;
    return ApplyLoadResult(result);
}

bool CBufferCommands::ApplyLoadResult(const buffer::LoadResult& result)
{
    AttachHexView();
    ShowBoxes(result.boxes);
    if (!result.notRegular.empty())
        m_view.Log(FileOpenErrorText(result.path, result.notRegular) + "\r\n", CTonrigView::kLogError);
    std::vector<std::string> log = result.log;
    if (result.readOk && result.compileSource && !log.empty())
        log.pop_back(); // the compiler's line takes the place of the path's
    for (const std::string& line : log)
        m_view.Log(line + "\r\n", result.readOk ? CTonrigView::kLogText : CTonrigView::kLogError);
    if (!result.offsetText.empty())
        SetFileOffsetText(result.offsetText);
    if (IMainWindow* frame = TheMainWindow(); !result.title.empty() && frame)
        frame->Window()->setWindowTitle(QString::fromStdString(result.title));
    // The title names the file while a buffer it filled is shown (a data file too).
    if (result.readOk && !result.path.empty()) {
        const std::string title = result.title.empty() ? std::string(kTitlePrefix) + result.path : result.title;
        std::vector<int> filled = BuffersALoadReplaces();
        if (filled.empty())
            filled.push_back(m_nBufferIndex);
        SetTitleOf(filled, title);
    } else {
        UpdateModifiedTitle();
    }
    if (result.addToRecent && !result.path.empty())
        if (IApplication* app = TheApplication())
            app->AddToRecentFileList(result.path);
    if (result.configWordChanged) {
        StoreConfigWord(m_model, g_CurrentDevice);
        m_view.RefillConfigGrid();
    }
    if (result.readOk && !result.path.empty()) {
        m_strSavePath = result.path;
        m_nSavePathBuffer = m_nBufferIndex;
        m_bSavePathHolds = true;
    }
    if (result.showChecksum)
        ShowBufferTab(1);
    else if (result.readOk)
        WriteChecksumPane();
    if (result.readOk && result.compileSource)
        return CompileSource(result.path);
    if (result.readOk && !result.path.empty())
        RememberLoadedFile(result.path);
    return result.readOk;
}


void CBufferCommands::EndCompile()
{
    if (!m_compile)
        return;
    m_compile->Kill();
    m_compile.reset();
    // Whatever it had written so far must never be played.
    QFile::remove(QString::fromStdString(CompileOutput()));
    auto waiting = std::move(m_whenCompiled);
    m_whenCompiled.clear();
    for (auto& done : waiting)
        done(false);
}

void CBufferCommands::WhenCompiled(std::function<void(bool)> done)
{
    if (!m_compile) {
        done(true);
        return;
    }
    m_whenCompiled.push_back(std::move(done));
}

bool CBufferCommands::CompileSource(const std::string& path)
{
    // The compiler runs in another folder, and a name it is given may not start with '-'.
    const std::string source = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    std::string program = ReadSetting(kCompilerValue, "");
    if (program.find('/') == std::string::npos) {
        const std::string found = platform::FindProgram(program);
        if (!found.empty())
            program = found;
    }
    const std::string folder = GetAppDataFolder();
    const std::string output = CompileOutput();
    // Until the compiler has written it, nothing is named: a stale output must never run.
    m_model.m_strLoadedFileName.clear();
    QFile::remove(QString::fromStdString(output));
    if (QFileInfo::exists(QString::fromStdString(output)) || !QFileInfo(QString::fromStdString(folder)).isWritable()) {
        MessageBox("Couldn't create the file!\n" + output, platform::kAppTitle, MB_OK | MB_ICONERROR);
        return false;
    }
    m_view.Log(platform::Format(" %s %s.\r\n", source.c_str(), output.c_str()));
    m_compile = platform::AsyncProcess::Start(program, { source, output }, folder, kCompileTimeout,
        [this, path, program, output](const platform::ProcessResult& run) {
            m_compile.reset();
            std::string error;
            if (!run.started)
                error = platform::Format("The compiler \"%s\" could not be started.", program.c_str());
            else if (!run.finished)
                error = "The compiler did not finish within 60 seconds and was stopped.";
            else if (run.exitCode != 0)
                error = platform::Format("The compiler ended with code %d:\r\n%s", run.exitCode,
                    LastLines(run.output, kCompilerOutputLines).c_str());
            else if (QFileInfo(QString::fromStdString(output)).size() <= 0)
                error = "The compiler wrote no output.";
            if (error.empty()) {
                m_model.m_strLoadedFileName = output;
                RememberLoadedFile(path);
            } else {
                // A failed compile may have written part of a file; none is left to be played.
                QFile::remove(QString::fromStdString(output));
                m_view.Log(error + "\r\n", CTonrigView::kLogError);
            }
            auto waiting = std::move(m_whenCompiled);
            m_whenCompiled.clear();
            for (auto& done : waiting)
                done(error.empty());
        });
    return true;
}

LRESULT CBufferCommands::OpenFileByName(const std::string& path)
{
    if (!path.empty() && !m_view.EditsGuard().Check(EditsAction::Load(EditsRequester::Person, path)).goOn)
        return 0;
    m_view.m_strFileName = path;
    if (!path.empty())
        LoadFile(path, buffer::GetFormatPattern(path));
    return 0;
}

void CBufferCommands::OnRecentFile()
{
    IApplication* app = TheApplication();
    CRecentFileList* list = app ? app->RecentFileList() : nullptr;
    const std::string name = list && list->GetCount() > 0 ? (*list)[0] : std::string();
    if (!name.empty() && !m_view.EditsGuard().Check(EditsAction::Load(EditsRequester::Person, name)).goOn)
        return;
    m_view.m_strFileName = name;
    if (!name.empty())
        LoadFile(name, buffer::GetFormatPattern(name));
    m_view.m_strPreviousFileName = name;
    if (m_view.m_dwForgetLoadedFileName == 1)
        m_view.m_strFileName.clear();
}

int CBufferCommands::OpenDroppedFiles(const QMimeData* data)
{
    return OpenDroppedFiles(DroppedPaths(data));
}

int CBufferCommands::OpenDroppedFiles(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return 0;
    if (!m_view.EditsGuard().Check(EditsAction::Load(EditsRequester::Person)).goOn)
        return 1;
    for (const std::string& path : paths)
        LoadFile(path, buffer::GetFormatPattern(path));
    return 1;
}

std::string CBufferCommands::OpenFilters(const std::string& lastType)
{
    const std::string type = lastType.empty() ? "*" : lastType;
    return type + " Files (*." + type
        + ");;Binary Files (*.bin);;Hex Files (*.hex);;ROM Files (*.rom);;"
          "Xilinx CPLD STAPL Files (*.stapl);;Altera CPLD JAM Files (*.jam);;Altera CPLD JBC Files (*.jbc);;"
          "Motorola S Files (*.s *.mot);;JEDEC Files (*.jed);;EMC Files (*.cds);;"
        + kAllFiles;
}

void CBufferCommands::PrepareOpenDialog(QFileDialog& dialog, const std::string& filters, const std::string& lastPath)
{
    dialog.setWindowTitle("Open");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Files come as "IMAGE.BIN" as often as "image.bin": the filters match either case, which
    // only Qt's own dialog can be told to do.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(ToQtFilters(filters).split(";;"));
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!lastPath.empty())
        dialog.selectFile(QString::fromStdString(lastPath));
}

std::string CBufferCommands::SaveFilters()
{
    return std::string(
               "Binary Files (*.bin);;Hex Files (*.hex);;Motorola S Files (*.s *.mot *.srec *.s19 *.s28 *.s37);;")
        + kAllFiles;
}

void CBufferCommands::OnFileOpen()
{
    if (ScriptTabActive()) {
        m_view.OnOpenScript();
        return;
    }
    if (!BufferFree("Open") || !m_view.EditsGuard().Check(EditsAction::Load(EditsRequester::Person)).goOn)
        return;
    const std::string lastType = ReadSetting("LastOpenedFileType", "bin");
    const std::string lastName = ReadSetting("LastOpenedFileName", "");
    const FileChoice choice = m_chooseOpen(OpenFilters(lastType), lastName);
    if (choice.path.empty())
        return;

    CFileOptionsDlg options(choice.path, &m_view);
    if (!m_runOptions(options))
        return;
    // The dialogs ran an event loop: a worker may have taken the link meanwhile.
    if (!BufferFree("Open"))
        return;

    SetFileOffsetText(options.m_strOffset);
    buffer::COpenedFileEntry entry;
    entry.FileName = choice.path;
    entry.Format = options.m_strFormat;
    entry.Fill = options.m_strFill;
    entry.OpenMode = options.m_nOpenMode;
    entry.Offset = options.m_strOffset;
    buffer::RememberOpenedFile(entry);

    std::string pattern = options.m_strFormat;
    if (pattern.empty())
        pattern = IsHexName(choice.path) ? "Hex Files (*.hex)" : "Binary Files (*.bin)";
    WriteSetting("LastOpenedFileType", QFileInfo(QString::fromStdString(choice.path)).suffix().toStdString());

    m_view.m_strFileName = choice.path;
    LoadFile(choice.path, pattern);
}

void CBufferCommands::OnCombineFiles()
{
    if (g_nCurrentClass != kNoDeviceClass) {
        MessageBox("Device been selected. \r\nTo use this function, please restart software and do not select device.",
            platform::kAppTitle, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!BufferFree("Combine"))
        return;
    const FileChoice choice = m_chooseOpen("Binary Files (*.bin)", ReadSetting("LastOpenedFileName", ""));
    if (choice.path.empty())
        return;
    CFileOptionsDlg options(choice.path, &m_view);
    if (!m_runOptions(options))
        return;
    SetFileOffsetText(options.m_strOffset);
    // The dialogs ran an event loop: a worker may have taken the link meanwhile.
    if (!BufferFree("Combine"))
        return;

    std::vector<std::uint8_t>& code = m_model.Buffer(buffer::kMainBuffer);
    if (m_hexView)
        m_hexView->SetData(nullptr, 0);
    const buffer::CombineResult result = buffer::CombineFile(
        code, choice.path, buffer::ParseFileOffset(options.m_strOffset), CurrentBufferDeviceParams().Limit());
    AttachHexView();
    ShowBoxes(result.boxes);
    if (!result.notRegular.empty())
        m_view.Log(FileOpenErrorText(choice.path, result.notRegular) + "\r\n", CTonrigView::kLogError);
    if (!result.combined)
        return;
    m_bSavePathHolds = false;
    m_view.m_nBufferPos = 0;
    ShowBufferTab(1);
    if (m_hexView)
        m_hexView->ScrollToOffset(0);
    m_titleOf[buffer::kMainBuffer] = kTitlePrefix + choice.path;
    // No file holds the combined buffer.
    MarkEdited(buffer::kMainBuffer);
}

bool CBufferCommands::SaveGoesToPath() const
{
    return !m_strSavePath.empty() && m_bSavePathHolds && m_nSavePathBuffer == m_nBufferIndex;
}

void CBufferCommands::OnFileSave()
{
    // Only over the file the buffer came from (or was last saved to): anything else is a new
    // file, whose name the user gives.
    if (!SaveGoesToPath()) {
        OnFileSaveAs();
        return;
    }
    SaveTo(m_strSavePath, {});
}

std::string CBufferCommands::SaveAsPattern(std::string& path, const std::string& filter)
{
    // A name whose extension names a format is saved in that format, whatever type is chosen.
    if (buffer::SaveFormatOfExtension(path))
        return {};
    if (filter.empty() || filter == kAllFiles)
        return {};
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty())
        path += FilterExtension(filter);
    return filter;
}

void CBufferCommands::OnFileSaveAs()
{
    SaveAs();
}

bool CBufferCommands::SaveAs()
{
    const FileChoice choice = m_chooseSave(SaveFilters(), m_strSavePath);
    if (choice.path.empty())
        return false;
    std::string path = choice.path;
    const std::string pattern = SaveAsPattern(path, choice.filter);
    return SaveTo(path, pattern);
}

bool CBufferCommands::SaveTo(const std::string& path, const std::string& pattern)
{
    if (!m_view.CheckLinkFree("Save"))
        return false;
    if (!IsOperationIdle()) {
        m_view.Log("The buffer was not saved: an operation is running.\r\n", CTonrigView::kLogError);
        return false;
    }
    const buffer::CBufferDeviceParams device = CurrentBufferDeviceParams();
    LoadConfigWord(m_model, g_CurrentDevice);
    buffer::SaveOptions options;
    options.pattern = pattern;
    buffer::SaveResult result = buffer::SaveBuffer(m_model, m_nBufferIndex, path, device, options);
    if (result.needsConfirmation) {
        const auto held = m_view.HoldScriptLines();
        const int answer = MessageBox(buffer::kIncompleteQuestion,
            LanguageText(buffer::kTextSaveCaption, platform::kAppTitle), MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES)
            return false;
        options.confirmedIncomplete = true;
        result = buffer::SaveBuffer(m_model, m_nBufferIndex, path, device, options);
    }
    ShowBoxes(result.boxes);
    for (const std::string& line : result.log)
        m_view.Log(line + "\r\n", result.saved ? CTonrigView::kLogText : CTonrigView::kLogError);
    if (result.saved) {
        m_strSavePath = path;
        m_nSavePathBuffer = m_nBufferIndex;
        m_bSavePathHolds = true;
        // The title names the file the buffers it holds are in now (the one Save As chose); any
        // other keeps its title and its mark.
        SetTitleOf(result.held, kTitlePrefix + path);
    } else {
        UpdateModifiedTitle();
    }
    return result.saved;
}

bool CBufferCommands::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DroppedPaths(drag->mimeData()).empty())
            break;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::vector<std::string> paths = DroppedPaths(drop->mimeData());
        if (paths.empty())
            break;
        drop->acceptProposedAction();
        OpenDroppedFiles(paths);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
