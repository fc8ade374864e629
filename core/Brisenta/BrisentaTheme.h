#pragma once

// A canvas project's design tokens: "_design/tokens.json" and the font files
// of "_design/fonts/" merged over the built-in theme, and the three fragments
// every artboard page carries (font faces, font links, Tailwind's
// configuration). Reading never fails: whatever is missing or of the wrong
// shape keeps the default it would have replaced.

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

class HostFiles;

struct BrisentaTheme {
    struct CustomFontFace {
        QString family;
        // The whole font file as a base64 data URL.
        QString dataURL;
        QString format;
        std::optional<QString> weight;
        std::optional<QString> style;

        bool operator==(const CustomFontFace&) const = default;
    };

    // Palette name to shade name to CSS colour.
    QMap<QString, QMap<QString, QString>> colors;
    QStringList fontSans;
    std::optional<QStringList> fontDisplay;
    std::optional<QStringList> fontMono;
    QStringList googleHrefs;
    std::vector<CustomFontFace> faces;
    QMap<QString, QString> radius;
    QMap<QString, QString> shadow;
    QString surface;

    bool operator==(const BrisentaTheme&) const = default;

    static const BrisentaTheme& defaultTheme();
    // The palettes of the default theme.
    static const QMap<QString, QMap<QString, QString>>& defaultColors();
    // Reads the design folder's tokens and fonts again on every call.
    static BrisentaTheme read(const QString& designDir, HostFiles& files);

    // One "@font-face{...}" rule per face, joined by line feeds.
    QString fontFacesCSS() const;
    // The two preconnect links, then one stylesheet link per URL.
    QString fontLinks() const;
    // "<script>tailwind.config = {...};</script>", keys sorted.
    QString tailwindConfigScript() const;

    // The text as a JSON string literal, quotes included, "/" written "\/".
    static QString jsonString(const QString& text);
};

} // namespace mirovanti
