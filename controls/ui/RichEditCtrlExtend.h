#pragma once
// The coloured text window of the program: message logs, the script and command panes, detail
// texts. Callers append text in a colour of their choice; the user gets a context menu (Copy,
// Paste, Select All, Clear All) and may select and copy freely while appends arrive.
//
// AppendText and AppendLine may be called from any thread: off the GUI thread each append is
// queued as one step for the GUI thread, so appends from one thread land whole and in order.

#include "controls/FontRecord.h"
#include "controls/ui/FontFromLogFont.h"
#include "platform/Colour.h"
#include "platform/WinTypes.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QMenu;

// Character-format bits of the selection operations.
constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFE_BOLD = CFM_BOLD;
constexpr DWORD CFE_ITALIC = CFM_ITALIC;
constexpr DWORD CFE_UNDERLINE = CFM_UNDERLINE;

// Commands of the context menu.
constexpr UINT ID_LOG_COPY = 32954;
constexpr UINT ID_LOG_PASTE = 32961;
constexpr UINT ID_LOG_SELECT_ALL = 32953;
constexpr UINT ID_LOG_CLEAR_ALL = 32955;

class CRichEditCtrlExtend : public QTextEdit {
    Q_OBJECT
public:
    explicit CRichEditCtrlExtend(QWidget* parent = nullptr);
    ~CRichEditCtrlExtend() override;

    // Appends at the end in `colour`, never bold. The user's selection keeps its format and its
    // ends (what is appended stays out of it); a caret without a selection follows the text to
    // the end.
    void AppendText(std::string text, COLORREF colour);
    void AppendLine(std::string text, COLORREF colour);
    int GetTextLength() const;
    std::string GetText() const; // line ends as "\n"

    // At most `lines` lines are kept: when text arrives beyond them, the oldest lines go whole
    // (what stays keeps its colours, a selection its text, and a view that is not at the end
    // the text it shows), down to `lines - slack` at once. Dropping lines at the top lays the
    // whole text out again, which a shown control of many lines pays once per `slack` lines
    // rather than once a line. 0 lines, the default, keeps every line. A limit also ends the
    // undo history, which would keep every dropped line.
    void SetMaxLines(int lines, int slack = 0);
    int MaxLines() const { return m_nMaxLines; }
    int LineCount() const;
    // A place at the end of the text that stays in front of whatever is appended after it, and
    // moves with the text when the oldest lines go (to the start when everything is cleared).
    QTextCursor EndMark() const;
    // GetText(), and where `mark` stands in it (in bytes).
    std::string GetText(const QTextCursor& mark, std::size_t& markOffset) const;
    // Scrolls the last line into view; the caret and a selection stay where they are. A hidden
    // control does it when it is next shown, once laid out at the size it is shown at.
    void ScrollToEnd();

    // Operations on the current selection (or, without one, on the format typed next).
    void SetSelectionColor(COLORREF colour);
    bool IsBold() const;
    bool IsItalic() const;
    bool IsUnderline() const;
    // Over a selection where the effect is uniform, flips it; where it is mixed, sets it.
    void ToggleEffect(DWORD mask, DWORD effect);
    void ToggleBold() { ToggleEffect(CFM_BOLD, CFE_BOLD); }
    void ToggleItalic() { ToggleEffect(CFM_ITALIC, CFE_ITALIC); }
    void ToggleUnderline() { ToggleEffect(CFM_UNDERLINE, CFE_UNDERLINE); }
    void SetFaceName(const std::string& face);
    void SetFontSize(int points);
    int GetFontSize() const;
    void SelectColor(); // asks with the colour dialog

    // The font of the whole control from a font-dialog record, kept by value for ApplyFont.
    void SetFontInfo(const ChooseFontRecord& record, bool redraw = true);
    // Sets the stored font on all text and recolours it in the stored colour; nothing stays
    // selected. Does nothing before the first SetFontInfo.
    void ApplyFont();
    bool HasFontInfo() const { return m_bHaveFont; }
    const ChooseFontRecord& FontInfo() const { return m_ChooseFont; }

    void SetParagraphLeft();
    void SetParagraphRight();
    void SetParagraphCenter();
    bool IsParagraphLeft() const;
    bool IsParagraphRight() const;
    bool IsParagraphCenter() const;
    void ToggleBullet();
    bool IsBullet() const;

    void SetBackColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    COLORREF BackColor() const { return m_crBack; }
    COLORREF TextColor() const { return m_crText; }

    // The scalable font families installed (the widget side of the font choice).
    static void EnumTrueTypeFonts(std::vector<std::string>& list);
    std::vector<std::string> m_FontNames;
    static bool CopyToClipboard(const std::string& text);

    // Context-menu commands.
    void OnContextCopy() { copy(); }
    void OnContextPaste() { paste(); }
    void OnSelectAll() { selectAll(); }
    void OnClearAll();
    // The context menu as the right button shows it (commands carry their ids as data); a
    // read-only control greys Paste.
    std::unique_ptr<QMenu> CreateContextMenu();

    // 1: a carriage return hands the whole text over by lineEntered and clears the control.
    int m_nLineEntry = 0;

signals:
    void lineEntered(const QString& line);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AppendOnGuiThread(const std::string& text, COLORREF colour);
    // Drops the oldest lines when there are more than the limit; the height they took on screen.
    int DropOldestLines();
    // The formats of the selected characters, or the format typed next when nothing is selected.
    std::vector<QTextCharFormat> SelectionFormats() const;
    void MergeFormat(const QTextCharFormat& format);
    Qt::Alignment SelectionAlignment() const;
    void SetAlignment(Qt::Alignment alignment);

    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crBack = RGB(255, 255, 255);
    ChooseFontRecord m_ChooseFont;
    bool m_bHaveFont = false;
    int m_nMaxLines = 0;
    int m_nSlack = 0;
    bool m_bScrollToEndOnShow = false;
    // The face and size that appends take; colour and weight come with each append.
    QTextCharFormat m_appendFormat;
};
