/*
 * Writes the files the storage agent works with: an executable script named storage and a settings
 * file of denied commands. directory is the entry point; it makes the folders, then passes the
 * paths through writeTool and script, which joins fixed script parts with values written as
 * literals. Files are rewritten only when their bytes differ, so it can be called again at little
 * cost.
 */
#include "core/Storage/StorageTools.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Storage/StorageCleanup.h"
#include "core/Storage/StorageProposal.h"
#include "core/Storage/StorageToolScript.h"
#include "core/System/SystemError.h"

#include <QDir>
#include <QFile>

namespace mirovanti::StorageTools {

namespace {

// A double-quoted JSON string literal, which is also a Python one.
QString literal(const QString& text)
{
    return QString::fromUtf8(dumpJson(Json(text)));
}

Json strings(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& text : list)
        array.push_back(text);
    return array;
}

// The table comes from StorageCleanup's own list, so the script and the application share one set
// of forms. It holds only lists, objects and strings, which read the same in JSON and Python.
QString allowedTable()
{
    Json forms = Json::array();
    for (const StorageCleanup::AllowedCommand& form : StorageCleanup::allowedCommands())
        forms.push_back({ { "candidates", strings(form.candidates) }, { "arguments", strings(form.arguments) } });
    return QString::fromUtf8(dumpJson(forms));
}

QByteArray settingsBytes()
{
    Json deny = Json::array();
    // "docker rm" becomes "Bash(docker rm:*)", so a docker subcommand not in the list gets no
    // rule.
    for (const QString& command : deniedCommands())
        deny.push_back(QStringLiteral("Bash(") + command + QStringLiteral(":*)"));
    return dumpJsonPretty(Json { { "permissions", { { "deny", deny } } } });
}

void writeIfChanged(const QString& path, const QByteArray& bytes, std::optional<int> permissions = {})
{
    if (readRegularFile(path) != bytes) {
        try {
            // A SystemError is dropped here and the caller is not told; other exceptions pass
            // through.
            writeSupportFile(path, bytes, permissions);
        } catch (const SystemError&) {
        }
    }
    // Applied even when the bytes were already right, so a script that lost its executable bit
    // gets it back. The flags add up to 0755, the mode writeTool passes.
    if (permissions)
        QFile::setPermissions(path, QFile::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                       | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                       | QFileDevice::ExeOther));
}

} // namespace

const QStringList& deniedCommands()
{
    static const QStringList commands {
        QStringLiteral("rm"),
        QStringLiteral("rmdir"),
        QStringLiteral("unlink"),
        QStringLiteral("srm"),
        QStringLiteral("shred"),
        QStringLiteral("trash"),
        QStringLiteral("mv"),
        QStringLiteral("sudo"),
        QStringLiteral("xcrun simctl delete"),
        QStringLiteral("xcrun simctl erase"),
        QStringLiteral("brew cleanup"),
        QStringLiteral("brew uninstall"),
        QStringLiteral("brew autoremove"),
        QStringLiteral("docker system prune"),
        QStringLiteral("docker image prune"),
        QStringLiteral("docker volume prune"),
        QStringLiteral("docker builder prune"),
        QStringLiteral("docker rm"),
        QStringLiteral("docker rmi"),
        QStringLiteral("tmutil deletelocalsnapshots"),
        QStringLiteral("tmutil thinlocalsnapshots"),
    };
    return commands;
}

QString script(const QString& summaryPath, const QString& proposalsDirectory)
{
    // No line break is added after the head or the refusals, since each ends in an assignment that
    // the next piece completes. None is added after the stamp either, so the body has to begin
    // with its own.
    return QString::fromUtf8(scriptHead) + literal(summaryPath) + QStringLiteral("\nPROPOSALS = ")
        + literal(proposalsDirectory) + QLatin1Char('\n') + QString::fromUtf8(scriptRefusals) + allowedTable()
        + QStringLiteral("\nSTAMP = ") + literal(StorageCleanup::stamp) + QString::fromUtf8(scriptBody);
}

void writeTool(const QString& folder, const QString& summaryPath, const QString& proposalsDirectory)
{
    writeIfChanged(QDir(folder).filePath(QStringLiteral("storage")),
                   script(summaryPath, proposalsDirectory).toUtf8(), 0755);
}

QString settingsFile()
{
    return QDir(StorageFiles::folder()).filePath(QStringLiteral("agent-settings.json"));
}

QString directory()
{
    // The storage folder must exist before the tools folder is made in it. The settings file goes
    // beside that folder, not into it.
    const QString storage = StorageFiles::ensure();
    const QString tools = QDir(storage).filePath(QStringLiteral("tools"));
    makeSupportFolder(tools);
    writeTool(tools, StorageFiles::summaryFile(storage), QDir::cleanPath(StorageFiles::proposalsFolder(storage)));
    writeIfChanged(settingsFile(), settingsBytes());
    return tools;
}

} // namespace mirovanti::StorageTools
