// VarnMenu's life and class-wide state: the registries, the theme, the item records and their
// rebuild, typed mnemonics, menu templates and their accelerator columns, popups made and dropped.

#include "controls/ui/menu/VarnMenu.h"

#include "controls/ui/menu/VarnMenuInternal.h"
#include "controls/ui/menu/VarnMenuStyle.h"

#include "platform/SettingsStore.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>

#include <algorithm>
#include <map>

// Holds every popup passed to RegisterPopup; IsOwnMenu searches it and SelectDrawStyle restyles
// each entry. DestroyMenu removes a menu and its own popups from it.
std::vector<VarnMenu*> g_VarnMenuPopups;
// The image size set by SetImageSize is shared by every menu.
int g_nVarnMenuImageWidth = 16;
int g_nVarnMenuImageHeight = 15;
// Set once at static start-up from GetWindowsVersionClass; IsThemedXP compares it with 7.
int g_nWindowsVersionClass = GetWindowsVersionClass();
// Draw modes for the themed and the other look; ActiveDrawMode picks one and SelectDrawStyle sets
// both.
int g_nVarnMenuDrawModeThemed = 1;
int g_nVarnMenuDrawModeOther = 0;

using varnmenu::Toolbars;

namespace {

// Templates are keyed by number; the function-local static is built on first use, so registering
// from other static initialisers works.
std::map<int, std::vector<MenuTemplateItem>>& NumberedTemplates()
{
    static std::map<int, std::vector<MenuTemplateItem>> templates;
    return templates;
}

// Named templates are keyed by the upper-cased name, so lookup ignores case.
std::map<QString, std::vector<MenuTemplateItem>>& NamedTemplates()
{
    static std::map<QString, std::vector<MenuTemplateItem>> templates;
    return templates;
}

// Optional callback that maps a command id to a shared action; it is empty until
// SetCommandActions.
std::function<QAction*(UINT)>& CommandActions()
{
    static std::function<QAction*(UINT)> actions;
    return actions;
}

// Optional text-width callback; when it is empty, AlignAccelerators measures with the menu font.
std::function<int(const QString&)>& TextMeasure()
{
    static std::function<int(const QString&)> measure;
    return measure;
}

// Holds the theme answer once it is known; empty means it has not been read yet.
std::optional<BOOL>& ClassicThemeCache()
{
    static std::optional<BOOL> cache;
    return cache;
}

// Packs the action into the high word and the position into the low 16 bits. Position 3 with
// action 2 gives 0x00020003, and position 0 still gives a non-zero 0x00020000.
constexpr LRESULT MakeMenuCharResult(int position, int action)
{
    return static_cast<LRESULT>((static_cast<DWORD>(action) << 16) | static_cast<DWORD>(position & 0xFFFF));
}

// Item state bits as the system reports them.
UINT ActionState(const QAction* action)
{
    UINT state = 0;
    if (!action->isEnabled())
        state |= MF_GRAYED;
    if (action->isChecked())
        state |= MF_CHECKED;
    return state;
}

// The label: the text before its first tab.
QString LabelOf(const QString& text)
{
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? text : text.left(tab);
}

} // namespace

// Toolbar command lists by resource id, filled by RegisterToolbarResource.
std::map<int, std::vector<UINT>>& varnmenu::Toolbars()
{
    static std::map<int, std::vector<UINT>> toolbars;
    return toolbars;
}

int GetWindowsVersionClass()
{
    // Every system here counts as a later NT version.
    return 1;
}

// Reads the current theme path once and caches whether it names the classic theme. The cache is
// set to FALSE before the lookup, so a missing or non-string value also stays cached as FALSE
// until ResetClassicThemeCache.
BOOL IsClassicThemeActive()
{
    std::optional<BOOL>& cache = ClassicThemeCache();
    if (cache)
        return *cache;
    cache = FALSE;
    const auto value = platform::SettingsStore::Instance().GetValue("Software\\Microsoft\\Plus!\\Themes\\Current", "");
    if (!value || value->type != platform::ValueType::String)
        return FALSE;
    const QString text = QString::fromStdString(value->text);
    static const QString classic = QStringLiteral("Windows Classic.theme");
    // The match ignores case and looks only at the end of the path.
    cache = text.endsWith(classic, Qt::CaseInsensitive) ? TRUE : FALSE;
    return *cache;
}

void ResetClassicThemeCache()
{
    // The next IsClassicThemeActive call reads the settings again.
    ClassicThemeCache().reset();
}

