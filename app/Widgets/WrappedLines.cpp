/*
 * Counts lines by laying out every block afresh in a temporary QTextLayout, with the field's font,
 * text option and width.
 */
#include "app/Widgets/WrappedLines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

namespace mirovanti {

int wrappedLineCount(const QPlainTextEdit& field)
{
    const qreal width = field.viewport()->width() - 2 * field.document()->documentMargin();
    int lines = 0;
    for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), field.font());
        layout.setTextOption(field.document()->defaultTextOption());
        layout.beginLayout();
        // The first createLine succeeds even on empty text, so a blank block counts as one line.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace mirovanti
