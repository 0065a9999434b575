/*
 * Builds the main window around one command table, in which each command id owns a single QAction
 * carrying its text, its shortcuts, its status prompt, its tooltip and, for toolbar commands, its
 * icon. The owner-drawn menu, the toolbar and the window's own shortcut list all reuse those
 * actions, so binding, enabling or checking a command changes it everywhere at once. The
 * constructor runs CreateCommands before LoadMenuImages and CreateToolBar, because both look up
 * actions by id. The client area is a CViewSplitter that places its two panes by hand: the right
 * pane gets its natural width and the left pane gets the rest. The frame, splitter and status-bar
 * globals are set during construction, and the destructor clears each one only while it still
 * points at this frame's objects.
 */
#include "app/MainFrame.h"

#include "operations/ui/TonrigView.h"
#include "operations/ui/View2Header.h"
#include "shell/MenuTable.h"
#include "shell/ui/StatusBar.h"
#include "shell/ui/ToolbarIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

CMainFrame* g_pMainFrame = nullptr;
CViewSplitter* g_wndSplitter = nullptr;

namespace {

// Toolbar buttons whose command has no tooltip show none (Qt would fall back to the text).
class NoTooltipFilter : public QObject {
public:
    using QObject::QObject;
    // Returning true consumes the ToolTip event, so Qt shows nothing. Any other event, a widget
    // that is not a tool button, a button without a default action, or a command that has a
    // tooltip all pass on to the base filter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip)
            if (auto* button = qobject_cast<QToolButton*>(watched))
                if (QAction* action = button->defaultAction())
                    if (CommandTooltip(action->data().toUInt()).empty())
                        return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

CViewSplitter::CViewSplitter(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("59648");
}

// updateGeometry tells the parent that the size hints, which depend on the panes, have changed.
// Layout then places the new panes at the current size.
void CViewSplitter::SetPanes(QWidget* left, QWidget* right)
{
    m_left = left;
    m_right = right;
    updateGeometry();
    Layout();
}

// Only row 0 exists. Column 0 gives the left pane, column 1 the right pane, and any other row or
// column gives null, as does an unset pane.
QWidget* CViewSplitter::GetPane(int row, int column) const
{
    if (row != 0)
        return nullptr;
    return column == 0 ? m_left : column == 1 ? m_right : nullptr;
}

// The result is the natural width capped by the room beside the left minimum, but never below the
// right minimum. With a right hint of 200, a right minimum of 150 and a left minimum of 300: width
// 1000 gives min(200, max(700, 150)) = 200, and width 420 gives min(200, max(120, 150)) = 150.
int CViewSplitter::RightWidth(int width) const
{
    if (!m_right)
        return 0;
    const int natural = std::max(m_right->sizeHint().width(), m_right->minimumSizeHint().width());
    const int leftMinimum = m_left ? std::max(m_left->minimumSizeHint().width(), 0) : 0;
    // Below the split's minimum the window is only being laid out: the right pane keeps its width.
    return std::max(0, std::min(natural, std::max(width - leftMinimum, m_right->minimumSizeHint().width())));
}

// The widths add and the height is the taller of the two. A missing pane, or an invalid hint of
// -1, counts as zero width.
QSize CViewSplitter::sizeHint() const
{
    const QSize left = m_left ? m_left->sizeHint() : QSize();
    const QSize right = m_right ? m_right->sizeHint() : QSize();
    return { std::max(left.width(), 0) + std::max(right.width(), 0), std::max(left.height(), right.height()) };
}

// The right pane contributes its natural width, not its minimum. The split therefore never asks
// for less than the left minimum beside the right pane's full width.
QSize CViewSplitter::minimumSizeHint() const
{
    const QSize left = m_left ? m_left->minimumSizeHint() : QSize();
    const int right = m_right ? std::max(m_right->sizeHint().width(), m_right->minimumSizeHint().width()) : 0;
    const int rightHeight = m_right ? m_right->minimumSizeHint().height() : 0;
    return { std::max(left.width(), 0) + right, std::max(left.height(), rightHeight) };
}

// The panes are not in a layout, so without this a resize would leave them at their old geometry.
void CViewSplitter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

bool CViewSplitter::event(QEvent* event)
{
    // A pane's size hints changed (a language, a longer text): the split follows.
    if (event->type() == QEvent::LayoutRequest) {
        // updateGeometry passes the new hints up to the main window, and Layout re-splits at the
        // current width. The base class still handles the event.
        updateGeometry();
        Layout();
    }
    return QWidget::event(event);
}

// Example: at 940 wide with RightWidth 200, the left pane covers x 0 to 740 and the right pane
// starts at x 740 with width 200. Both panes get the full height.
void CViewSplitter::Layout()
{
    const int w = width();
    const int h = height();
    const int right = RightWidth(w);
    const int left = std::max(0, w - right);
    if (m_left)
        m_left->setGeometry(0, 0, left, h);
    if (m_right)
        m_right->setGeometry(left, 0, right, h);
}

CMainFrame::CMainFrame()
    : m_commands(this)
{
    setObjectName("MainFrame");
    setWindowTitle("Tonrig");
    setWindowIcon(ProgramIcon());

    VarnMenu::SelectDrawStyle(1);
    // The menu and the toolbar fetch actions by id, so the commands must exist before either is
    // built.
    CreateCommands();
    LoadMenuImages();
    CreateToolBar();
    m_statusBar = new CStatusBar(this);
    setStatusBar(m_statusBar);
    // Both status-bar globals name the same object, and the destructor clears them together.
    g_pStatusBar = m_statusBar;
    g_hStatusBar = m_statusBar;

    // Centres the window on the primary screen. For example, a 1920 by 1080 screen at 0,0 gives x
    // = (1920 - 940) / 2 = 490 and y = (1080 - 610) / 2 = 235.
    resize(kWidth, kHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
    }
    CreateClient();

    m_commands.Bind(ID_APP_EXIT, [this] { close(); });
    m_commands.Bind(ID_VIEW_TOOLBAR, [this] { m_toolBar->setVisible(!m_toolBar->isVisible()); });
    m_commands.Bind(ID_VIEW_STATUS_BAR, [this] { m_statusBar->setVisible(!m_statusBar->isVisible()); });
    // Both bars start out visible, so both toggles start out checked.
    m_commands.SetChecked(ID_VIEW_TOOLBAR, true);
    m_commands.SetChecked(ID_VIEW_STATUS_BAR, true);
    // This keeps the check mark in step when the toolbar is hidden by something other than its own
    // command.
    connect(m_toolBar, &QToolBar::visibilityChanged, this,
        [this](bool visible) { m_commands.SetChecked(ID_VIEW_TOOLBAR, visible); });
    m_commands.Bind(ID_NEXT_PANE, [this] { MoveFocusToPane(1); });
    // Every command lets go of the last operation's failure in pane 0.
    m_commands.SetBeforeExecute([this](UINT) {
        if (m_view)
            m_view->ClearFailureNote();
    });
    m_commands.Bind(ID_PREV_PANE, [this] { MoveFocusToPane(-1); });

    // The global is set only after everything above has been built.
    g_pMainFrame = this;
    RegisterMainWindow(this);
}

CMainFrame::~CMainFrame()
{
    // The menu's action lookup captures this frame's command table, so the lookup is cleared
    // before that table goes away.
    VarnMenu::SetCommandActions({});
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
    UnregisterMainWindow(this);
    if (g_pStatusBar == m_statusBar)
        g_pStatusBar = g_hStatusBar = nullptr;
    if (g_wndSplitter == m_splitter)
        g_wndSplitter = nullptr;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The view receives a callback that closes the window again, which it can keep for answering
    // later. A refusal ignores the event and the window stays open. Shutdown runs only after the
    // view has consented.
    if (m_view && !m_view->QueryClose([this] { close(); })) {
        event->ignore();
        return;
    }
    if (m_view)
        m_view->Shutdown();
    QMainWindow::closeEvent(event);
}

// Each id from AllCommandIds gets one action. Only the first key string goes into the CommandInfo,
// but setShortcuts then installs every key, so a command with two keys answers to both. Only ids
// that appear in the toolbar table get an icon.
void CMainFrame::CreateCommands()
{
    const std::vector<UINT>& toolbar = ToolbarTable();
    for (UINT id : AllCommandIds()) {
        platform::CommandInfo info;
        info.id = id;
        info.text = CommandText(id);
        const std::vector<std::string> keys = CommandShortcuts(id);
        if (!keys.empty())
            info.shortcut = keys.front();
        info.statusTip = CommandPrompt(id);
        if (std::find(toolbar.begin(), toolbar.end(), id) != toolbar.end())
            info.icon = ToolbarIcon(id);
        QAction* action = m_commands.Define(info);
        // An empty recent-file slot is greyed for want of a file, not of a handler.
        if (id < ID_FILE_MRU_FILE1 || id > ID_FILE_MRU_FILE9)
            m_commands.SetUnboundStatusTip(id, kCommandNotAvailablePrompt);
        QList<QKeySequence> sequences;
        for (const std::string& key : keys)
            sequences.append(QKeySequence(QString::fromStdString(key)));
        action->setShortcuts(sequences);
        const std::string tip = CommandTooltip(id);
        action->setToolTip(QString::fromStdString(tip));
        addAction(action); // shortcuts work for commands in no menu too
    }
}

namespace {

constexpr int kMainMenu = 128;

// Menu 128 as a template, from the one menu table.
std::vector<MenuTemplateItem> MainMenuTemplate()
{
    std::vector<MenuTemplateItem> items;
    const std::vector<MenuPopupDef>& table = MainMenuTable();
    // MF_END marks the last popup and the last item of each popup, and an entry with id 0 becomes
    // a separator. For example, a last popup holding [Open, 0, Exit] yields MF_POPUP|MF_END, then
    // a separator, then Open, and finally Exit flagged MF_END.
    for (size_t p = 0; p < table.size(); ++p) {
        const UINT last = p + 1 == table.size() ? MF_END : 0;
        items.push_back({ MF_POPUP | last, 0, QString::fromUtf8(table[p].title) });
        const std::vector<MenuItemDef>& entries = table[p].items;
        for (size_t i = 0; i < entries.size(); ++i) {
            const UINT end = i + 1 == entries.size() ? MF_END : 0;
            if (entries[i].id == 0)
                items.push_back({ MF_SEPARATOR | end, 0, QString() });
            else
                items.push_back({ end, entries[i].id, QString::fromUtf8(entries[i].text) });
        }
    }
    return items;
}

} // namespace

VarnMenu* CMainFrame::LoadMenuImages()
{
    // This must come before LoadMenuTemplate so that the loaded items can resolve to the command
    // actions.
    VarnMenu::SetCommandActions([this](UINT id) { return m_commands.Action(id); });
    VarnMenu::RegisterMenuTemplate(kMainMenu, MainMenuTemplate());
    m_menu.LoadMenuTemplate(kMainMenu);
    m_menu.SetItemImage(std::nullopt, 32959, 306);
    m_menu.SetItemImage(std::nullopt, ID_FILE_OPEN, 307);
    m_menu.SetItemImage(std::nullopt, ID_FILE_SAVE, 308);
    // Save and Save As share one image, as do 32947 and 32948.
    m_menu.SetItemImage(std::nullopt, ID_FILE_SAVE_AS, 308);
    m_menu.SetItemImage(std::nullopt, 32947, 309);
    m_menu.SetItemImage(std::nullopt, 32948, 309);

    // The template names the first recent-file slot; the others follow it, hidden until used.
    int position = -1;
    if (VarnMenu* holder = m_menu.FindCommandItem(ID_FILE_MRU_FILE1, position)) {
        QAction* first = m_commands.Action(ID_FILE_MRU_FILE1);
        const QList<QAction*> shown = holder->actions();
        const qsizetype at = shown.indexOf(first);
        // Slots 2 to 9 are each inserted before the item that followed slot 1, so they land in
        // order after it. If slot 1 sits at index 3, every slot goes before the old index 4 and
        // the order becomes 1, 2, ..., 9 followed by that item. If slot 1 is last, `before` is
        // null and the slots are appended.
        QAction* before = at >= 0 && at + 1 < shown.size() ? shown[at + 1] : nullptr;
        for (UINT id = ID_FILE_MRU_FILE1 + 1; id <= ID_FILE_MRU_FILE9; ++id) {
            QAction* action = m_commands.Action(id);
            action->setVisible(false);
            holder->insertAction(before, action);
        }
    }

    QMenuBar* bar = menuBar();
    for (const auto& popup : m_menu.OwnPopups()) {
        bar->addAction(popup->menuAction());
        // Command states are refreshed as each popup opens, so they are current whenever they are
        // seen.
        connect(popup.get(), &QMenu::aboutToShow, this, [this] { m_commands.Refresh(); });
    }
    // The first popup of the template, or null when the template has none.
    m_fileMenu = m_menu.OwnPopups().empty() ? nullptr : m_menu.OwnPopups().front().get();
    return &m_menu;
}

void CMainFrame::CreateToolBar()
{
    m_toolBar = new QToolBar("Toolbar", this);
    m_toolBar->setObjectName("59392");
    m_toolBar->setIconSize(QSize(24, 22));
    // The toolbar is the filter's parent, so the filter is deleted with it. One filter instance
    // serves every button.
    auto* filter = new NoTooltipFilter(m_toolBar);
    for (UINT id : ToolbarTable()) {
        // An id of 0 in the toolbar table marks a separator.
        if (id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = m_commands.Action(id);
        m_toolBar->addAction(action);
        if (QWidget* button = m_toolBar->widgetForAction(action))
            button->installEventFilter(filter);
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
}

void CMainFrame::CreateClient()
{
    m_splitter = new CViewSplitter(this);
    // Both panes are children of the splitter, which positions them itself rather than through a
    // layout.
    m_view = new CTonrigView(m_splitter);
    m_header = new CView2Header(m_splitter);
    m_splitter->SetPanes(m_view, m_header);
    setCentralWidget(m_splitter);
    g_wndSplitter = m_splitter;
    // Focus starts in the view's message log.
    m_view->MessageLog().setFocus();
}

void CMainFrame::MoveFocusToPane(int step)
{
    QWidget* panes[2] = { m_view, m_header };
    QWidget* focus = QApplication::focusWidget();
    int current = 0;
    // Anything outside the header, including having no focus at all, counts as pane 0.
    if (focus && (focus == m_header || m_header->isAncestorOf(focus)))
        current = 1;
    // Adding 2 keeps the index non-negative when the step is -1. From the header with step 1, (1 +
    // 1 + 2) % 2 = 0 gives the view. From the view with step -1, (0 - 1 + 2) % 2 = 1 gives the
    // header.
    QWidget* next = panes[(current + step + 2) % 2];
    // The main view takes focus through its message log, while the header pane takes focus
    // directly.
    if (next == m_view)
        m_view->MessageLog().setFocus();
    else
        next->setFocus();
}