// ---- construction and class-wide state ------------------------------------------------------

VarnMenu::VarnMenu(QWidget* parent)
    : QMenu(parent)
{
    // Devices ends with a separator and Tools starts with one; both stay.
    setSeparatorsCollapsible(false);
    setStyle(VarnMenuStyle::Instance());
    // Records are rebuilt each time the menu is about to show, so their states and texts match the
    // actions at that moment.
    connect(this, &QMenu::aboutToShow, this, [this] { PrepareSubMenus(this); });
}

VarnMenu::~VarnMenu()
{
    DestroyMenu();
}

// Both draw modes take the same value, so the look no longer depends on the theme. Only registered
// popups are restyled here.
void VarnMenu::SelectDrawStyle(int mode)
{
    g_nVarnMenuDrawModeThemed = mode;
    g_nVarnMenuDrawModeOther = mode;
    // The looks measure differently: every popup lays its items out again.
    for (VarnMenu* popup : g_VarnMenuPopups) {
        // A style-change event makes each popup lay out again before the repaint.
        QEvent changed(QEvent::StyleChange);
        QCoreApplication::sendEvent(popup, &changed);
        popup->update();
    }
}

void VarnMenu::SetImageSize(int width, int height)
{
    g_nVarnMenuImageWidth = width;
    g_nVarnMenuImageHeight = height;
}

// Checks membership in the popup registry by pointer.
BOOL VarnMenu::IsOwnMenu(const VarnMenu* menu)
{
    return IsOwnMenu(static_cast<const QMenu*>(menu));
}

BOOL VarnMenu::IsOwnMenu(const QMenu* handle)
{
    if (!handle)
        return FALSE;
    return std::find(g_VarnMenuPopups.begin(), g_VarnMenuPopups.end(), handle) != g_VarnMenuPopups.end();
}

void VarnMenu::PrepareSubMenus(VarnMenu* menu)
{
    if (menu)
        menu->RebuildItemRecords();
}

// True only when the version class is 7 and the classic theme is not active.
bool VarnMenu::IsThemedXP()
{
    return g_nWindowsVersionClass == 7 && !IsClassicThemeActive();
}

int VarnMenu::ActiveDrawMode()
{
    return IsThemedXP() ? g_nVarnMenuDrawModeThemed : g_nVarnMenuDrawModeOther;
}

// A second registration under the same id replaces the earlier items.
void VarnMenu::RegisterMenuTemplate(int id, std::vector<MenuTemplateItem> items)
{
    NumberedTemplates()[id] = std::move(items);
}

void VarnMenu::RegisterMenuTemplate(const QString& name, std::vector<MenuTemplateItem> items)
{
    NamedTemplates()[name.toUpper()] = std::move(items);
}

void VarnMenu::RegisterToolbarResource(int id, std::vector<UINT> commands)
{
    Toolbars()[id] = std::move(commands);
}

void VarnMenu::SetCommandActions(std::function<QAction*(UINT)> actions)
{
    CommandActions() = std::move(actions);
}

void VarnMenu::SetTextMeasure(std::function<int(const QString&)> measure)
{
    TextMeasure() = std::move(measure);
}

// Prefers an action from the command callback. Otherwise it makes one parented to this menu, with
// the command id in its data, which RebuildItemRecords reads back as the item's command.
QAction* VarnMenu::CommandAction(UINT command, const QString& text)
{
    if (CommandActions())
        if (QAction* shared = CommandActions()(command))
            return shared;
    auto* action = new QAction(text, this); // owned by this menu
    action->setData(command);
    return action;
}

// ---- records --------------------------------------------------------------------------------

int VarnMenu::GetMenuItemCount() const
{
    // Positions throughout count visible actions only; hidden ones have no position.
    int count = 0;
    for (const QAction* action : actions())
        if (action->isVisible())
            ++count;
    return count;
}

QAction* VarnMenu::ActionAt(int position) const
{
    if (position < 0)
        return nullptr;
    int i = 0;
    for (QAction* action : actions()) {
        if (!action->isVisible())
            continue;
        if (i++ == position)
            return action;
    }
    return nullptr;
}

// The inverse of ActionAt; it returns -1 for a hidden action or one not in this menu.
int VarnMenu::PositionOf(const QAction* action) const
{
    int i = 0;
    for (const QAction* a : actions()) {
        if (!a->isVisible())
            continue;
        if (a == action)
            return i;
        ++i;
    }
    return -1;
}

