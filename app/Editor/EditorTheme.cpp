/*
 * Builds the editor's colours from a terminal theme, so that code and terminals share one palette.
 * from() maps fixed ANSI slots to syntax roles and derives the comment, gutter and current-line
 * colours with the two helpers; current() picks the theme and the background out of the app
 * settings and hands both to from(). The result is a plain value with no link back to the
 * settings, so a later change shows only after another call.
 */
#include "app/Editor/EditorTheme.h"

#include "app/Models/AppSettings.h"
#include "app/Style/AppPalette.h"
#include "app/Style/TerminalTheme.h"

namespace mirovanti {

namespace {
QColor editorThemeBlend(const QColor& from, const QColor& toward, qreal fraction)
{
    if (!from.isValid() || !toward.isValid())
        return from;
    const QColor a = from.toRgb();
    const QColor b = toward.toRgb();
    // Each channel moves the given share of the way, alpha included: from 0.5 toward 1.0 by 0.4
    // gives 0.7.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * fraction),
                            float(a.greenF() + (b.greenF() - a.greenF()) * fraction),
                            float(a.blueF() + (b.blueF() - a.blueF()) * fraction),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * fraction));
}

QColor editorThemeWithAlpha(QColor color, qreal alpha)
{
    // Replaces the alpha instead of scaling it, and on a copy, so the theme's own colour stays as
    // it was.
    color.setAlphaF(float(alpha));
    return color;
}
} // namespace

EditorTheme EditorTheme::from(const TerminalTheme& theme, const QColor& background)
{
    EditorTheme editor;
    editor.background = background;
    editor.foreground = theme.foreground;
    editor.comment = editorThemeBlend(theme.ansi[8], theme.foreground, 0.4);
    editor.string = theme.ansi[10];
    editor.number = theme.ansi[11];
    editor.keyword = theme.ansi[13];
    editor.type = theme.ansi[14];
    editor.function = theme.ansi[12];
    editor.attribute = theme.ansi[9];
    editor.selection = theme.selection;
    editor.cursor = theme.cursor;
    editor.gutterText = editorThemeWithAlpha(theme.foreground, 0.38);
    editor.currentLine = editorThemeWithAlpha(theme.foreground, 0.055);
    return editor;
}

EditorTheme EditorTheme::current()
{
    const AppSettings& settings = AppSettings::shared();
    // As the terminals do: on the app's surface a theme of the other side
    // gives way, so the text stays readable.
    const TerminalTheme& theme = TerminalTheme::shown(TerminalTheme::named(settings.themeName()),
                                                      settings.terminalUsesAppBackground(),
                                                      currentColorScheme() == ColorScheme::dark);
    return from(theme, settings.terminalBackground());
}

} // namespace mirovanti
