// VarnMenu's images: item images and colour swatches, toolbar images, check bitmaps, the image
// background, the shared per-command image store and the bitmap resources they are loaded from.

#include "controls/ui/menu/VarnMenu.h"

#include "controls/ui/menu/VarnMenuInternal.h"

#include "platform/Resources.h"
#include "platform/ui/GdiShim.h"
#include "platform/ui/QtServices.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>

#include <algorithm>

// The shared per-command image store. Image i belongs to the command at index i of
// g_VarnMenuImageCommands: StoreGlobalImage appends a command only when its image was added, and
// FindGlobalImage returns that vector index as the image index.
ImageList g_VarnMenuImages;
std::vector<UINT> g_VarnMenuImageCommands;
// Set to TRUE by AddResourceImage when a bitmap is not a 16-colour one and goes the magenta-keyed
// path instead of the palette mapping.
BOOL g_bVarnMenuPlainBitmaps = FALSE;

using varnmenu::Toolbars;

namespace {

// The resource's image, bitmap files of any format Qt reads.
std::optional<QImage> LoadBitmapResource(int resource)
{
    // Returns nullopt both when the "BITMAP" resource is missing and when Qt cannot decode its
    // bytes.
    const std::optional<QByteArray> data = platform::LoadResource("BITMAP", resource);
    if (!data)
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(*data))
        return std::nullopt;
    return image;
}

// A 16-colour bitmap with the standard black, greys and white turned into the button colours.
std::optional<QImage> LoadSystemColorBitmap(int resource)
{
    std::optional<QImage> image = LoadBitmapResource(resource);
    // Only palette images with exactly 16 entries are mapped. Everything else returns nullopt, so
    // AddResourceImage falls back to the plain load.
    if (!image || image->colorCount() != 16)
        return std::nullopt;
    QList<QRgb> table = image->colorTable();
    for (QRgb& entry : table) {
        // The alpha byte is masked off so that only RGB is compared. For example, a 0xFF808080
        // entry becomes 0x808080 and maps to the button shadow.
        const QRgb rgb = entry & 0xFFFFFF;
        // 0xFFFFFFFF marks "no mapping". Palette entries other than the four standard greys keep
        // their colour.
        COLORREF to = 0xFFFFFFFF;
        if (rgb == 0x000000)
            to = GetSysColor(COLOR_BTNTEXT);
        else if (rgb == 0x808080)
            to = GetSysColor(COLOR_BTNSHADOW);
        else if (rgb == 0xC0C0C0)
            to = GetSysColor(COLOR_BTNFACE);
        else if (rgb == 0xFFFFFF)
            to = GetSysColor(COLOR_BTNHIGHLIGHT);
        // COLORREF keeps its channels in a different byte order than QRgb, so each channel is
        // taken out with GetRValue, GetGValue and GetBValue and rebuilt with qRgb.
        if (to != 0xFFFFFFFF)
            entry = qRgb(GetRValue(to), GetGValue(to), GetBValue(to));
    }
    // colorTable() handed back a copy, so the edited table has to be written back for the mapping
    // to take effect.
    image->setColorTable(table);
    return image;
}

} // namespace

// ---- item images and colours ----------------------------------------------------------------

BOOL VarnMenu::SetItemImage(const std::optional<QString>& text, UINT command, int imageResource)
{
    // Every item with this command, in this menu and its popups, drops its per-item image so that
    // the shared one is drawn. NewRecord loads the resource into the shared store at the command's
    // toolbar index. Only the global index of its temporary record is kept; the record itself is
    // discarded.
    const bool found = ChangeCommandItems(text, command, [&](VarnMenuItemRecord& record) {
        record.m_nImageResource = -1;
        record.m_nImageIndex = -1;
        record.m_pImages.reset();
        record.m_nGlobalImage = NewRecord(QString(), command, imageResource)->m_nGlobalImage;
    });
    if (!found) {
        // No item yet: the command's shared image is stored for the items it gets later.
        NewRecord(QString(), command, imageResource);
        // FALSE means no item was changed, even though the image is now in the shared store.
        return FALSE;
    }
    return TRUE;
}

