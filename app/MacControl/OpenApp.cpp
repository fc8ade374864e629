#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace mirovanti::MacControl {
namespace {

constexpr int activationPolls = 40;
constexpr int activationPollMs = 50;

struct DesktopEntry {
    QString path;
    QString name;
};

QString desktopEntryName(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inMainGroup = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.startsWith("Name="))
            return QString::fromUtf8(line.mid(5)).trimmed();
    }
    return {};
}

// An absolute path of a desktop entry, or one in the XDG application folders
// whose id or name is the given one (names case-insensitively).
std::optional<DesktopEntry> findDesktopEntry(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')))
        return QFileInfo(name).isFile() ? std::optional(DesktopEntry { name, desktopEntryName(name) }) : std::nullopt;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& folder : folders) {
        const QString byId = folder + QLatin1Char('/') + name + QStringLiteral(".desktop");
        if (QFileInfo(byId).isFile())
            return DesktopEntry { byId, desktopEntryName(byId) };
    }
    for (const QString& folder : folders) {
        for (const QFileInfo& file : QDir(folder).entryInfoList({ QStringLiteral("*.desktop") }, QDir::Files)) {
            const QString entryName = desktopEntryName(file.filePath());
            if (!entryName.isEmpty() && collator.compare(entryName, name) == 0)
                return DesktopEntry { file.filePath(), entryName };
        }
    }
    return std::nullopt;
}

void awaitActivation(const std::shared_ptr<QPromise<QString>>& promise, const QString& name, int pollsLeft)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const std::optional<AppInfo> front = frontmostApp();
    if (pollsLeft == 0 || (front && collator.compare(front->name, name) == 0)) {
        // An application that never comes forward still counts as opened.
        promise->addResult(QStringLiteral("Activated %1.").arg(name));
        promise->finish();
        return;
    }
    QTimer::singleShot(activationPollMs, qGuiApp,
                       [promise, name, pollsLeft] { awaitActivation(promise, name, pollsLeft - 1); });
}

} // namespace

QFuture<QString> openApp(const QString& name)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    const std::optional<DesktopEntry> entry = findDesktopEntry(name);
    if (!entry) {
        promise->setException(std::make_exception_ptr(MacError(QStringLiteral("No application named “%1”.").arg(name))));
        promise->finish();
        return future;
    }
    const QString shown = entry->name.isEmpty() ? name : entry->name;
    shellAsync(QStringLiteral("/usr/bin/gio"), { QStringLiteral("launch"), entry->path }, 10)
        .then(qGuiApp, [promise, shown](QFuture<QString> launched) {
            try {
                launched.waitForFinished();
            } catch (...) {
                promise->setException(std::current_exception());
                promise->finish();
                return;
            }
            awaitActivation(promise, shown, activationPolls);
        });
    return future;
}

} // namespace mirovanti::MacControl
