// VarnMenu's items: adding, appending and inserting them, changing their texts, finding them by
// command, text or popup, and removing or deleting them.

#include "controls/ui/menu/VarnMenu.h"

#include <QAction>
#include <QPixmap>

#include <algorithm>

namespace {

// Separator records are recognised by flags alone, whatever their command.
bool IsSeparatorFlags(UINT flags)
{
    return (flags & MF_SEPARATOR) != 0;
}

} // namespace

// ---- adding items ---------------------------------------------------------------------------

std::unique_ptr<VarnMenuItemRecord> VarnMenu::NewRecord(const QString& text, UINT command, int imageResource)
{
    // A negative resource reuses the command's shared image, or -1 when there is none. Otherwise
    // the resource is loaded and its image for the command is stored in the shared store. The
    // action fields are filled in later by AddItem.
    auto record = std::make_unique<VarnMenuItemRecord>();
    record->SetText(text);
    if (imageResource < 0) {
        record->m_nGlobalImage = FindGlobalImage(command);
    } else {
        int index = 0;
        // The result is ignored: when the command is not on that toolbar, index stays 0 and the
        // first image is used.
        FindToolbarImage(command, imageResource, index);
        ImageList images(g_nVarnMenuImageWidth, g_nVarnMenuImageHeight);
        if (AddResourceImage(images, imageResource))
            record->m_nGlobalImage = StoreGlobalImage(images, index, command);
    }
    return record;
}

