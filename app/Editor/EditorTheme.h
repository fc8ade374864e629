#pragma once

#include <QColor>

namespace mirovanti {

struct TerminalTheme;

// The editor's colours, derived from a terminal theme so the editor matches
// the terminals.
struct EditorTheme {
    QColor background;
    QColor foreground;
    QColor comment;
    QColor string;
    QColor number;
    QColor keyword;
    QColor type;
    QColor function;
    QColor attribute;
    QColor selection;
    QColor cursor;
    QColor gutterText;
    QColor currentLine;

    static EditorTheme from(const TerminalTheme& theme, const QColor& background);
    // The theme of the app's settings, as the terminals show it.
    static EditorTheme current();
};

} // namespace mirovanti
