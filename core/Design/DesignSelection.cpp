#include "core/Design/DesignSelection.h"

#include "core/Design/DesignJsonText.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/StoredFile.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti::DesignSelection {

namespace {

// The path with its symbolic links resolved as far as it exists.
QString resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// A folder in some Work project's catalog must be in this one's.
void validateLegacy(const QString& root, const QString& workRoot)
{
    const QString resolved = resolvedPath(root);
    const QString catalog = resolvedPath(workRoot) + QStringLiteral("/.mirovanti/design");
    if (resolved.contains(QLatin1String("/.mirovanti/design/")) && !resolved.startsWith(catalog + QLatin1Char('/')))
        throw WorkDesignCatalog::Failure::unsafePath(resolved);
}

} // namespace

QString fileURL(const QString& workRoot)
{
    return workRoot + QStringLiteral("/.mirovanti/design/.local/selection.json");
}

QByteArray encoded(const std::optional<Choice>& choice)
{
    if (!choice)
        return clearedMarker;
    Json json {{"designID", uuidText(choice->designID).toStdString()}};
    if (choice->legacyRoot)
        json["legacyRoot"] = choice->legacyRoot->toStdString();
    return escapingSlashes(dumpJson(json));
}

void record(const std::optional<Choice>& choice, const QString& workRoot)
{
    if (choice && choice->legacyRoot)
        validateLegacy(*choice->legacyRoot, workRoot);
    const QString file = fileURL(workRoot);
    const QString folder = QFileInfo(file).path();
    QDir().mkpath(folder);
    // A link on the way must not carry the file out of the Work folder.
    if (!(resolvedPath(folder) + QLatin1Char('/')).startsWith(resolvedPath(workRoot) + QLatin1Char('/')))
        throw WorkDesignCatalog::Failure::unsafePath(file);
    writeFileAtomically(file, encoded(choice));
}

} // namespace mirovanti::DesignSelection
