#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// The core library's resource folders (the preview runtime, the page
// templates, the design knowledge), shipped in a folder beside the
// executable so that the server modes find them without an application
// object.
namespace DesignResources {

inline const QString bundleName = QStringLiteral("Mirovanti_MirovantiCore");

// The resource folder beside this executable, found once; none when the
// build or install carries none.
const std::optional<QString>& bundle();
// The resource folder beside the executable at that path, if there is one.
std::optional<QString> packagedBundle(const QString& executablePath);
// The named resource folder ("DesignRuntime", "DesignTemplates",
// "DesignKnowledge") of the bundle; none when it is absent.
std::optional<QString> directory(const QString& name);
std::optional<QString> directory(const QString& name, const std::optional<QString>& bundle);

} // namespace DesignResources
} // namespace mirovanti