// With keepWhenNull true, a null list leaves the items' images untouched. With it false, the
// per-item image is cleared but m_nGlobalImage is kept. In both cases the text and flags are still
// updated by ChangeCommandItems.
BOOL VarnMenu::SetItemImageFromList(
    const std::optional<QString>& text, UINT command, const ImageList* images, int index, bool keepWhenNull)
{
    const bool found = ChangeCommandItems(text, command, [&](VarnMenuItemRecord& record) {
        if (images || !keepWhenNull) {
            record.m_nImageResource = -1;
            record.m_nImageIndex = -1;
            if (images)
                record.m_nGlobalImage = StoreGlobalImage(*images, index, command);
        }
    });
    // Without a matching item, the image is still stored per command, so NewRecord picks it up for
    // items added later.
    if (!found) {
        if (images)
            StoreGlobalImage(*images, index, command);
        return FALSE;
    }
    return TRUE;
}

// Passes keepWhenNull as true, so a null list only changes the text and makes the items
// owner-drawn.
BOOL VarnMenu::SetItemImage(const std::optional<QString>& text, UINT command, const ImageList* images, int index)
{
    return SetItemImageFromList(text, command, images, index, true);
}

BOOL VarnMenu::SetItemImage(const std::optional<QString>& text, UINT command, const QPixmap* bitmap)
{
    // A null or empty bitmap changes only the text.
    if (!bitmap || bitmap->isNull())
        return SetItemImageFromList(text, command, nullptr, 0, true);
    // The bitmap goes into a one-image list, keyed on ImageTransparentColour(), and is then copied
    // into the shared store from index 0.
    ImageList images(g_nVarnMenuImageWidth, g_nVarnMenuImageHeight);
    images.Add(*bitmap, ImageTransparentColour());
    return SetItemImageFromList(text, command, &images, 0, true);
}

// Draws a colour rectangle centred on a full menu-image-sized background that matches the menu
// face.
QImage VarnMenu::PaintColorSwatch(COLORREF fill, COLORREF border, std::optional<Qt::BrushStyle> hatch, QSize size) const
{
    const int w = g_nVarnMenuImageWidth, h = g_nVarnMenuImageHeight;
    QImage image(w, h, QImage::Format_RGB32);
    // The background follows the theme: button face when themed, menu colour otherwise.
    image.fill(platform::ToQColor(GetSysColor(IsThemedXP() ? COLOR_BTNFACE : COLOR_MENU)));
    QPainter p(&image);
    // Integer division centres the swatch. For example, a 16x15 image with a 10x10 swatch gives x
    // = 3 and y = 2.
    const int x = (w - size.width()) / 2, y = (h - size.height()) / 2;
    // A pen width of 0 is Qt's one-pixel cosmetic pen.
    p.setPen(QPen(platform::ToQColor(border), 0));
    p.setBrush(QBrush(platform::ToQColor(fill), hatch.value_or(Qt::SolidPattern)));
    // The rectangle covers size.width() × size.height() pixels, its border included.
    p.drawRect(x, y, size.width() - 1, size.height() - 1);
    // The painter is ended before the image is returned by value.
    p.end();
    return image;
}

BOOL VarnMenu::SetItemColor(const std::optional<QString>& text, UINT command, COLORREF fill, COLORREF border,
    std::optional<Qt::BrushStyle> hatch, std::optional<QSize> size)
{
    // Without a size, the swatch fills the whole image, so its border lies on the image edge.
    const QSize swatch = size.value_or(QSize(g_nVarnMenuImageWidth, g_nVarnMenuImageHeight));
    const QPixmap bitmap = QPixmap::fromImage(PaintColorSwatch(fill, border, hatch, swatch));
    return SetItemImage(text, command, &bitmap);
}

// Uses the first record whose text matches, searched depth-first through the popups. It returns
// TRUE even when the image fails to load.
BOOL VarnMenu::SetItemImageByText(const std::optional<QString>& newText, const QString& text, int imageResource)
{
    VarnMenuItemRecord* record = FindItemRecordByText(text);
    if (!record)
        return FALSE;
    if (newText)
        record->SetText(*newText);
    record->m_nImageResource = imageResource;
    record->m_nImageIndex = -1;
    // A negative resource leaves m_nImageIndex at -1. A non-negative one gives the item its own
    // single-image list, drawn from index 0.
    if (imageResource >= 0) {
        record->m_nImageIndex = 0;
        record->m_pImages = std::make_unique<ImageList>(g_nVarnMenuImageWidth, g_nVarnMenuImageHeight);
        // If loading fails, the item falls back to having no per-item image.
        if (!AddResourceImage(*record->m_pImages, imageResource)) {
            record->m_pImages.reset();
            record->m_nImageResource = -1;
            record->m_nImageIndex = -1;
        }
    }
    return TRUE;
}

