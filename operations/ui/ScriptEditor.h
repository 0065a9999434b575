#pragma once
// The script editor tab: the view's script pane (134) as the last tab of the tab bar (115),
// "ZelvoScript - " plus the file's name ("untitled" before its first save), and " *" while the
// text is edited. New, Open, Save, Save As and Close Script; the file dialogs run through
// injectable choosers. New and Open replace the script as it stands: the view's unsaved-edits
// guard asks about an edited one first. Close asks text 184 of an unedited script, and of an
// edited one kSaveQuestion (Yes saves, No drops, Cancel keeps it). A script is saved in the
// encoding, line ends and byte-order mark it was read with; a refused save names the system's reason and keeps the script's edited mark.
//
// Only a regular file is opened. The tab remembers the bytes its file held when it read or last
// wrote it, and never writes over other bytes found there without asking.

#include "operations/script/ScriptFileText.h"

#include <QObject>

#include <functional>
#include <string>

class CRichEditCtrlExtend;
class QTabBar;

class CScriptEditor : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTabPrefix = "ZelvoScript - ";
    static constexpr const char* kFilter = "ZelvoScript Files (*.zvs)";
    // The setting that remembers the script opened or saved last.
    static constexpr const char* kLastScriptValue = "LastOpenedScriptFileName";
    // Closing an edited script (Close Script, the program's exit); %s is its file's name.
    static constexpr const char* kSaveQuestion = "The script \"%s\" has been changed. Save it before it is closed?";
    // A save over a file that another program changed since the tab read or last wrote it; %s is
    // its path. No keeps the file, and the tab as it is.
    static constexpr const char* kChangedOnDiskQuestion
        = "The file \"%s\" has been changed on disk since the script was opened or saved. Overwrite it with the "
          "script as it is shown?";

    CScriptEditor(QWidget* owner, QTabBar* tabs, CRichEditCtrlExtend* pane);

    // The dialogs: (caption, the last script) to a path; empty when cancelled.
    using FileChooser = std::function<std::string(const std::string& caption, const std::string& lastPath)>;
    void SetOpenChooser(FileChooser chooser) { m_chooseOpen = std::move(chooser); }
    void SetSaveChooser(FileChooser chooser) { m_chooseSave = std::move(chooser); }
    // Where a refusal's line goes (without a line end): the log, in the error colour.
    void SetErrorLine(std::function<void(const std::string&)> line) { m_errorLine = std::move(line); }

    // The commands; true when they did what they were asked.
    bool New();
    bool Open();
    bool OpenFile(const std::string& path);
    // Save asks kChangedOnDiskQuestion before it writes over a file that has changed on disk
    // since the tab read or last wrote it (a file that is gone is written without a question).
    bool Save();
    bool SaveAs();
    // Before a run (F5): makes the file hold what the tab shows. An edited or untitled tab is
    // saved as Save saves it (Kept: the question was answered No, and nothing is written). An
    // unedited one writes nothing: its file, changed on disk, is read again into the tab first.
    enum class RunFile { None, AsShown, Saved, Reloaded, Kept };
    RunFile PrepareRun();
    bool Close();
    // Before an edited script goes (the program's exit): kSaveQuestion; Yes saves (Save As when
    // untitled). True to go on: not edited, No, or saved.
    bool AskSaveEdits();

    bool IsOpen() const;
    // True when the text has changed since its last open or save.
    bool IsEdited() const;
    const std::string& FileName() const { return m_strFile; }
    int TabIndex() const;
    // Shows the script tab (selects it).
    void Select();

signals:
    // The tab was added or removed.
    void tabsChanged();

private:
    enum class DiskFile { AsKnown, Changed, Gone };
    enum class SaveOutcome { Saved, Kept, Failed };
    // A regular file's bytes; false when it cannot be read (`notRegular`, when given, then says
    // what stands there when it is no regular file).
    static bool ReadFile(const std::string& path, std::string& bytes, std::string* notRegular = nullptr);
    // The file's bytes as read or written here last, against what is on disk now (in `bytes`).
    DiskFile CompareWithDisk(std::string& bytes) const;
    // Shows a file's text in the tab, unedited.
    void Take(const std::string& path, std::string bytes);
    SaveOutcome SaveOverDisk();
    bool WriteTo(const std::string& path);
    // The pane's text as it is saved: LF line ends, every other character as typed.
    QString PaneText() const;
    void ShowTab();
    void UpdateTabText();
    void RememberFile(const std::string& path);
    std::string TabText() const;
    std::string DisplayName() const; // the file's name, or "untitled"

    QWidget* m_owner;
    QTabBar* m_tabs;
    CRichEditCtrlExtend* m_pane;
    std::string m_strFile; // empty: untitled
    ScriptFileForm m_form; // the encoding and line ends of m_strFile, which its saves keep
    // What m_strFile holds, as read or last saved, and the pane's text it gave: while the text is
    // that, a save writes these bytes as they are (mixed line ends, U+2028 and all). A file on
    // disk that holds other bytes was changed by another program.
    std::string m_fileBytes;
    QString m_fileText;
    bool m_bOpen = false;
    FileChooser m_chooseOpen;
    FileChooser m_chooseSave;
    std::function<void(const std::string&)> m_errorLine;
};
