/*
 * Runs the language selection dialog. FillList lists each file in the language folder by the name
 * written inside it, plus the built-in English. accept loads the chosen language through
 * CLanguageLoader, stores it as the choice and calls the language-applied hook. Add copies the
 * program's English file into a new language file with its name line replaced, and Edit opens the
 * selected file in the desktop's editor. Files are looked up by name again on each action, so they
 * match the folder as it is when the user acts.
 */
#include "shell/ui/LanguageDlg.h"

#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/SafeSave.h"
#include "platform/TextFormat.h"
#include "shell/LanguageLoader.h"
#include "shell/ProgramInfo.h"
#include "shell/ui/InputDlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

constexpr const char* kSuffix = ".dic.txt";

std::function<void()>& LanguageAppliedHook()
{
    // A function-local static, shared by every dialog: set by SetLanguageAppliedHook and called
    // after each successful choice.
    static std::function<void()> hook;
    return hook;
}

// A name that stays a file name inside the language folder.
bool IsValidLanguageName(const QString& name)
{
    // Names that are empty or start with '.' are refused, for example ".." or ".hidden".
    if (name.isEmpty() || name.startsWith('.'))
        return false;
    // Separators or control characters would place the file elsewhere or break its name.
    return std::none_of(name.begin(), name.end(),
        [](QChar c) { return c == '/' || c == '\\' || c.category() == QChar::Other_Control; });
}

} // namespace

CLanguageDlg::CLanguageDlg(QWidget* parent)
    : CShellDialog(IDD, "Language Selection", { 160, 150 }, parent)
{
    auto* title = Named(new QLabel(this), IDC_TITLE);
    m_list = Named(new QListWidget(this), IDC_LIST);
    auto* add = Named(new QPushButton(this), IDC_ADD);
    auto* edit = Named(new QPushButton(this), IDC_EDIT);
    auto* ok = Named(new QPushButton("OK", this), IDC_OK);
    auto* cancel = Named(new QPushButton(this), IDC_CANCEL);
    ok->setDefault(true);
    connect(add, &QPushButton::clicked, this, &CLanguageDlg::OnAdd);
    connect(edit, &QPushButton::clicked, this, &CLanguageDlg::OnEdit);
    connect(ok, &QPushButton::clicked, this, &CLanguageDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CLanguageDlg::reject);
    // A double click chooses the item just as OK does.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    auto* side = new QVBoxLayout;
    for (QPushButton* button : { add, edit, ok, cancel })
        side->addWidget(button);
    side->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(m_list, 1);
    body->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(body);
}

void CLanguageDlg::SetLanguageAppliedHook(std::function<void()> hook)
{
    LanguageAppliedHook() = std::move(hook);
}

void CLanguageDlg::LanguageApplied()
{
    // With no hook set, nothing happens.
    if (const std::function<void()>& hook = LanguageAppliedHook())
        hook();
}

bool CLanguageDlg::LoadLanguageFile(const std::string& path)
{
    return CLanguageLoader::LoadLanguageFile(path);
}
void CLanguageDlg::SaveLanguageSetting(const std::string& path)
{
    CLanguageLoader::SaveLanguageSetting(path);
}
std::string CLanguageDlg::GetLanguageName(const std::string& path)
{
    return CLanguageLoader::GetLanguageName(path);
}
int CLanguageDlg::IsUnicodeFile(const std::string& path)
{
    return CLanguageLoader::IsUnicodeFile(path);
}

void CLanguageDlg::OnInitDialog()
{
    FillList();
    // IDC_OK is not set here and keeps its fixed "OK".
    SetDlgItemLanguageText(IDC_TITLE, 44);
    SetDlgItemLanguageText(IDC_ADD, 45);
    SetDlgItemLanguageText(IDC_EDIT, 1);
    SetDlgItemLanguageText(IDC_CANCEL, 47);
}