// ---- toolbar images, check bitmaps and the image background ---------------------------------

BOOL VarnMenu::FindToolbarImage(UINT command, int toolbarResource, int& index) const
{
    // Toolbars() holds the registered toolbar resources, each as commands in button order.
    const auto it = Toolbars().find(toolbarResource);
    if (it == Toolbars().end())
        return FALSE;
    // Separators do not count as images. For example, with buttons {10, 0, 20, 30}, command 20 is
    // image 1.
    int image = 0;
    for (UINT button : it->second) {
        if (button == 0)
            continue;
        if (button == command) {
            // For the first button, index keeps the caller's value. NewRecord starts it at 0,
            // which gives the same result.
            if (image > 0)
                index = image;
            return TRUE;
        }
        ++image;
    }
    return FALSE;
}

BOOL VarnMenu::LoadToolbarImages(int toolbarResource)
{
    const auto it = Toolbars().find(toolbarResource);
    if (it == Toolbars().end())
        return FALSE;
    ImageList images(g_nVarnMenuImageWidth, g_nVarnMenuImageHeight);
    // The whole toolbar bitmap is loaded once and shared by every button below.
    if (!AddResourceImage(images, toolbarResource))
        return FALSE;
    int image = 0;
    const std::vector<UINT>& buttons = it->second;
    for (size_t position = 0; position < buttons.size(); ++position) {
        const UINT command = buttons[position];
        if (command == 0)
            continue;
        int found = -1;
        // Only commands that already have an item somewhere in the menu tree get an image.
        // std::nullopt keeps their texts.
        if (FindCommandItem(command, found)) {
            const int index = image > 0 ? image : static_cast<int>(position);
            SetItemImage(std::nullopt, command, &images, index);
        }
        // The counter advances for every non-separator button, whether or not it has an item, so
        // it stays in step with the bitmap's image order.
        ++image;
    }
    return TRUE;
}

// Tries every resource, even after a failure. It returns FALSE if any failed, and TRUE for an
// empty list.
BOOL VarnMenu::LoadToolbarList(const std::vector<int>& toolbarResources)
{
    BOOL all = TRUE;
    for (int resource : toolbarResources)
        if (!LoadToolbarImages(resource))
            all = FALSE;
    return all;
}

void VarnMenu::BindToolbarImages(const QToolBar* toolbar, int bitmapResource)
{
    if (!toolbar)
        return;
    int image = 0;
    // The image number counts every non-separator action, including those without a command or
    // menu item, so numbering follows the order of the toolbar bitmap.
    for (const QAction* button : toolbar->actions()) {
        if (button->isSeparator())
            continue;
        const int number = image++;
        // Each action's command number is read from its data.
        const UINT command = button->data().toUInt();
        int position = -1;
        VarnMenu* holder = command ? FindCommandItem(command, position) : nullptr;
        if (!holder)
            continue;
        VarnMenuItemRecord& record = *holder->m_ItemRecords[static_cast<size_t>(position)];
        record.m_nImageResource = bitmapResource;
        record.m_nCommand = command;
        // The flags are replaced outright, so any earlier bits of the record, such as by-position,
        // are dropped.
        record.m_nFlags = MF_OWNERDRAW;
        record.m_nImageIndex = number;
        record.m_pImages = std::make_unique<ImageList>(g_nVarnMenuImageWidth, g_nVarnMenuImageHeight);
        if (!AddResourceImage(*record.m_pImages, bitmapResource)) {
            record.m_pImages.reset();
            record.m_nImageResource = -1;
            record.m_nImageIndex = -1;
        }
    }
}

