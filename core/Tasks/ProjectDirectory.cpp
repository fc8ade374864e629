#include "Tasks/ProjectDirectory.h"

#include "Host/HostFiles.h"

#include <QSet>
#include <QtDebug>
#include <mutex>

namespace mirovanti::ProjectDirectory {

QString resolve(const QString& root, HostFiles& files)
{
    static std::mutex lock;
    static QSet<QString> reported;
    std::lock_guard guard(lock);
    const QString base = root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root;
    const QString current = base + QLatin1Char('/') + name;
    const QString legacy = base + QLatin1Char('/') + legacyName;
    const bool hasCurrent = files.exists(current);
    if (!files.exists(legacy))
        return current;
    if (!hasCurrent) {
        try {
            files.move(legacy, current);
        } catch (const HostError&) {
            // The folder stays where it is; the project starts a new one.
        }
    } else if (!reported.contains(base)) {
        reported.insert(base);
        qWarning().noquote() << QStringLiteral("Project metadata: using %1; leaving legacy %2 untouched").arg(current, legacy);
    }
    return current;
}

} // namespace mirovanti::ProjectDirectory
