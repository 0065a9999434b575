/*
 * Edits one script in a plain-text pane and shows it as one tab on a tab bar, with open, new,
 * save, save-as, close and run preparation. Open and OpenFile read the file through ReadFile, and
 * Take loads it into the pane. Save goes through SaveOverDisk, which checks the disk with
 * CompareWithDisk and then calls WriteTo. The state the methods share is whether the tab is open,
 * the file path, and the bytes, text and form last read or written. While the tab is open it is
 * taken to be the tab bar's last tab.
 */
#include "operations/ui/ScriptEditor.h"

#include "controls/ui/RichEditCtrlExtend.h"
#include "operations/script/ScriptFileText.h"
#include "operations/script/ScriptLine.h"
#include "platform/FileToRead.h"
#include "platform/MessageBox.h"
#include "platform/SafeSave.h"
#include "platform/TextFormat.h"
#include "shell/Language.h"
#include "shell/ProgramInfo.h"
#include "shell/RegistryKey.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTabBar>
#include <QTextDocument>

namespace {

// The language table's text for `number`, or `fallback` when the table gives an empty string.
std::string Text(int number, const char* fallback)
{
    const std::string text = g_Language.GetText(number);
    return text.empty() ? fallback : text;
}

} // namespace

// The file choosers are kept as members, so Open and SaveAs reach the file dialogs only through
// them; each filters by kFilter and opens at the given path.
CScriptEditor::CScriptEditor(QWidget* owner, QTabBar* tabs, CRichEditCtrlExtend* pane)
    : QObject(owner)
    , m_owner(owner)
    , m_tabs(tabs)
    , m_pane(pane)
{
    // Scripts are plain text; a paste brings no formatting.
    m_pane->setAcceptRichText(false);
    // The tab's " *" follows the document's modified flag.
    connect(m_pane->document(), &QTextDocument::modificationChanged, this, [this] { UpdateTabText(); });
    m_chooseOpen = [this](const std::string& caption, const std::string& lastPath) {
        return QFileDialog::getOpenFileName(
            m_owner, QString::fromStdString(caption), QString::fromStdString(lastPath), QString::fromLatin1(kFilter))
            .toStdString();
    };
    m_chooseSave = [this](const std::string& caption, const std::string& lastPath) {
        return QFileDialog::getSaveFileName(
            m_owner, QString::fromStdString(caption), QString::fromStdString(lastPath), QString::fromLatin1(kFilter))
            .toStdString();
    };
}

bool CScriptEditor::IsOpen() const
{
    return m_bOpen;
}

bool CScriptEditor::IsEdited() const
{
    // A closed tab is never edited, whatever the pane's modified flag says.
    return m_bOpen && m_pane->document()->isModified();
}

int CScriptEditor::TabIndex() const
{
    // The script's tab is the last one: with three tabs this gives 2. It gives -1 while the script
    // is closed or there is no tab bar.
    if (!m_bOpen || !m_tabs)
        return -1;
    return m_tabs->count() - 1;
}

std::string CScriptEditor::DisplayName() const
{
    // Only the file name is shown, so "C:/s/a.zvs" gives "a.zvs"; a script with no file is
    // "untitled".
    return m_strFile.empty() ? std::string("untitled")
                             : QFileInfo(QString::fromStdString(m_strFile)).fileName().toStdString();
}

std::string CScriptEditor::TabText() const
{
    return kTabPrefix + DisplayName() + (IsEdited() ? " *" : "");
}

void CScriptEditor::UpdateTabText()
{
    if (m_bOpen && m_tabs)
        m_tabs->setTabText(TabIndex(), QString::fromStdString(TabText()));
}

// The first call adds the tab and sets m_bOpen; later calls only refresh its text. Without a tab
// bar nothing happens and the script stays closed.
void CScriptEditor::ShowTab()
{
    if (!m_tabs)
        return;
    if (!m_bOpen) {
        m_bOpen = true;
        m_tabs->addTab(QString::fromStdString(TabText()));
        emit tabsChanged();
    } else {
        UpdateTabText();
    }
}

void CScriptEditor::Select()
{
    if (m_bOpen && m_tabs)
        m_tabs->setCurrentIndex(TabIndex());
}

