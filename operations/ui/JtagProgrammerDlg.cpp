/*
 * Runs STAPL byte-code files on the JTAG port. Choosing a file lists its actions, and choosing an
 * action lists that action's procedures as labels or check boxes. Run passes the action and the
 * boxes' states to the player as arguments. Start reopens the file, takes the link lease for JTAG
 * and runs the player on the view's worker. Lines are posted back to the GUI thread for the
 * dialog's log, and the last post releases the lease and calls Finished. m_running drives the
 * enabled controls through ShowRunning, and a close while running cancels the run and waits for
 * Finished.
 */
#include "operations/ui/JtagProgrammerDlg.h"

#include "controls/ui/RichEditCtrlExtend.h"
#include "jtag/JtagPort.h"
#include "jtag/player/PlayerHosts.h"
#include "jtag/player/StaplPlayer.h"
#include "link/LinkLease.h"
#include "operations/LogColours.h"
#include "operations/ui/MainView.h"
#include "operations/ui/View2Header.h"
#include "platform/GuiThread.h"
#include "platform/TextFormat.h"
#include "shell/Language.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace {

// Grey, for the lines the player flags as console output.
constexpr COLORREF kConsoleColour = RGB(128, 128, 128);

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // Sizes are compared first so std::equal never reads past b; each char goes through unsigned
    // char because tolower is undefined for negative values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

