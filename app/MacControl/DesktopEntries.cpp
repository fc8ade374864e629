#include "app/MacControl/DesktopEntries.h"

#include "app/MacControl/X11Windows.h"
#include "core/Foundation/SupportFiles.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mirovanti::MacControl {
namespace {

// The value of `key` in the entry's main group; empty when absent.
QString entryValue(const QString& path, const QByteArray& key)
{
    const std::optional<QByteArray> entry = readRegularFile(path, 1'000'000);
    if (!entry)
        return {};
    bool inMainGroup = false;
    const QByteArray prefix = key + '=';
    for (const QByteArray& raw : entry->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size())).trimmed();
    }
    return {};
}

QString entryID(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

QList<QFileInfo> installedEntries()
{
    QList<QFileInfo> entries;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        entries << supportFolderEntries(folder, QDir::Files, {QStringLiteral("*.desktop")});
    return entries;
}

// What gio puts in the environment of a process it starts from an entry;
// a process that merely inherited it from its launcher names another pid.
QString launchedEntry(pid_t pid)
{
    const std::optional<QByteArray> environ = readRegularFile(QStringLiteral("/proc/%1/environ").arg(pid), 4'000'000);
    if (!environ)
        return {};
    QString file;
    bool ownPid = false;
    for (const QByteArray& variable : environ->split('\0')) {
        if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            file = QFile::decodeName(variable.mid(26));
        else if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            ownPid = variable.mid(30).toLongLong() == pid;
    }
    return ownPid && file.endsWith(QLatin1String(".desktop")) ? entryID(file) : QString();
}

} // namespace

std::optional<DesktopEntry> findDesktopEntry(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')))
        return QFileInfo(name).isFile() ? std::optional(DesktopEntry { name, entryValue(name, "Name") }) : std::nullopt;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& folder : folders) {
        const QString byId = folder + QLatin1Char('/') + name + QStringLiteral(".desktop");
        if (QFileInfo(byId).isFile())
            return DesktopEntry { byId, entryValue(byId, "Name") };
    }
    for (const QFileInfo& file : installedEntries()) {
        const QString entryName = entryValue(file.filePath(), "Name");
        if (!entryName.isEmpty() && collator.compare(entryName, name) == 0)
            return DesktopEntry { file.filePath(), entryName };
    }
    return std::nullopt;
}

QString desktopEntryID(pid_t pid, const std::optional<ProcessWindows>& windows)
{
    if (const QString launched = launchedEntry(pid); !launched.isEmpty())
        return launched;
    if (!windows)
        return {};
    if (!windows->applicationID.isEmpty())
        return windows->applicationID;
    if (windows->classNames.isEmpty())
        return {};
    const QList<QFileInfo> entries = installedEntries();
    for (const QFileInfo& file : entries)
        if (windows->classNames.contains(entryValue(file.filePath(), "StartupWMClass")))
            return entryID(file.filePath());
    for (const QFileInfo& file : entries)
        if (windows->classNames.contains(entryID(file.filePath()), Qt::CaseInsensitive))
            return entryID(file.filePath());
    return {};
}

} // namespace mirovanti::MacControl