// The settings key is created when it is missing. If it still cannot be opened, the path is not
// remembered and no error is given.
void CScriptEditor::RememberFile(const std::string& path)
{
    CRegistryKey key(HKEY_CURRENT_USER);
    if (!key.Open(HKEY_CURRENT_USER, kSettingsKey)) {
        key.Create(HKEY_CURRENT_USER, kSettingsKey);
        if (!key.Open(HKEY_CURRENT_USER, kSettingsKey))
            return;
    }
    key.WriteString(kLastScriptValue, path);
}

// Empty when the key or the value is missing; the chooser then gets an empty start path.
static std::string LastScript()
{
    CRegistryKey key(HKEY_CURRENT_USER);
    std::string value;
    if (key.Open(HKEY_CURRENT_USER, kSettingsKey))
        key.ReadString(CScriptEditor::kLastScriptValue, value);
    return value;
}

// The modified flag is cleared, so a new script shows no " *" and asks nothing on close until it
// is typed in.
bool CScriptEditor::New()
{
    m_strFile.clear();
    m_pane->clear();
    m_pane->document()->setModified(false);
    ShowTab();
    Select();
    return true;
}

bool CScriptEditor::Open()
{
    const std::string path = m_chooseOpen(Text(188, "Open Script"), LastScript());
    // An empty path means the chooser was cancelled.
    if (path.empty())
        return false;
    return OpenFile(path);
}

bool CScriptEditor::OpenFile(const std::string& path)
{
    std::string bytes;
    // When the path exists but is not a regular file, the reason goes to the error line as well,
    // before the message box.
    if (std::string notRegular; !ReadFile(path, bytes, &notRegular)) {
        if (!notRegular.empty() && m_errorLine)
            m_errorLine(FileOpenErrorText(path, notRegular));
        MessageBox(FileOpenErrorText(path));
        return false;
    }
    Take(path, std::move(bytes));
    Select();
    return true;
}

// On failure `bytes` is left as it was; a read error after a successful open is also a failure.
bool CScriptEditor::ReadFile(const std::string& path, std::string& bytes, std::string* notRegular)
{
    QFile file;
    const platform::FileToRead opened = platform::OpenFileToRead(file, path);
    if (!opened) {
        if (notRegular && opened.notRegular)
            *notRegular = opened.why;
        return false;
    }
    const QByteArray read = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    bytes.assign(read.constData(), static_cast<std::size_t>(read.size()));
    return true;
}

void CScriptEditor::Take(const std::string& path, std::string bytes)
{
    // Its encoding, line ends and byte-order mark are kept for its saves.
    const QString text = ScriptTextFromFile(bytes, m_form);
    // The path, text and byte record change together, so a later save compares against exactly
    // what was loaded.
    m_strFile = path;
    m_pane->setPlainText(text);
    m_pane->document()->setModified(false);
    m_fileBytes = std::move(bytes);
    // Taken back from the pane rather than from the decoded text, so that WriteTo compares
    // PaneText with PaneText.
    m_fileText = PaneText();
    RememberFile(path);
    ShowTab();
}

// Gone when the file cannot be read. Otherwise the disk's bytes, left in `bytes`, are compared
// with those last read or written.
CScriptEditor::DiskFile CScriptEditor::CompareWithDisk(std::string& bytes) const
{
    if (!ReadFile(m_strFile, bytes))
        return DiskFile::Gone;
    return bytes == m_fileBytes ? DiskFile::AsKnown : DiskFile::Changed;
}

QString CScriptEditor::PaneText() const
{
    // The raw text: the plain text would turn a no-break space into a space. Its paragraph and
    // line separators are the line ends, as the plain text has them.
    QString text = m_pane->document()->toRawText();
    for (QChar& c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0: // the start and end of a frame
        case 0xFDD1:
            c = u'\n';
            break;
        default:
            break;
        }
    }
    return text;
}

bool CScriptEditor::WriteTo(const std::string& path)
{
    // An untitled script is new: UTF-8 with LF line ends. A script whose text is the one its file
    // gave is saved as the very bytes it was read from, which a form alone cannot always give.
    const QString text = PaneText();
    // Unchanged text is written as the recorded bytes even when Save As gives a new path: a UTF-16
    // file with CRLF line ends keeps both.
    const bool asRead = !m_strFile.empty() && text == m_fileText;
    ScriptFileForm form = m_strFile.empty() ? ScriptFileForm() : m_form;
    std::string bytes = asRead ? m_fileBytes : ScriptFileBytes(text, form);
    std::string why;
    if (!platform::SaveFileBytes(path, bytes, &why)) {
        MessageBox(platform::Format("The script could not be saved to %s.", path.c_str()) + "\r\n" + why,
            platform::kAppTitle, MB_OK | MB_ICONERROR);
        return false;
    }
    // The state changes only after a successful save; after a failure the old path, bytes and
    // modified flag stay.
    m_form = form;
    m_strFile = path;
    m_fileBytes = std::move(bytes);
    m_fileText = text;
    m_pane->document()->setModified(false);
    RememberFile(path);
    ShowTab();
    return true;
}

