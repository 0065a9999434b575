#pragma once
// What the user sees of a message log: the colour a character is drawn in, and whether the last
// line stands whole in the visible part.

#include "controls/ui/RichEditCtrlExtend.h"
#include "platform/ui/QtServices.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace tonrig::test {

// The colour of the character at `pos`.
inline COLORREF LogColourAt(const CRichEditCtrlExtend& log, int pos)
{
    QTextCursor c(log.document());
    c.setPosition(pos);
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    return platform::FromQColor(c.charFormat().foreground().color());
}

// Whether the last line of text (the one before a final line end) lies whole inside the viewport.
inline testing::AssertionResult LastLineInView(const CRichEditCtrlExtend& log)
{
    const QTextDocument* doc = log.document();
    QTextBlock last = doc->lastBlock();
    if (last.length() <= 1 && last.previous().isValid())
        last = last.previous();
    const QRectF line = doc->documentLayout()->blockBoundingRect(last).translated(0, -log.verticalScrollBar()->value());
    const int height = log.viewport()->height();
    if (line.top() >= 0 && line.bottom() <= height)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the last line, \"" << last.text().left(40).toStdString() << "\", stands at "
                                       << line.top() << ".." << line.bottom() << " in a viewport " << height << " high";
}

} // namespace tonrig::test
