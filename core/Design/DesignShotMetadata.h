#pragma once

#include "core/Design/DesignTheme.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace mirovanti {

// What the shot renderer of the app and the design-studio server agree on
// about shots: their widths, files, manifest and freshness stamps. A shot is
// fresh when the stamp recorded for it equals the stamp of the current
// sources. Every call reads the design folder again.
namespace DesignShotMetadata {

inline const QString scheme = QStringLiteral("2");
inline const std::vector<int> widths {1200, 768, 390};
inline const QString folder = QStringLiteral(".shots");
inline const QString manifestFile = QStringLiteral(".shots/manifest.json");

struct Request {
    QString root;
    QString artboard; // "artboards/<file>"
    int width = 0;
    QString code;
    std::optional<QString> library; // design-system.tsx
    DesignTheme theme;
    QString stamp;
    int generation = 0;
    bool operator==(const Request&) const = default;
};

// "artboards/home.tsx@1200"
QString key(const QString& artboard, int width);
// ".shots/home@1200.png"
QString shotPath(const QString& artboard, int width);
// [390] for a phone artboard, else all three.
std::vector<int> widthsFor(const QString& artboard, const QString& root);
// Key → stamp; empty for a missing or malformed manifest.
std::map<QString, QString> manifest(const QString& root);
// A 32-bit FNV-1a over UTF-16 units, from the high half of the 64-bit basis.
QString hash(const QString& text);
// Absent library or theme text give "-".
QString stamp(const QString& code, const std::optional<QString>& library, const std::optional<QString>& themeJSON);
// None when the artboard cannot be read inside the root.
std::optional<Request> request(const QString& root, const QString& artboard, int width);

} // namespace DesignShotMetadata
} // namespace mirovanti