// Returns the item text with its shortcut appended after a tab when the text has no tab yet, so
// "Open" with Ctrl+O becomes "Open\tCtrl+O". Separators and null give empty text.
QString VarnMenu::MenuString(const QAction* action)
{
    if (!action || action->isSeparator())
        return {};
    QString text = action->text();
    if (!text.contains(u'\t') && !action->shortcut().isEmpty())
        text += u'\t' + action->shortcut().toString(QKeySequence::NativeText);
    return text;
}

void VarnMenu::EnsureRecords()
{
    // A record list that is out of step with the visible count is rebuilt even when no event
    // marked it stale.
    if (m_recordsStale || static_cast<size_t>(GetMenuItemCount()) != m_ItemRecords.size())
        RebuildItemRecords();
}

VarnMenuItemRecord* VarnMenu::RecordFor(const QAction* action)
{
    EnsureRecords();
    for (const auto& record : m_ItemRecords)
        if (record->m_pAction == action)
            return record.get();
    return nullptr;
}

// Any added, changed or removed action marks the records stale for the next EnsureRecords.
void VarnMenu::actionEvent(QActionEvent* event)
{
    QMenu::actionEvent(event);
    m_recordsStale = true;
}

void VarnMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // Notes the action last prepared for styling, after the base class has filled the option.
    m_styledAction = action;
}

// Builds one record per visible action in position order and reuses an existing record for the
// same action, so its text, command and image survive. Records of actions that are no longer
// visible are dropped.
void VarnMenu::RebuildItemRecords()
{
    // Clearing the match marks first lets each old record be claimed at most once, even when one
    // action appears twice.
    for (auto& record : m_ItemRecords)
        record->m_bMatched = FALSE;
    std::vector<std::unique_ptr<VarnMenuItemRecord>> list;
    const int count = GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        QAction* action = ActionAt(i);
        std::unique_ptr<VarnMenuItemRecord>* found = nullptr;
        for (auto& record : m_ItemRecords) {
            if (record && !record->m_bMatched && record->m_pAction == action) {
                found = &record;
                break;
            }
        }
        const UINT state = ActionState(action);
        const QString menuString = MenuString(action);
        std::unique_ptr<VarnMenuItemRecord> record;
        if (found) {
            record = std::move(*found);
            record->m_bMatched = TRUE;
            // Only a menu string changed since the record last took one replaces its text, so
            // padding given to the template's texts survives.
            if (menuString != record->m_notedMenuString) {
                if (!menuString.isEmpty())
                    record->m_pszText = menuString;
                record->m_notedMenuString = menuString;
            }
        } else {
            record = std::make_unique<VarnMenuItemRecord>();
            record->m_bMatched = TRUE;
            record->m_pAction = action;
            record->m_pszText = menuString;
            record->m_notedMenuString = menuString;
        }
        auto* popup = qobject_cast<VarnMenu*>(action->menu());
        if (action->menu()) {
            record->m_pPopup = popup;
            record->m_nCommand = 0;
            // Template-loaded popups keep plain popup flags; other popups carry the action's low
            // state bits (grayed, checked) and owner draw.
            record->m_nFlags = m_bLoadedFromTemplate ? (MF_BYPOSITION | MF_POPUP)
                                                     : ((state & 0xFF) | MF_POPUP | MF_BYPOSITION | MF_OWNERDRAW);
        } else if (action->isSeparator()) {
            // A reused separator keeps its earlier flags.
            if (!found)
                record->m_nFlags = state | MF_BYPOSITION | MF_OWNERDRAW | MF_SEPARATOR;
        } else {
            const UINT command = action->data().toUInt();
            // The command and image are taken only for a new record; a reused record keeps the
            // command it had.
            if (!found) {
                record->m_nCommand = command;
                // A command whose image is shared shows it on an item added by plain calls too.
                record->m_nGlobalImage = FindGlobalImage(command);
            }
            record->m_nFlags
                = m_bLoadedFromTemplate ? (MF_BYPOSITION | MF_STRING) : (state | MF_BYPOSITION | MF_OWNERDRAW);
        }
        list.push_back(std::move(record));
    }
    m_ItemRecords = std::move(list); // unmatched records go here
    m_recordsStale = false;
}

// ---- keys -----------------------------------------------------------------------------------

