#pragma once

#include <QString>
#include <QStringList>

namespace mirovanti {

// The "artboards" folder of a design root: one ".tsx" file per screen,
// named by relative paths such as "artboards/home.tsx".
namespace DesignArtboards {

inline const QString folder = QStringLiteral("artboards");
inline const QString samplePath = QStringLiteral("artboards/welcome.tsx");
// The welcome sample of a new design.
extern const QString sample;

// The artboards in the order of the file manager (case-insensitive, numbers
// by value), hidden files and other extensions left out; nothing for a root
// without an artboards folder.
QStringList list(const QString& root);
// The artboard's name: its file name without ".tsx".
QString name(const QString& path);
// Writes the welcome sample unless it exists; answers samplePath.
QString writeSample(const QString& root);

} // namespace DesignArtboards
} // namespace mirovanti