// Resource numbers below 1 are ignored and the previous check images stay in place.
void VarnMenu::LoadCheckBitmaps(int unselected, int selected)
{
    if (unselected < 1 || selected < 1)
        return;
    m_nUnselectedCheckBitmap = unselected;
    m_nSelectedCheckBitmap = selected;
    // A borrowed list stays the parent's: this menu makes its own.
    if (!m_pCheckImages || m_bCheckImagesShared) {
        // The list is created fresh when there is none or when it was shared with another menu, so
        // the other menu's list is not altered.
        m_pCheckImages = std::make_shared<ImageList>();
        m_bCheckImagesShared = FALSE;
    }
    m_pCheckImages->Create(g_nVarnMenuImageWidth, g_nVarnMenuImageHeight);
    // The unselected image goes in at index 0 and the selected one at 1. If either fails (the
    // second is not tried after the first fails), the list is dropped while the resource numbers
    // stay recorded.
    if (!AddResourceImage(*m_pCheckImages, unselected) || !AddResourceImage(*m_pCheckImages, selected))
        m_pCheckImages.reset();
}

// The colour is read when an image is added, so it has to be set before the images it should apply
// to are loaded.
void VarnMenu::SetImageBackground(COLORREF colour)
{
    m_crImageBackground = colour;
    m_bUseImageBackground = TRUE;
}

void VarnMenu::ClearImageBackground()
{
    m_bUseImageBackground = FALSE;
}

COLORREF VarnMenu::ImageTransparentColour() const
{
    // Button face is the default transparent colour, which is also what KeyMagentaToFace paints
    // over magenta.
    return m_bUseImageBackground ? m_crImageBackground : GetSysColor(COLOR_BTNFACE);
}

// ---- resource bitmaps and the shared image store --------------------------------------------

BOOL VarnMenu::AddResourceImage(ImageList& images, int bitmapResource) const
{
    // The list is created on first use at the menu image size.
    if (!images.IsCreated())
        images.Create(g_nVarnMenuImageWidth, g_nVarnMenuImageHeight);
    // The 16-colour, system-mapped load is tried first. Add returns the new index, and a negative
    // value means failure.
    if (std::optional<QImage> mapped = LoadSystemColorBitmap(bitmapResource))
        return images.Add(*mapped, ImageTransparentColour()) >= 0 ? TRUE : FALSE;
    std::optional<QImage> plain = LoadBitmapResource(bitmapResource);
    if (!plain)
        return FALSE;
    g_bVarnMenuPlainBitmaps = TRUE;
    // Magenta pixels become button face, which the Add below then treats as transparent when no
    // other image background is set.
    KeyMagentaToFace(*plain);
    return images.Add(*plain, ImageTransparentColour()) >= 0 ? TRUE : FALSE;
}

void VarnMenu::KeyMagentaToFace(QImage& image)
{
    // Converting to RGB32 makes every scanline an array of QRgb, which the reinterpret_cast below
    // relies on.
    image = image.convertToFormat(QImage::Format_RGB32);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const QRgb to = qRgb(GetRValue(face), GetGValue(face), GetBValue(face));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                line[x] = to;
    }
}

// Keeps one slot per command. A second store for the same command replaces its image in place and
// returns the same index.
int VarnMenu::StoreGlobalImage(const ImageList& images, int index, UINT command)
{
    if (!g_VarnMenuImages.IsCreated())
        g_VarnMenuImages.Create(g_nVarnMenuImageWidth, g_nVarnMenuImageHeight);
    const QImage image = images.Image(index);
    // An index the list does not hold yields a null image, and the store is left unchanged.
    if (image.isNull())
        return -1;
    const int existing = FindGlobalImage(command);
    if (existing < 0) {
        const int added = g_VarnMenuImages.Add(image);
        // The command is recorded only when the image was added, keeping both vectors aligned.
        if (added >= 0)
            g_VarnMenuImageCommands.push_back(command);
        return added;
    }
    g_VarnMenuImages.Replace(existing, image);
    return existing;
}

int VarnMenu::FindGlobalImage(UINT command)
{
    // A linear search that finds the first slot for the command, or -1 when there is none.
    const auto it = std::find(g_VarnMenuImageCommands.begin(), g_VarnMenuImageCommands.end(), command);
    return it == g_VarnMenuImageCommands.end() ? -1 : static_cast<int>(it - g_VarnMenuImageCommands.begin());
}

BOOL VarnMenu::CopyImage(const ImageList* source, int index, ImageList& target)
{
    if (!source || index < 0)
        return FALSE;
    const QImage image = source->Image(index);
    if (image.isNull())
        return FALSE;
    // The target is re-created at the source image's size, which replaces whatever it held before.
    target.Create(image.width(), image.height());
    target.Add(image);
    return TRUE;
}
