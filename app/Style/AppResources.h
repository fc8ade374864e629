#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace mirovanti {

// The files that ship inside the program (the repository's resources/ folder,
// compiled in as Qt resources).
namespace AppResources {

// The root of the packaged resources.
inline const QString bundle = QStringLiteral(":/resources");

// The packaged file "<subdirectory>/<name>.<extension>"; none when it is missing.
std::optional<QString> path(const QString& name, const QString& extension, const QString& subdirectory = {});
// The packaged picture "<subdirectory>/<name>.png"; a null image when it is missing.
QImage image(const QString& name, const QString& subdirectory = {});

} // namespace AppResources
} // namespace mirovanti