CJtagProgrammerDlg::CJtagProgrammerDlg(IMainView& view)
    : QDialog(view.Widget())
    , m_view(view)
{
    setWindowTitle(QString::fromStdString(g_Language.GetText(161)));
    auto* grid = new QGridLayout;
    m_fileEdit = new QLineEdit(this);
    m_fileEdit->setReadOnly(true);
    m_browse = new QPushButton(jtagdlg::kBrowse, this);
    m_info = new QPushButton(QString::fromStdString(g_Language.GetText(163)), this);
    grid->addWidget(new QLabel(jtagdlg::kFile, this), 0, 0);
    grid->addWidget(m_fileEdit, 0, 1);
    grid->addWidget(m_browse, 0, 2);
    grid->addWidget(m_info, 0, 3);
    m_actions = new QComboBox(this);
    grid->addWidget(new QLabel(jtagdlg::kAction, this), 1, 0);
    grid->addWidget(m_actions, 1, 1);
    m_speed = new QComboBox(this);
    // Levels 1 to 5, each item's data equal to its text, so an index is its level minus 1, which
    // the speed handler and SyncSpeedLevel rely on.
    for (int level = 1; level <= 5; ++level)
        m_speed->addItem(QString::number(level), level);
    grid->addWidget(new QLabel(jtagdlg::kSpeed, this), 1, 2);
    grid->addWidget(m_speed, 1, 3);
    m_procedures = new QWidget(this);
    m_procedureLayout = new QVBoxLayout(m_procedures);
    m_procedureLayout->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(jtagdlg::kProcedures, this), 2, 0, Qt::AlignTop);
    grid->addWidget(m_procedures, 2, 1, 1, 3);

    m_log = new CRichEditCtrlExtend(this);
    m_log->setReadOnly(true);
    m_log->setMinimumSize(560, 260);
    m_busy = new QProgressBar(this);
    // A range of 0 to 0 draws the bar as busy without a percentage; the bar is shown only while a
    // run goes on.
    m_busy->setRange(0, 0);
    m_busy->setVisible(false);
    m_run = new QPushButton(jtagdlg::kRun, this);
    m_readUserCode = new QPushButton(QString::fromStdString(g_Language.GetText(165)), this);
    m_cancel = new QPushButton(jtagdlg::kCancel, this);
    m_cancel->setEnabled(false);
    m_close = new QPushButton(jtagdlg::kClose, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_busy, 1);
    buttons->addWidget(m_run);
    buttons->addWidget(m_readUserCode);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_log, 1);
    layout->addLayout(buttons);

    // Sets the combo from the header's level before its change signal is connected, and sets the
    // controls' enabled states for a dialog with no file yet.
    SyncSpeedLevel();
    ShowRunning();
    // Index 0 to 4 becomes level 1 to 5; with no header the choice is only shown.
    connect(m_speed, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (g_pView2Header)
            g_pView2Header->SetSpeedLevel(index + 1);
    });
    connect(m_actions, &QComboBox::currentIndexChanged, this, [this](int) { ShowProcedures(); });
    connect(m_run, &QPushButton::clicked, this, [this] { OnRun(); });
    connect(m_readUserCode, &QPushButton::clicked, this, [this] { OnReadUserCode(); });
    connect(m_info, &QPushButton::clicked, this, [this] { OnFileInformation(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_close, &QPushButton::clicked, this, [this] { close(); });
}

CJtagProgrammerDlg::~CJtagProgrammerDlg()
{
    // Asks a run that is still going to stop. The worker holds its own copy of the stop source and
    // only a QPointer to the dialog, so its later posts find self null.
    if (m_stop)
        m_stop->request_stop();
}

void CJtagProgrammerDlg::SyncSpeedLevel()
{
    if (!g_pView2Header)
        return;
    const QSignalBlocker block(m_speed);
    // Levels outside 1 to 5 are clamped, e.g. 0 shows level 1 and 9 shows level 5.
    m_speed->setCurrentIndex(std::clamp(g_pView2Header->SpeedLevel(), 1, 5) - 1);
}

std::optional<StaplImage> CJtagProgrammerDlg::OpenFile(const std::string& path, std::vector<std::uint8_t>& image)
{
    std::string error;
    // Load errors are logged as they are; a file that loads but does not open as byte code gets
    // the kNotByteCode line with its path.
    if (!StaplLoadFile(path, image, error)) {
        AppendRefusal(error);
        return std::nullopt;
    }
    auto view = StaplImage::Open(image);
    if (!view)
        AppendRefusal(platform::Format(jtagdlg::kNotByteCode, path.c_str()));
    return view;
}

void CJtagProgrammerDlg::SetFile(const std::string& path, const std::string& preferred)
{
    // The path is kept even when the file fails to open, so Start tries it again and logs the
    // refusal.
    m_file = path;
    m_fileActions.clear();
    m_fileEdit->setText(QString::fromStdString(path));
    std::vector<std::uint8_t> image;
    if (!path.empty()) {
        if (const auto view = OpenFile(path, image)) {
            std::string name, description;
            bool hasDescription = false;
            std::vector<StaplProcedureInfo> procedures;
            for (int i = 0; StaplGetActionInfo(*view, i, name, description, hasDescription, procedures) == 0; ++i) {
                Action action { name, {} };
                for (const StaplProcedureInfo& p : procedures)
                    action.procedures.push_back({ p.name, p.attribute & 3 });
                m_fileActions.push_back(std::move(action));
            }
        }
    }
    // Signals stay blocked so that clearing and refilling do not call ShowProcedures at each step;
    // it is called once below.
    const QSignalBlocker block(m_actions);
    m_actions->clear();
    for (const Action& a : m_fileActions)
        m_actions->addItem(QString::fromStdString(a.name));
    // Index 0 by default, then SelectAction moves to the preferred name if the new file has it, so
    // Browse keeps the same action across files.
    m_actions->setCurrentIndex(m_fileActions.empty() ? -1 : 0);
    SelectAction(preferred);
    ShowProcedures();
    ShowRunning();
}

void CJtagProgrammerDlg::SelectAction(const std::string& name)
{
    // Case-insensitive. If several names match, the last one wins; with no match the current index
    // stays.
    for (std::size_t i = 0; i < m_fileActions.size(); ++i)
        if (EqualNoCase(m_fileActions[i].name, name))
            m_actions->setCurrentIndex(static_cast<int>(i));
}

std::string CJtagProgrammerDlg::SelectedAction() const
{
    // -1 or an index past the list gives an empty name, which disables Run and makes OnRun do
    // nothing.
    const int i = m_actions->currentIndex();
    return i >= 0 && static_cast<std::size_t>(i) < m_fileActions.size()
        ? m_fileActions[static_cast<std::size_t>(i)].name
        : std::string();
}

void CJtagProgrammerDlg::ShowProcedures()
{
    // The boxes are deleted first, then every item left in the layout together with its widget,
    // which removes the required labels too.
    for (QCheckBox* box : m_boxes)
        delete box;
    m_boxes.clear();
    while (QLayoutItem* item = m_procedureLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int i = m_actions->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= m_fileActions.size())
        return;
    for (const Procedure& p : m_fileActions[static_cast<std::size_t>(i)].procedures) {
        if (p.attribute == 0) {
            // Required: listed, never edited.
            auto* label = new QLabel(QString::fromStdString(platform::Format(jtagdlg::kRequired, p.name.c_str())));
            m_procedureLayout->addWidget(label);
            continue;
        }
        auto* box = new QCheckBox(QString::fromStdString(p.name), m_procedures);
        box->setChecked(p.attribute != 1); // recommended ones checked, optional ones not
        m_procedureLayout->addWidget(box);
        m_boxes.push_back(box);
    }
}

std::vector<std::string> CJtagProgrammerDlg::Defines() const
{
    std::vector<std::string> defines;
    for (const QCheckBox* box : m_boxes)
        defines.push_back(box->text().toStdString() + (box->isChecked() ? "=1" : "=0"));
    return defines;
}

std::vector<std::string> CJtagProgrammerDlg::Arguments(const std::string& action) const
{
    // E.g. action PROGRAM with one checked box P gives {"-aPROGRAM", "-dP=1"}.
    std::vector<std::string> args { "-a" + action };
    for (const std::string& d : Defines())
        args.push_back("-d" + d);
    return args;
}

bool CJtagProgrammerDlg::OnRun()
{
    const std::string action = SelectedAction();
    if (action.empty())
        return false;
    return Start(Arguments(action), action);
}

const CJtagProgrammerDlg::Action* CJtagProgrammerDlg::UserCodeAction() const
{
    for (const Action& a : m_fileActions)
        if (EqualNoCase(a.name, "READ_USERCODE"))
            return &a;
    return nullptr;
}

bool CJtagProgrammerDlg::OnReadUserCode()
{
    const Action* action = UserCodeAction();
    // Runs the read-usercode action with no -d arguments, using the file's own spelling of the
    // name.
    return action && Start({ "-a" + action->name }, action->name);
}

bool CJtagProgrammerDlg::OnFileInformation()
{
    // "-i" is also the run's what, so Finished writes no main-log line for it.
    return Start({ "-i" }, "-i");
}

void CJtagProgrammerDlg::OnBrowse()
{
    if (m_running)
        return;
    // chooseFile, when set, replaces the file dialog; an empty path means nothing was chosen and
    // changes nothing.
    const std::string path = chooseFile
        ? chooseFile()
        : QFileDialog::getOpenFileName(this, QString(), QString::fromStdString(m_file), "Byte-code files (*.jbc)")
              .toStdString();
    if (!path.empty())
        SetFile(path, SelectedAction());
}

void CJtagProgrammerDlg::OnCancel()
{
    // Only asks the run to stop; the run ends, and Finished runs, when the player returns.
    if (m_stop)
        m_stop->request_stop();
}

bool CJtagProgrammerDlg::Start(std::vector<std::string> arguments, const std::string& what)
{
    if (m_running)
        return false;
    if (m_file.empty()) {
        AppendRefusal(jtagdlg::kNoFile);
        return false;
    }
    // The file may have gone or changed since it was chosen (a failed compile removes tmp.jbc).
    std::vector<std::uint8_t> image;
    if (!OpenFile(m_file, image))
        return false;
    // A lease held by anyone, this dialog included, refuses the run, and Take may fail too; either
    // way the view's CheckLinkFree is called with "Run".
    if (g_LinkLease.IsHeld() || !g_LinkLease.Take(LeaseHolder::Jtag)) {
        m_view.CheckLinkFree("Run");
        return false;
    }
    // A fresh stop source for each run. The worker's own token is forwarded into it, so both
    // Cancel and a stop of the worker reach the player.
    m_stop = std::make_shared<std::stop_source>();
    // The worker captures a QPointer and copies of the file and arguments, never members, so it
    // may outlive the dialog.
    const QPointer<CJtagProgrammerDlg> self(this);
    const std::string file = m_file;
    auto stop = m_stop;
    const bool started
        = m_view.StartWorker(WorkerSlot::Jtag, [self, file, stop, arguments, what](std::stop_token worker) {
              std::stop_callback forward(worker, [stop] { stop->request_stop(); });
              LinkJtagPort port;
              CStaplFileHost host(port, [] { return g_pView2Header ? g_pView2Header->SpeedLevel() : 5; });
              host.m_strFileName = file;
              host.LinkStop(stop->get_token());
              std::string endLine;
              bool crcMismatch = false;
              // Runs on the worker thread. endLine keeps the last exit-code or failure line, and
              // crcMismatch stays true once any line reports a mismatch; the GUI work is posted,
              // and self is checked when it arrives.
              host.onLine = [self, &endLine, &crcMismatch](const std::string& line, bool console) {
                  if (line.rfind("Exit code", 0) == 0 || StaplFailureLine(line))
                      endLine = line;
                  crcMismatch = crcMismatch || StaplCrcMismatchLine(line);
                  platform::post([self, line, console] {
                      if (self)
                          self->AppendLine(line, console);
                  });
              };
              // Blocks the worker until the player ends.
              host.RunPlayer(arguments);
              // The last message: the lease goes back whether or not the dialog is still there.
              platform::post([self, what, endLine, crcMismatch] {
                  g_LinkLease.Release(LeaseHolder::Jtag);
                  if (self)
                      self->Finished(what, endLine, crcMismatch);
              });
          });
    if (!started) {
        // The worker never started, so no post will release the lease, and it is released here.
        g_LinkLease.Release(LeaseHolder::Jtag);
        return false;
    }
    // Set only once the worker is running, so a failed start leaves the dialog idle.
    m_running = true;
    ShowRunning();
    return true;
}

void CJtagProgrammerDlg::ShowRunning()
{
    // The speed level stays open: the run reads it at every wait.
    for (QWidget* w : std::initializer_list<QWidget*> { m_info, m_browse, m_actions, m_procedures })
        w->setEnabled(!m_running);
    // Run needs a selected action, and read-usercode needs a READ_USERCODE action in the file.
    m_run->setEnabled(!m_running && !SelectedAction().empty());
    m_readUserCode->setEnabled(!m_running && UserCodeAction() != nullptr);
    m_cancel->setEnabled(m_running);
    m_busy->setVisible(m_running);
}

void CJtagProgrammerDlg::AppendLine(const std::string& line, bool console)
{
    // Failure and CRC-mismatch lines are drawn as errors even when they came as console output.
    const COLORREF colour = StaplFailureLine(line) || StaplCrcMismatchLine(line) ? IMainView::kLogError
        : console                                                                ? kConsoleColour
                                                                                 : IMainView::kLogText;
    m_log->AppendLine(line, colour);
}

void CJtagProgrammerDlg::AppendRefusal(const std::string& line)
{
    m_log->AppendLine(line, IMainView::kLogError);
}

void CJtagProgrammerDlg::Finished(const std::string& what, const std::string& endLine, bool crcMismatch)
{
    m_running = false;
    ShowRunning();
    // No main-log line for file information, or when the run gave no exit or failure line.
    if (what != "-i" && !endLine.empty()) {
        const bool error = StaplFailureLine(endLine);
        // A damaged image still runs; the main log's line says so, whatever the run's end, and a
        // run that ended well over it is drawn as a warning.
        const std::string end = crcMismatch ? endLine + jtagdlg::kCrcMismatchNote : endLine;
        m_view.Log(platform::Format(jtagdlg::kMainLogLine, what.c_str(), m_file.c_str(), end.c_str()) + "\r\n",
            error             ? IMainView::kLogError
                : crcMismatch ? log_colours::kWarning
                              : IMainView::kLogText);
    }
    // A close asked for during the run is carried out now that m_running is false, so closeEvent
    // lets it through.
    if (m_closePending) {
        m_closePending = false;
        close();
    }
}

void CJtagProgrammerDlg::closeEvent(QCloseEvent* event)
{
    // The close is ignored while running, so the dialog and its log stay until Finished.
    if (m_running) {
        // Cancelled; the dialog closes when the run's last message has come.
        m_closePending = true;
        OnCancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CJtagProgrammerDlg::reject()
{
    // Esc reaches reject rather than closeEvent, and the same wait for Finished applies.
    if (m_running) {
        m_closePending = true;
        OnCancel();
        return;
    }
    QDialog::reject();
}
