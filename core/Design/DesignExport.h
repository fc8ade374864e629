#pragma once

#include "core/Design/DesignTheme.h"
#include "core/Foundation/Error.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

struct DesignExportPlan;
struct DesignExportPlanItem;

// A design copied into a code project as source files: its artboards as React
// modules or standalone HTML pages, the design system, the images they use and
// the theme files; or the whole design packed as a zip. Planning writes
// nothing; running writes only into a folder the caller allows. Keeps no
// state; any thread.
namespace DesignExport {

inline const QString folder = QStringLiteral("design");
inline const QString tailwindFile = QStringLiteral("tailwind.design.config.js");
inline const QString libraryFile = QStringLiteral("design-system.tsx");
// Working folders of a design left out of its zip.
inline const QStringList zipExcluded {QStringLiteral(".shots"), QStringLiteral(".index"), QStringLiteral("sessions")};

struct Options {
    enum class Format { react, html };
    Format format = Format::react;
    bool includeTheme = true;
    QStringList pages; // "artboards/<file>.tsx"
    bool operator==(const Options&) const = default;
};
QString rawValue(Options::Format format);
QString label(Options::Format format);
std::optional<Options::Format> format(const QString& rawValue);

struct Report {
    QStringList written;
    QStringList skipped;
    bool operator==(const Report&) const = default;
};

class Failure : public Error {
public:
    enum class Kind { notAllowed, notAFolder, unknownArtboard, zip, insideRoot };
    static Failure notAllowed(const QString& path);
    static Failure notAFolder(const QString& path);
    static Failure unknownArtboard(const QString& page);
    static Failure zip(const QString& message);
    static Failure insideRoot();
    Kind kind() const { return m_kind; }

private:
    Failure(Kind kind, const QString& message)
        : Error(message)
        , m_kind(kind)
    {
    }
    Kind m_kind;
};

DesignExportPlan plan(const QString& root, const QString& destination, const Options& options);
// Every file is written as a file of `project` (the destination when none is
// given): no link below it followed on the way or at the file.
Report run(const DesignExportPlan& plan, const QStringList& allowed, const std::optional<QString>& project = {});
QByteArray contents(const DesignExportPlanItem& item, const DesignExportPlan& plan);
// ".", ".." and symbolic links resolved as far as the path exists.
QString canonical(const QString& path);
// Refuses the design folder itself and anything inside it, links resolved.
void checkOutsideRoot(const QString& destination, const QString& root);
// Only one of the allowed folders itself, existing as a folder, passes.
void checkDestination(const QString& destination, const QString& root, const QStringList& allowed);
// Packs the design folder, by its name, with /usr/bin/zip; a fresh archive each time.
void zip(const QString& root, const QString& archive);

// ---- Generated files ---------------------------------------------------------

struct FontFace {
    QString family;
    QString file; // "fonts/<name>"
    QString format;
    std::optional<QString> weight;
    std::optional<QString> style;
    bool operator==(const FontFace&) const = default;
};

QString page(const QString& root, const QString& artboard);
// Design-system imports pointed at "./design-system".
QString npmImports(const QString& source);
QString themeCSS(const DesignTheme& theme, const std::vector<FontFace>& fonts);
QString tailwindModule(const DesignTheme& theme);
std::vector<FontFace> fontFaces(const QString& root);
QStringList fontFiles(const QString& root);
// The built-in package versions, with those the preview runtime's manifest names.
QMap<QString, QString> versions();
QString relativeAssets(QString text);

} // namespace DesignExport

struct DesignExportPlanItem {
    enum class ThemeFormat { css, tailwind, json };
    struct Source {
        enum class Kind { artboard, theme, asset, library };
        Kind kind = Kind::artboard;
        QString path; // artboard or asset
        ThemeFormat theme = ThemeFormat::css;
        bool operator==(const Source&) const = default;
    };
    enum class Action { create, overwrite };

    QString relative;
    Source source;
    Action action = Action::create;
    bool operator==(const DesignExportPlanItem&) const = default;
};

struct DesignExportPlan {
    using Item = DesignExportPlanItem;
    QString root;
    QString destination;
    DesignExport::Options options;
    std::vector<Item> files;
    bool operator==(const DesignExportPlan&) const = default;
};

} // namespace mirovanti