LRESULT VarnMenu::FindShortcutKey(QChar character, UINT flags, VarnMenu* menu)
{
    // Only popup menus are searched, and 0 means no match. The result's low word is the record
    // index, which equals the visible position after EnsureRecords.
    if (!menu || !(flags & MF_POPUP))
        return 0;
    const QChar key = character.toLower();
    menu->EnsureRecords();
    for (size_t i = 0; i < menu->m_ItemRecords.size(); ++i) {
        // Both the text and the key are lower-cased, so matching ignores case.
        const QString text = menu->m_ItemRecords[i]->m_pszText.toLower();
        for (qsizetype j = 0; j + 1 < text.size(); ++j) {
            if (text[j] != u'&')
                continue;
            if (text[j + 1] == u'&') {
                ++j; // "&&" is a plain "&"
                continue;
            }
            // "&File" matches 'f'; "Save && &Quit" skips the "&&" and matches 'q'. The first
            // matching item wins.
            if (text[j + 1] == key)
                return MakeMenuCharResult(static_cast<int>(i), 2);
        }
    }
    return 0;
}

void VarnMenu::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Ctrl combinations and non-printable keys go to QMenu unchanged.
    if (!(event->modifiers() & Qt::ControlModifier) && typed.size() == 1 && typed[0].isPrint()) {
        const LRESULT hit = FindShortcutKey(typed[0], MF_POPUP, this);
        if (QAction* action = hit ? ActionAt(static_cast<int>(hit & 0xFFFF)) : nullptr) {
            // QMenu alone only moves to the next item of a repeated mnemonic; the first one runs.
            setActiveAction(action);
            // A synthetic Return runs the chosen item through QMenu's own handling.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QMenu::keyPressEvent(&enter);
            return;
        }
    }
    QMenu::keyPressEvent(event);
}

// ---- templates ------------------------------------------------------------------------------

BOOL VarnMenu::LoadMenuTemplate(int resource)
{
    const auto it = NumberedTemplates().find(resource);
    if (it == NumberedTemplates().end())
        return FALSE;
    return ParseTemplate(it->second) ? TRUE : FALSE;
}

BOOL VarnMenu::LoadMenuTemplate(const QString& name)
{
    const auto it = NamedTemplates().find(name.toUpper());
    if (it == NamedTemplates().end())
        return FALSE;
    return ParseTemplate(it->second) ? TRUE : FALSE;
}

// Builds the menu from a flat item list, in which MF_POPUP opens a nested popup and MF_END closes
// the current level. Existing contents are destroyed first. A list that ends before every level
// has closed destroys everything and returns false.
bool VarnMenu::ParseTemplate(const std::vector<MenuTemplateItem>& items)
{
    DestroyMenu();
    struct Level {
        VarnMenu* menu;
        bool ending;
    };
    // [Popup File, Open, Exit|END, Popup Help|END, About|END] puts Open and Exit in File and
    // closes it, then opens Help. About's END closes Help and then the bar, which Help's END had
    // marked as ending.
    std::vector<Level> stack { { this, false } };
    size_t next = 0;
    while (!stack.empty()) {
        if (next >= items.size()) {
            // The last popup never closed: nothing of it stays.
            DestroyMenu();
            return false;
        }
        const MenuTemplateItem& item = items[next++];
        const bool end = (item.option & MF_END) != 0;
        const UINT flags = item.option & ~MF_END;
        VarnMenu* top = stack.back().menu;
        if (flags & MF_POPUP) {
            // An END on a popup item marks the level that holds it; that level closes only once
            // the popup's own last item closes.
            if (end)
                stack.back().ending = true;
            std::unique_ptr<VarnMenu> popup = top->MakePopup();
            VarnMenu* raw = popup.get();
            top->AppendItem(item.text, flags, std::move(popup));
            stack.push_back({ raw, false });
        } else {
            top->AppendItem(item.text, flags, item.command, -1);
            if (end)
                stack.back().ending = true;
            // Each closing level pads its accelerator column before it is popped, so nested popups
            // are aligned first and the bar last.
            while (!stack.empty() && stack.back().ending) {
                stack.back().menu->AlignAccelerators();
                stack.pop_back();
            }
        }
    }
    // The bar's own items are plain text items.
    for (auto& record : m_ItemRecords)
        record->m_nFlags = record->m_pPopup ? (MF_BYPOSITION | MF_POPUP) : (MF_BYPOSITION | MF_STRING);
    // Set last; RebuildItemRecords reads it to keep template flags on later rebuilds.
    m_bLoadedFromTemplate = TRUE;
    return true;
}

