#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace mirovanti {

// A design's visual theme: "theme.json" at the design root read over the
// built-in defaults, so a design without the file, or with a partial or broken
// one, still has a complete theme. Also the texts a preview page is built from.
struct DesignTheme {
    struct CustomFontFace {
        QString family;
        QString dataURL; // the whole font file
        QString format;  // "woff2", "woff", "truetype" or "opentype"
        std::optional<QString> weight;
        std::optional<QString> style;
        bool operator==(const CustomFontFace&) const = default;
    };
    using Scale = std::map<QString, QString>; // step ("500") → CSS colour

    std::map<QString, Scale> colors;
    QStringList fontSans;
    std::optional<QStringList> fontDisplay;
    std::optional<QStringList> fontMono;
    QStringList googleHrefs;
    std::vector<CustomFontFace> faces;
    std::map<QString, QString> radius;
    std::map<QString, QString> shadow;
    QString surface;

    bool operator==(const DesignTheme&) const = default;

    static const DesignTheme& defaults();
    // Never fails: what cannot be read keeps its default.
    static DesignTheme read(const QString& root);

    // One ":root{…}" rule of custom properties.
    QString cssVariables() const;
    // "<script>tailwind.config = …;</script>", no text of the theme able to close it.
    QString tailwindConfigScript() const;
    QString fontLinks() const;
    QString fontFacesCSS() const;
    // The CSS font-family list of fontSans.
    QString fontCSS() const;

    // The text as a JSON string literal, quotes included, "/" escaped.
    static QString jsonString(const QString& text);
};

} // namespace mirovanti