CScriptEditor::SaveOutcome CScriptEditor::SaveOverDisk()
{
    if (!m_bOpen)
        return SaveOutcome::Failed;
    // An untitled script has no disk copy to compare with, so it goes to Save As; a cancelled
    // chooser counts as Failed.
    if (m_strFile.empty())
        return SaveAs() ? SaveOutcome::Saved : SaveOutcome::Failed;
    // Text another program wrote since the tab read or last wrote the file is never lost unasked;
    // a file that is gone has none.
    std::string onDisk;
    if (CompareWithDisk(onDisk) == DiskFile::Changed
        && MessageBox(platform::Format(kChangedOnDiskQuestion, m_strFile.c_str()), platform::kAppTitle,
               MB_YESNO | MB_ICONWARNING)
            != IDYES)
        return SaveOutcome::Kept;
    return WriteTo(m_strFile) ? SaveOutcome::Saved : SaveOutcome::Failed;
}

bool CScriptEditor::Save()
{
    return SaveOverDisk() == SaveOutcome::Saved;
}

CScriptEditor::RunFile CScriptEditor::PrepareRun()
{
    if (!m_bOpen)
        return RunFile::None;
    // An edited or untitled tab is saved first, and the save's outcome decides the run: Kept means
    // the user declined to overwrite a changed file.
    if (IsEdited() || m_strFile.empty()) {
        switch (SaveOverDisk()) {
        case SaveOutcome::Saved:
            return RunFile::Saved;
        case SaveOutcome::Kept:
            return RunFile::Kept;
        case SaveOutcome::Failed:
            return RunFile::None;
        }
    }
    // An unedited tab writes nothing. Its file, changed on disk, is read again, so that what runs
    // is what the tab shows; one that is gone is named by the run.
    std::string onDisk;
    // Gone and AsKnown both run the tab as shown.
    if (CompareWithDisk(onDisk) != DiskFile::Changed)
        return RunFile::AsShown;
    Take(m_strFile, std::move(onDisk));
    return RunFile::Reloaded;
}

bool CScriptEditor::SaveAs()
{
    if (!m_bOpen)
        return false;
    // The chooser starts at the current file, or at the remembered last script for an untitled
    // one.
    std::string path = m_chooseSave(Text(190, "Save Script As"), m_strFile.empty() ? LastScript() : m_strFile);
    if (path.empty())
        return false;
    // ".zvs" is added only when there is no suffix: "run" becomes "run.zvs", and "run.txt" stays
    // as it is.
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty())
        path += ".zvs";
    return WriteTo(path);
}

// True when the tab is unedited, the answer is No, or the answer is Yes and the save succeeds;
// Cancel or a failed save gives false.
bool CScriptEditor::AskSaveEdits()
{
    if (!IsEdited())
        return true;
    const int answer = MessageBox(
        platform::Format(kSaveQuestion, DisplayName().c_str()), platform::kAppTitle, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES)
        return Save();
    return answer == IDNO;
}

bool CScriptEditor::Close()
{
    if (!m_bOpen)
        return false;
    // An edited tab asks to save its edits; an unedited one still asks for confirmation before
    // closing.
    const bool goOn = IsEdited()
        ? AskSaveEdits()
        : MessageBox(Text(184, "Close current ZelvoScrip?"), platform::kAppTitle, MB_YESNO | MB_ICONQUESTION) == IDYES;
    if (!goOn)
        return false;
    // The index is taken before m_bOpen is cleared, because TabIndex gives -1 once the script is
    // closed.
    const int index = TabIndex();
    m_bOpen = false;
    m_strFile.clear();
    m_pane->clear();
    m_pane->document()->setModified(false);
    if (m_tabs) {
        m_tabs->setCurrentIndex(0);
        m_tabs->removeTab(index);
    }
    emit tabsChanged();
    return true;
}