// Pads each tabbed item's label with spaces so the accelerator texts line up; the target is the
// widest label plus one space. With a 40 px target and 4 px spaces, a 30 px label gets three
// blanks (34, 38, 42).
void VarnMenu::AlignAccelerators()
{
    const QFontMetrics metrics(QApplication::font("QMenu"));
    // A registered measure replaces the font metrics for every width here.
    auto width = [&](const QString& s) { return TextMeasure() ? TextMeasure()(s) : metrics.horizontalAdvance(s); };
    int widest = 0;
    for (const auto& record : m_ItemRecords)
        widest = std::max(widest, width(LabelOf(record->m_pszText) + u' '));
    for (auto& record : m_ItemRecords) {
        const qsizetype tab = record->m_pszText.indexOf(u'\t');
        if (tab < 0)
            continue;
        QString label = record->m_pszText.left(tab);
        int w = width(label);
        while (w < widest) {
            const int wider = width(label + u' ');
            if (wider <= w)
                break; // a blank that adds nothing would pad for ever
            label += u' ';
            w = wider;
        }
        record->m_pszText = label + record->m_pszText.mid(tab);
    }
}

// For a template-loaded menu, returns the gap between visible positions and record indices. The
// first action whose text equals some record's text gives position minus index, so action 2
// matching record 0 gives 2. A negative gap or no match gives 0.
int VarnMenu::GetPositionOffset()
{
    if (!m_bLoadedFromTemplate)
        return 0;
    const int count = GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        const QString menuString = ActionAt(i)->text();
        if (menuString.isEmpty())
            continue;
        for (size_t j = 0; j < m_ItemRecords.size(); ++j) {
            if (m_ItemRecords[j]->m_pszText == menuString)
                return i >= static_cast<int>(j) ? i - static_cast<int>(j) : 0;
        }
    }
    return 0;
}

// Pairs positions from the offset with records in order, and gives the record at each position
// that holds a submenu the plain popup flags again.
void VarnMenu::RestorePopupItems()
{
    const int count = GetMenuItemCount();
    size_t record = 0;
    for (int position = GetPositionOffset(); position < count && record < m_ItemRecords.size(); ++position, ++record) {
        if (ActionAt(position)->menu())
            m_ItemRecords[record]->m_nFlags = MF_BYPOSITION | MF_POPUP;
    }
}

// Empties the menu: unregisters it and every popup it owns, removes its actions, destroys the
// owned popups from the last one back, and drops its records. Check images are released only when
// they are not shared from a parent.
void VarnMenu::DestroyMenu()
{
    g_VarnMenuPopups.erase(std::remove(g_VarnMenuPopups.begin(), g_VarnMenuPopups.end(), this), g_VarnMenuPopups.end());
    clear();
    while (!m_OwnPopups.empty()) {
        VarnMenu* popup = m_OwnPopups.back().get();
        g_VarnMenuPopups.erase(
            std::remove(g_VarnMenuPopups.begin(), g_VarnMenuPopups.end(), popup), g_VarnMenuPopups.end());
        // Moving the popup out before it is destroyed leaves the list consistent while its
        // destructor runs its own DestroyMenu.
        std::unique_ptr<VarnMenu> gone = std::move(m_OwnPopups.back());
        m_OwnPopups.pop_back();
    }
    m_ItemRecords.clear();
    if (m_pCheckImages && !m_bCheckImagesShared)
        m_pCheckImages.reset();
    m_bLoadedFromTemplate = FALSE;
    // An empty menu has no records, so nothing is stale.
    m_recordsStale = false;
}

// ---- popups ---------------------------------------------------------------------------------

std::unique_ptr<VarnMenu> VarnMenu::MakePopup()
{
    // The popup is parented to this menu and takes its check bitmap ids and check images. The
    // images are marked shared so the popup's DestroyMenu leaves them alone. Registration is left
    // to RegisterPopup.
    auto popup = std::make_unique<VarnMenu>(this);
    popup->m_nUnselectedCheckBitmap = m_nUnselectedCheckBitmap;
    popup->m_nSelectedCheckBitmap = m_nSelectedCheckBitmap;
    popup->m_pCheckImages = m_pCheckImages;
    popup->m_bCheckImagesShared = TRUE;
    return popup;
}

void VarnMenu::RegisterPopup(VarnMenu* popup)
{
    // There is no duplicate check: registering twice adds two entries, and DestroyMenu's remove
    // drops both.
    g_VarnMenuPopups.push_back(popup);
}
