#include "Terminal/DropInbox.h"

#include "Models/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mirovanti::DropInbox {

namespace {

QString inboxFolder()
{
    const QString folder = AppPaths::support(QStringLiteral("drops"));
    QDir().mkpath(folder);
    return folder;
}

// "<base>-<yyyyMMdd-HHmmss>[-n].<ext>", the first that names nothing yet.
QString uniquePath(const QString& name)
{
    const QString folder = inboxFolder();
    const QFileInfo info(name);
    const QString extension = info.suffix();
    QString base = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
    if (base.isEmpty())
        base = QStringLiteral("drop");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const auto candidate = [&](int n) {
        return folder + QLatin1Char('/') + base + QLatin1Char('-') + stamp
            + (n > 1 ? QStringLiteral("-%1").arg(n) : QString())
            + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    };
    int n = 1;
    while (QFileInfo::exists(candidate(n)))
        ++n;
    return candidate(n);
}

} // namespace

bool needsStaging(const QUrl& url)
{
    const QString path = QDir::cleanPath(url.toLocalFile());
    return path.contains(QLatin1String("/TemporaryItems/")) || path.contains(QLatin1String("/.TemporaryItems/"))
        || path.startsWith(QLatin1String("/var/folders/")) || path.startsWith(QLatin1String("/private/var/folders/"))
        || path.startsWith(QDir::tempPath() + QLatin1Char('/'));
}

std::optional<QUrl> stage(const QUrl& url)
{
    const QString source = url.toLocalFile();
    const QString destination = uniquePath(QFileInfo(source).fileName());
    if (!QFile::copy(source, destination))
        return std::nullopt;
    return QUrl::fromLocalFile(destination);
}

} // namespace mirovanti::DropInbox