BOOL VarnMenu::AddItem(int position, const QString& text, UINT flags, UINT command, std::unique_ptr<VarnMenu> popup,
    std::unique_ptr<VarnMenuItemRecord> record)
{
    QAction* action = nullptr;
    VarnMenu* raw = popup.get();
    // A popup item carries no command. The popup's ownership moves into m_OwnPopups, so it lives
    // until this menu is destroyed or the item is removed.
    if (raw) {
        raw->setTitle(text);
        action = raw->menuAction();
        flags |= MF_POPUP | MF_OWNERDRAW;
        command = 0;
        RegisterPopup(raw);
        m_OwnPopups.push_back(std::move(popup));
    } else if (command == 0 || (flags & MF_SEPARATOR)) {
        command = 0;
        flags = (flags & MF_BYPOSITION) ? (MF_BYPOSITION | MF_OWNERDRAW | MF_SEPARATOR) : (MF_OWNERDRAW | MF_SEPARATOR);
        action = new QAction(this); // owned by this menu
        action->setSeparator(true);
    } else {
        flags |= MF_OWNERDRAW;
        action = CommandAction(command, text);
    }
    // An action already in this menu moves; its old record goes.
    if (const int old = PositionOf(action); old >= 0 && static_cast<size_t>(old) < m_ItemRecords.size()
        && m_ItemRecords[static_cast<size_t>(old)]->m_pAction == action) {
        // The stale record goes, and a later target shifts left to match. For example, moving an
        // item from 1 to 4 erases record 1 and inserts at 3.
        m_ItemRecords.erase(m_ItemRecords.begin() + old);
        if (position > old)
            --position;
    }
    QAction* before = position < 0 ? nullptr : ActionAt(position);
    if (before == action)
        before = nullptr;
    insertAction(before, action);
    if (!action->isVisible())
        return TRUE; // a hidden action is no item; it gets its record when it shows
    record->m_pAction = action;
    record->m_pPopup = raw;
    record->m_nFlags = flags;
    record->m_nCommand = command;
    record->m_notedMenuString = MenuString(action);
    // A position past the end is clamped, so the record is appended.
    size_t at = position < 0 ? m_ItemRecords.size() : std::min(static_cast<size_t>(position), m_ItemRecords.size());
    m_ItemRecords.insert(m_ItemRecords.begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
    // Records are flagged as out of step whenever their count differs from the menu's item count.
    m_recordsStale = static_cast<size_t>(GetMenuItemCount()) != m_ItemRecords.size();
    return TRUE;
}

BOOL VarnMenu::AppendItem(const QString& text, UINT flags, UINT command, int imageResource)
{
    if (flags & MF_POPUP)
        return FALSE; // a popup item comes with its menu (the form below)
    auto record = NewRecord(text, command, imageResource);
    const BOOL done = AddItem(-1, text, flags, command, nullptr, std::move(record));
    // In a menu loaded from a template, RestorePopupItems runs after every append.
    if (m_bLoadedFromTemplate)
        RestorePopupItems();
    return done;
}

BOOL VarnMenu::AppendItem(const QString& text, UINT flags, UINT command, const ImageList* images, int index)
{
    if (flags & MF_POPUP)
        return FALSE;
    // Unlike the resource form, this form gives the item its own copy of the chosen image, drawn
    // from index 0, and leaves the shared store untouched.
    auto record = std::make_unique<VarnMenuItemRecord>();
    record->SetText(text);
    if (images) {
        record->m_nImageResource = 0;
        record->m_nImageIndex = 0;
        record->m_pImages = std::make_unique<ImageList>();
        CopyImage(images, index, *record->m_pImages);
    }
    return AddItem(-1, text, flags, command, nullptr, std::move(record));
}

BOOL VarnMenu::AppendItem(const QString& text, UINT flags, std::unique_ptr<VarnMenu> popup)
{
    if (!popup)
        return FALSE;
    auto record = std::make_unique<VarnMenuItemRecord>();
    record->SetText(text);
    const BOOL done = AddItem(-1, text, flags | MF_POPUP, 0, std::move(popup), std::move(record));
    if (m_bLoadedFromTemplate)
        RestorePopupItems();
    return done;
}

BOOL VarnMenu::InsertWithResource(
    UINT position, const QString& text, UINT flags, UINT command, int imageResource, std::unique_ptr<VarnMenu> popup)
{
    // Without MF_BYPOSITION, position is a command. The item is inserted in whichever menu of the
    // tree holds that command, at that command's position, and 0 is returned when no item has it.
    if (!(flags & MF_BYPOSITION)) {
        int found = -1;
        VarnMenu* holder = FindCommandItem(position, found);
        if (!holder)
            return 0;
        return holder->InsertWithResource(
            static_cast<UINT>(found), text, flags | MF_BYPOSITION, command, imageResource, std::move(popup));
    }
    // A position of (UINT)-1 means append.
    int at = position == static_cast<UINT>(-1) ? -1 : static_cast<int>(position);
    // For popups in template-loaded menus, positions at or past GetPositionOffset() are shifted
    // down by it. For example, with offset 2, position 5 becomes 3.
    if (popup && m_bLoadedFromTemplate && at >= 0) {
        const int offset = GetPositionOffset();
        if (at >= offset)
            at -= offset;
    }
    std::unique_ptr<VarnMenuItemRecord> record;
    // A popup item gets a plain record without an image, while command items load theirs through
    // NewRecord.
    if (popup) {
        record = std::make_unique<VarnMenuItemRecord>();
        record->SetText(text);
    } else {
        record = NewRecord(text, command, imageResource);
    }
    const BOOL done = AddItem(at, text, flags, command, std::move(popup), std::move(record));
    if (m_bLoadedFromTemplate)
        RestorePopupItems();
    return done;
}

BOOL VarnMenu::InsertItem(UINT position, const QString& text, UINT flags, UINT command, int imageResource)
{
    if (flags & MF_POPUP)
        return FALSE;
    return InsertWithResource(position, text, flags, command, imageResource, nullptr);
}

BOOL VarnMenu::InsertItem(UINT position, const QString& text, UINT flags, std::unique_ptr<VarnMenu> popup)
{
    if (!popup)
        return FALSE;
    return InsertWithResource(position, text, flags | MF_POPUP, 0, -1, std::move(popup));
}

BOOL VarnMenu::InsertItem(
    UINT position, const QString& text, UINT flags, UINT command, const ImageList* images, int index)
{
    if (flags & MF_POPUP)
        return FALSE;
    if (!(flags & MF_BYPOSITION)) {
        int found = -1;
        VarnMenu* holder = FindCommandItem(position, found);
        if (!holder)
            return 0;
        return holder->InsertItem(static_cast<UINT>(found), text, flags | MF_BYPOSITION, command, images, index);
    }
    auto record = std::make_unique<VarnMenuItemRecord>();
    record->SetText(text);
    // Here the image goes into the shared per-command store, not into a per-item list as in the
    // list form of AppendItem.
    if (images)
        record->m_nGlobalImage = StoreGlobalImage(*images, index, command);
    const int at = position == static_cast<UINT>(-1) ? -1 : static_cast<int>(position);
    return AddItem(at, text, flags, command, nullptr, std::move(record));
}

// These AppendMenu and InsertMenu forms only reorder arguments onto the item methods.
BOOL VarnMenu::AppendMenu(UINT flags, UINT command, const QString& text, int imageResource)
{
    return AppendItem(text, flags, command, imageResource);
}

BOOL VarnMenu::AppendMenu(UINT flags, UINT command, const QString& text, const ImageList* images, int index)
{
    return AppendItem(text, flags, command, images, index);
}

BOOL VarnMenu::AppendMenu(UINT flags, UINT command, const QString& text, const QPixmap* bitmap)
{
    // A null or empty bitmap appends the item without an image.
    if (!bitmap || bitmap->isNull())
        return AppendItem(text, flags, command, nullptr, 0);
    ImageList images(g_nVarnMenuImageWidth, g_nVarnMenuImageHeight);
    images.Add(*bitmap, ImageTransparentColour());
    return AppendItem(text, flags, command, &images, 0);
}

BOOL VarnMenu::InsertMenu(UINT position, UINT flags, UINT command, const QString& text, int imageResource)
{
    return InsertItem(position, text, flags, command, imageResource);
}

BOOL VarnMenu::InsertMenu(
    UINT position, UINT flags, UINT command, const QString& text, const ImageList* images, int index)
{
    return InsertItem(position, text, flags, command, images, index);
}

BOOL VarnMenu::InsertMenu(UINT position, UINT flags, UINT command, const QString& text, const QPixmap* bitmap)
{
    if (!bitmap || bitmap->isNull())
        return InsertItem(position, text, flags, command, nullptr, 0);
    ImageList images(g_nVarnMenuImageWidth, g_nVarnMenuImageHeight);
    images.Add(*bitmap, ImageTransparentColour());
    return InsertItem(position, text, flags, command, &images, 0);
}

VarnMenu* VarnMenu::AppendPopup(const QString& text)
{
    // The returned pointer is owned by this menu once the append succeeds.
    std::unique_ptr<VarnMenu> popup = MakePopup();
    VarnMenu* raw = popup.get();
    return AppendItem(text, MF_POPUP, std::move(popup)) ? raw : nullptr;
}

// ---- changing items -------------------------------------------------------------------------

bool VarnMenu::ChangeCommandItems(
    const std::optional<QString>& text, UINT command, const std::function<void(VarnMenuItemRecord&)>& change)
{
    // Visits every item with the command across the menu tree. Each step restarts the search from
    // this menu and skips the menu/position pairs already visited, so the loop ends after the last
    // unvisited match.
    int position = -1;
    VarnMenu* holder = FindCommandItem(command, position);
    if (!holder)
        return false;
    std::vector<VarnMenu*> menus;
    std::vector<int> positions;
    while (holder) {
        VarnMenuItemRecord& record = *holder->m_ItemRecords[static_cast<size_t>(position)];
        if (text)
            record.SetText(*text);
        change(record);
        // Changed items drop the by-position bit and become owner-drawn.
        record.m_nFlags = (record.m_nFlags & ~MF_BYPOSITION) | MF_OWNERDRAW;
        record.m_nCommand = command;
        menus.push_back(holder);
        positions.push_back(position);
        holder = FindNextCommandItem(command, position, menus, positions);
    }
    return true;
}

BOOL VarnMenu::SetItemText(UINT position, const QString& text, UINT flags)
{
    // Addressed by command: the call is forwarded to the menu holding the first matching item,
    // using its position there.
    if (!(flags & MF_BYPOSITION)) {
        int found = -1;
        VarnMenu* holder = FindCommandItem(position, found);
        return holder ? holder->SetItemText(static_cast<UINT>(found), text, MF_BYPOSITION) : FALSE;
    }
    EnsureRecords();
    // Out-of-range positions fail, including positions from an empty menu.
    if (position >= m_ItemRecords.size())
        return FALSE;
    m_ItemRecords[position]->SetText(text);
    return TRUE;
}

BOOL VarnMenu::GetItemText(UINT position, QString& text, UINT flags)
{
    if (!(flags & MF_BYPOSITION)) {
        int found = -1;
        VarnMenu* holder = FindCommandItem(position, found);
        return holder ? holder->GetItemText(static_cast<UINT>(found), text, MF_BYPOSITION) : FALSE;
    }
    EnsureRecords();
    if (position >= m_ItemRecords.size())
        return FALSE;
    text = m_ItemRecords[position]->GetText();
    return TRUE;
}

// ---- finding --------------------------------------------------------------------------------

VarnMenu* VarnMenu::FindCommandItem(UINT command, int& position)
{
    return FindNextCommandItem(command, position, {}, {});
}

// Depth-first search: a popup's contents are searched where the popup sits, before the items after
// it. Popup items and separators never match themselves. On failure, position is -1.
VarnMenu* VarnMenu::FindNextCommandItem(
    UINT command, int& position, const std::vector<VarnMenu*>& menus, const std::vector<int>& positions)
{
    EnsureRecords();
    for (size_t i = 0; i < m_ItemRecords.size(); ++i) {
        const VarnMenuItemRecord& record = *m_ItemRecords[i];
        if (record.m_pPopup) {
            if (VarnMenu* found = record.m_pPopup->FindNextCommandItem(command, position, menus, positions))
                return found;
            continue;
        }
        if (IsSeparatorFlags(record.m_nFlags) || record.m_nCommand != command)
            continue;
        bool visited = false;
        // An item is skipped when its own menu and position appear together as a pair at the same
        // index in menus and positions.
        for (size_t v = 0; v < menus.size() && v < positions.size(); ++v)
            visited = visited || (menus[v] == this && positions[v] == static_cast<int>(i));
        if (!visited) {
            position = static_cast<int>(i);
            return this;
        }
    }
    position = -1;
    return nullptr;
}

VarnMenuItemRecord* VarnMenu::FindItemRecord(UINT command)
{
    int position = -1;
    VarnMenu* holder = FindCommandItem(command, position);
    // The record belongs to the menu that holds it, which may be a popup rather than this menu.
    return holder ? holder->m_ItemRecords[static_cast<size_t>(position)].get() : nullptr;
}

VarnMenuItemRecord* VarnMenu::FindItemRecordByText(const QString& text)
{
    EnsureRecords();
    for (const auto& record : m_ItemRecords) {
        // An item's own text is checked before the contents of its popup.
        if (record->m_pszText == text)
            return record.get();
        if (record->m_pPopup)
            if (VarnMenuItemRecord* found = record->m_pPopup->FindItemRecordByText(text))
                return found;
    }
    return nullptr;
}

int VarnMenu::FindItemPosition(const QString& text)
{
    EnsureRecords();
    // Only this menu's direct items are searched. A menu holding only popup items, or no items,
    // returns -1 even when a popup's text matches.
    const bool hasCommandItem
        = std::any_of(m_ItemRecords.begin(), m_ItemRecords.end(), [](const auto& record) { return !record->m_pPopup; });
    if (!hasCommandItem)
        return -1;
    for (size_t i = 0; i < m_ItemRecords.size(); ++i)
        if (m_ItemRecords[i]->m_pszText == text)
            return static_cast<int>(i);
    return -1;
}

VarnMenu* VarnMenu::GetSubMenu(const QString& text)
{
    const int count = GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        QAction* action = ActionAt(i);
        // Compares the action's text on direct items only. The cast yields nullptr when the
        // submenu is not a VarnMenu.
        if (action->menu() && action->text() == text)
            return qobject_cast<VarnMenu*>(action->menu());
    }
    return nullptr;
}