std::vector<std::string> CLanguageDlg::LanguageFiles()
{
    const QDir dir(QString::fromStdString(CLanguageLoader::LanguageFolder()));
    std::vector<std::string> files;
    // A link to nothing is listed too, so that its box says why that language is missing;
    // FIFOs, sockets and devices are not.
    for (const QFileInfo& info : dir.entryInfoList({ QString("*") + kSuffix },
             QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        if (info.isFile() || (info.isSymLink() && !info.exists()))
            files.push_back(info.filePath().toStdString());
    return files;
}

std::string CLanguageDlg::FindLanguageFile(const std::string& name)
{
    // The first file in name order whose language name matches is returned, so of two files with
    // the same name line only the earlier one is ever found.
    for (const std::string& path : LanguageFiles())
        if (GetLanguageName(path) == name)
            return path;
    return {};
}

void CLanguageDlg::FillList()
{
    m_list->clear();
    QStringList names;
    for (const std::string& path : LanguageFiles()) {
        // A UTF-16 file is reported in a box on every fill and left out. A file that cannot be
        // opened falls through to GetLanguageName, which reports it.
        if (IsUnicodeFile(path) == 2) {
            MessageBox(path + "\r\nUnicode Language file can not read! Please save as ASCII fomat.");
            continue;
        }
        const std::string name = GetLanguageName(path);
        // A file without a name line gives the empty name and is not listed.
        if (!name.empty())
            names.push_back(QString::fromStdString(name));
    }
    // English is built in: it is offered without a file too.
    if (!names.contains(CLanguageLoader::kBuiltInName, Qt::CaseInsensitive))
        names.push_back(CLanguageLoader::kBuiltInName);
    // A stable sort with a case-insensitive compare keeps names that differ only in case in
    // file-name order.
    std::stable_sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_list->addItems(names);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

std::string CLanguageDlg::SelectedName() const
{
    const QListWidgetItem* item = m_list->currentItem();
    // A current item that is not selected counts as no choice.
    return item && item->isSelected() ? item->text().toStdString() : std::string();
}

void CLanguageDlg::Select(const std::string& name)
{
    // The current row is cleared first, so a name that is not found leaves nothing chosen, and
    // accept then closes without loading anything.
    m_list->setCurrentRow(-1);
    const QList<QListWidgetItem*> found = m_list->findItems(QString::fromStdString(name), Qt::MatchExactly);
    if (!found.isEmpty())
        m_list->setCurrentItem(found.front());
}

void CLanguageDlg::accept()
{
    if (m_list->count() == 0 || SelectedName().empty()) {
        // Nothing to choose: close, loading and storing nothing.
        QDialog::accept();
        return;
    }
    const std::string name = SelectedName();
    // A file whose name line says English takes precedence over the built-in texts.
    const std::string path = FindLanguageFile(name);
    if (path.empty() && name == CLanguageLoader::kBuiltInName) {
        // The built-in texts; no stored choice starts with them too.
        CLanguageLoader::LoadBuiltInTexts();
        SaveLanguageSetting({});
        LanguageApplied();
        QDialog::accept();
        return;
    }
    // A name that no file now has, for example a file removed since FillList, gets a box and
    // counts as a failed load.
    const bool loaded = path.empty()
        ? (MessageBox(platform::Format("%s Language file open error.", name.c_str())), false)
        : LoadLanguageFile(path);
    if (!loaded) {
        // The table and the stored choice stay; the list shows what the folder holds now.
        FillList();
        return;
    }
    // The choice is stored only after a successful load, so a file that fails never becomes the
    // stored language.
    SaveLanguageSetting(path);
    LanguageApplied();
    QDialog::accept();
}

bool CLanguageDlg::CreateLanguageFile(const std::string& requested)
{
    const QString name = QString::fromStdString(requested).trimmed();
    if (!IsValidLanguageName(name)) {
        MessageBox(platform::Format("Invalid language name: %s", requested.c_str()));
        return false;
    }
    const std::string folder = CLanguageLoader::LanguageFolder();
    const QString target = QString::fromStdString(folder) + name + kSuffix;
    // A link counts as a file even when it leads nowhere: writing through it would make a file
    // outside the folder.
    const QFileInfo info(target);
    if (info.exists() || info.isSymLink()) {
        MessageBox(platform::Format("Language file <%s%s> already exists.", name.toStdString().c_str(), kSuffix));
        return false;
    }

    // The template is the English file beside the program, not in the language folder; all lines
    // except name lines are copied unchanged.
    QFile source(QString::fromStdString(platform::ProgramFolder() + "/Language/English.dic.txt"));
    if (!source.open(QIODevice::ReadOnly)) {
        MessageBox("file open error: English.dic.txt");
        return false;
    }
    const QByteArray text = source.readAll();
    source.close();

    // The box names the file, and the system's reason on the line below.
    platform::SafeSave out;
    // encodeName gives the path in the file system's 8-bit encoding for SafeSave.
    const std::string path = QFile::encodeName(target).toStdString();
    const auto failed = [&target, &out, &path] {
        // A folder that could not be made: the folder above it that refused says why.
        const int obstacle = out.ErrorCode() == ENOENT ? platform::SaveObstacle(path) : 0;
        const std::string reason = obstacle ? std::generic_category().message(obstacle) : out.Error();
        out.Cancel();
        MessageBox(platform::Format("File open error: %s", target.toStdString().c_str())
            + (reason.empty() ? std::string() : "\r\n" + reason));
        return false;
    };
    // A folder that cannot be made leaves the save to say why.
    QDir().mkpath(QString::fromStdString(folder));
    if (!out.Open(path))
        return failed();
    // Every name line of the template is replaced, so the loader, which takes the last one, reads
    // the requested name.
    const QByteArray nameLine = "LanguageName=" + name.toUtf8();
    // Lines end at CR LF, CR or LF; a last line without its end still gets one.
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const QByteArray line = text.mid(at, end - at);
        const QByteArray& written = line.startsWith("LanguageName=") ? nameLine : line;
        out.Write(written.constData(), static_cast<std::size_t>(written.size()));
        out.Write("\r\n");
        // A CR LF pair counts as one line end. For example, "a\r\nb" gives "a" and "b", while
        // "a\r\rb" gives "a", an empty line and "b"; every line is written with CR LF.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        // When the text ends with a line end, at reaches the size and no empty last line is
        // written.
        at = end + 1;
    }
    // A failed write is remembered and fails the commit.
    if (!out.Commit())
        return failed();
    return true;
}

void CLanguageDlg::OnAdd()
{
    CInputDlg input(this);
    input.SetPrompt("Please input language name:");
    // When m_runInput is set, it runs the input dialog in place of exec.
    const bool ok = m_runInput ? m_runInput(input) : input.exec() == QDialog::Accepted;
    // Both a dialog that was not accepted and m_bCancelled count as cancel.
    if (!ok || input.m_bCancelled)
        return;
    if (!CreateLanguageFile(input.m_strValue))
        return;
    // This is the same trimmed name CreateLanguageFile wrote into the name line, so the box and
    // Select match the new file.
    const std::string name = QString::fromStdString(input.m_strValue).trimmed().toStdString();
    const char* n = name.c_str();
    MessageBox(platform::Format("New language file <%s.dic.txt> created, \r\n  you need to translate all text string to "
                                "your new lanuage and save it. \r\n",
                   n)
        + "Please send a copy of it to " + kSupportAddress + " for the next software release."
        + platform::Format(" \r\n Click Edit button to open the <%s.dic.txt>", n));
    FillList();
    Select(name);
}

void CLanguageDlg::OnEdit()
{
    const std::string name = SelectedName();
    if (name.empty())
        return;
    const std::string path = FindLanguageFile(name);
    if (path.empty()) {
        // With no file, English means the built-in texts are in use; any other name that is not
        // found ends here without a box.
        if (name == CLanguageLoader::kBuiltInName)
            MessageBox("English is built into the program and has no file to edit. Add makes a language file from "
                       "it.",
                platform::kAppTitle, MB_OK);
        return;
    }
    // The path is handed over as a file URL to the desktop's opener.
    const std::string url = QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
    if (!platform::OpenWithDesktop(url).ok)
        MessageBox(
            platform::Format("Couldn't create process\r\nThe desktop's text editor did not open %s.", path.c_str()),
            platform::kAppTitle, MB_OK);
}
