/*
 * Installs a Python wrapper and one small shell shim per build tool in a folder, and writes the
 * JSON settings whose path is embedded in that wrapper. A call to a shimmed tool runs the shim,
 * which starts the wrapper with the shim's own path and the caller's arguments. Files are compared
 * before writing, so a repeated install rewrites only what differs. Failed system calls surface as
 * SystemError, and the first one ends the install.
 */
#include "core/Agent/AgentBuildTools.h"

#include "core/Agent/MacLoadPolicy.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "core/System/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace mirovanti::AgentBuildTools {

namespace {

constexpr mode_t shimMode = 0755;

// Throws the failure of the system call just made: "<what> <path>: <reason>".
[[noreturn]] void failBuildToolFile(const char* what, const QString& path)
{
    // Saved first, because building the message may itself change errno.
    const int error = errno;
    throw SystemError(QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, systemErrorText(error)), error);
}

// Tool folders and the queue folder are the person's alone.
void makeBuildToolFolder(const QString& folder)
{
    if (!makePrivateFolder(folder))
        failBuildToolFile("Cannot create the folder", folder);
}

} // namespace

const QStringList& names()
{
    // The last four are the Linux build tools a project here builds and tests with.
    static const QStringList list = {
        QStringLiteral("swift"),   QStringLiteral("xcodebuild"), QStringLiteral("xcrun"),  QStringLiteral("npm"),
        QStringLiteral("pnpm"),    QStringLiteral("yarn"),       QStringLiteral("bun"),    QStringLiteral("npx"),
        QStringLiteral("next"),    QStringLiteral("playwright"), QStringLiteral("vitest"), QStringLiteral("jest"),
        QStringLiteral("cargo"),   QStringLiteral("go"),         QStringLiteral("gradle"), QStringLiteral("gradlew"),
        QStringLiteral("make"),    QStringLiteral("cmake"),      QStringLiteral("ninja"),  QStringLiteral("ctest"),
    };
    return list;
}

QString configurationPath()
{
    static const QString path = AppPaths::support(QStringLiteral("heavy-slots/settings.json"));
    return path;
}

QString jobsFolder()
{
    return QFileInfo(configurationPath()).path() + QStringLiteral("/jobs");
}

QByteArray wrapperText(const QString& configuration)
{
    QByteArray text = source();
    // The replacement works on a copy, so source() keeps its placeholder. Base64 keeps quotes,
    // spaces and backslashes in the path from breaking the script text.
    return text.replace("CONFIGURATION_BASE64", configuration.toUtf8().toBase64());
}

QByteArray shimText(const QString& wrapperPath)
{
    // The text is the same for every tool, since "$0" tells the wrapper which name was called. The
    // caller's PATH travels along in MIROVANTI_BUILD_PATH, and exec leaves no shell waiting in
    // between.
    return QByteArrayLiteral("#!/bin/sh\n# mirovanti-build-wrapper-v3\nMIROVANTI_BUILD_PATH=\"$PATH\" exec python3 ")
        + shellQuoted(wrapperPath).toUtf8() + QByteArrayLiteral(" \"$0\" \"$@\"\n");
}

Json configuration(const MacLoadBudget& budget)
{
    // Jobs are split between modules and the frontends of each: 8 jobs give 2 and 4, 5 give 2 and
    // 2, 3 give 1 and 3. With 0 jobs the lower bound still leaves one frontend.
    const int modules = budget.jobs > 3 ? 2 : 1;
    return {
        {"enabled", budget.enabled},
        {"concurrency", std::clamp(budget.concurrency, 1, 4)},
        {"jobs", budget.jobs},
        {"swiftModules", modules},
        {"swiftFrontends", std::max(1, budget.jobs / modules)},
        {"maxLoad", budget.maxLoad},
        {"background", budget.background},
        {"cores", budget.cores},
        {"reason", toString(budget.reason).toStdString()},
    };
}

void writeConfiguration(const QString& file, const MacLoadBudget& budget)
{
    write(configuration(budget), file);
}

bool write(const Json& object, const QString& file)
{
    const QByteArray bytes = dumpJson(object);
    if (readRegularFile(file) == bytes)
        return false;
    makeBuildToolFolder(QFileInfo(file).path());
    writeSupportFile(file, bytes);
    return true;
}

void writeTools(const QString& folder, const QString& configuration)
{
    makeBuildToolFolder(folder);
    // The path is made absolute because the shims embed it and run from whatever folder the caller
    // is in.
    const QString wrapper = QDir(folder).absoluteFilePath(wrapperName);
    const QByteArray script = wrapperText(configuration);
    // The wrapper goes first, so a failure here leaves no new shim pointing at a missing script.
    if (readRegularFile(wrapper) != script)
        writeSupportFile(wrapper, script);

    const QByteArray shim = shimText(wrapper);
    for (const QString& name : names()) {
        const QString path = QDir(folder).absoluteFilePath(name);
        if (readRegularFile(path) != shim) {
            writeSupportFile(path, shim, shimMode);
            continue;
        }
        // A current shim that lost its execute bits would leave the tool unusable.
        struct stat status {};
        const QByteArray native = QFile::encodeName(path);
        if (::stat(native.constData(), &status) != 0)
            failBuildToolFile("Cannot read", path);
        // The mask drops the file type bits, so a regular file with mode 0100644 compares as 0644
        // and is changed to 0755.
        if ((status.st_mode & 07777) != shimMode && ::chmod(native.constData(), shimMode) != 0)
            failBuildToolFile("Cannot make executable", path);
    }
}

} // namespace mirovanti::AgentBuildTools