VarnMenu* VarnMenu::FindPopupByText(const QString& text)
{
    EnsureRecords();
    for (const auto& record : m_ItemRecords) {
        if (!record->m_pPopup)
            continue;
        // Only owner-drawn popup records match. Nested popups are searched after their parent's
        // own text is checked.
        if ((record->m_nFlags & MF_OWNERDRAW) && record->m_pszText == text)
            return record->m_pPopup;
        if (VarnMenu* found = record->m_pPopup->FindPopupByText(text))
            return found;
    }
    return nullptr;
}

// ---- removing -------------------------------------------------------------------------------

BOOL VarnMenu::RemoveItem(UINT position, UINT flags)
{
    return RemoveOrDelete(position, flags, Removal::Remove);
}

BOOL VarnMenu::DeleteItem(UINT position, UINT flags)
{
    return RemoveOrDelete(position, flags, Removal::Delete);
}

BOOL VarnMenu::RemoveOrDelete(UINT position, UINT flags, Removal how)
{
    if (!(flags & MF_BYPOSITION)) {
        int found = -1;
        VarnMenu* holder = FindCommandItem(position, found);
        return holder ? holder->RemoveOrDelete(static_cast<UINT>(found), flags | MF_BYPOSITION, how) : FALSE;
    }
    EnsureRecords();
    // The action is found by its position among the menu's actions. Its record is then matched
    // separately in each branch below.
    QAction* action = ActionAt(static_cast<int>(position));
    if (!action)
        return FALSE;
    auto eraseRecord = [this](auto match) {
        const auto it = std::find_if(m_ItemRecords.begin(), m_ItemRecords.end(), match);
        if (it != m_ItemRecords.end())
            m_ItemRecords.erase(it);
    };
    if (action->menu()) {
        auto* popup = qobject_cast<VarnMenu*>(action->menu());
        removeAction(action);
        if (popup) {
            // The popup leaves the global popup list before its own items are removed.
            g_VarnMenuPopups.erase(
                std::remove(g_VarnMenuPopups.begin(), g_VarnMenuPopups.end(), popup), g_VarnMenuPopups.end());
            // Its items are removed from last to first, so the positions still to be visited do
            // not shift.
            for (int i = popup->GetMenuItemCount() - 1; i >= 0; --i)
                popup->RemoveOrDelete(static_cast<UINT>(i), MF_BYPOSITION, how);
            const auto rit = std::find_if(m_ItemRecords.rbegin(), m_ItemRecords.rend(),
                [popup](const auto& record) { return record->m_pPopup == popup; });
            if (rit != m_ItemRecords.rend())
                m_ItemRecords.erase(std::next(rit).base());
            const auto own = std::find_if(
                m_OwnPopups.begin(), m_OwnPopups.end(), [popup](const auto& p) { return p.get() == popup; });
            if (own != m_OwnPopups.end()) {
                // The popup is moved out of m_OwnPopups and destroyed when this block ends, after
                // the vector entry is gone. Popups this menu does not own are left alive.
                std::unique_ptr<VarnMenu> gone = std::move(*own);
                m_OwnPopups.erase(own);
            }
        }
    } else if (action->isSeparator()) {
        const size_t at = position;
        // Removal always drops the separator's record, while deletion drops it only when the
        // record's text is empty.
        if (at < m_ItemRecords.size() && (how == Removal::Remove || m_ItemRecords[at]->m_pszText.isEmpty()))
            m_ItemRecords.erase(m_ItemRecords.begin() + static_cast<std::ptrdiff_t>(at));
        removeAction(action);
        // Only actions parented to this menu are deleted, and deleteLater defers this to the event
        // loop, so the action stays valid for now.
        if (action->parent() == this)
            action->deleteLater();
    } else {
        const UINT command = action->data().toUInt();
        const size_t at = position;
        // The record at the same position is preferred when it holds this action. Otherwise the
        // first command record with the action's command goes.
        if (at < m_ItemRecords.size() && m_ItemRecords[at]->m_pAction == action)
            m_ItemRecords.erase(m_ItemRecords.begin() + static_cast<std::ptrdiff_t>(at));
        else
            eraseRecord([command](const auto& record) {
                return !record->m_pPopup && !IsSeparatorFlags(record->m_nFlags) && record->m_nCommand == command;
            });
        removeAction(action);
        if (action->parent() == this)
            action->deleteLater();
    }
    // Rechecks whether the records still match the item count, as in AddItem.
    m_recordsStale = static_cast<size_t>(GetMenuItemCount()) != m_ItemRecords.size();
    return TRUE;
}

int VarnMenu::RemoveOrDeleteByText(const QString& text, int mode, Removal how)
{
    const int position = FindItemPosition(text);
    if (position < 0)
        return -1;
    RemoveOrDelete(static_cast<UINT>(position), MF_BYPOSITION, how);
    // The item before goes too; the system's text would reach position -1 for a text at 0.
    const int times = (mode == 1 || mode == 2) ? 1 : mode == 3 ? 2 : 0;
    // After each removal the next earlier item moves into position - 1. For example, with the text
    // at 4 and mode 3, items 4, 3 and then the original 2 go.
    for (int i = 0; i < times && position - 1 >= 0; ++i)
        RemoveOrDelete(static_cast<UINT>(position - 1), MF_BYPOSITION, how);
    // Returns the found position, or -1 when the text is not among this menu's direct items.
    return position;
}

int VarnMenu::RemoveItemByText(const QString& text, int mode)
{
    return RemoveOrDeleteByText(text, mode, Removal::Remove);
}

int VarnMenu::DeleteItemByText(const QString& text, int mode)
{
    return RemoveOrDeleteByText(text, mode, Removal::Delete);
}
