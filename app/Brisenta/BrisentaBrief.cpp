/*
 * Reads and writes two small text files below a project's root: the brief and the path of a
 * reference codebase. Reads and stores go through a HostFiles narrowed to that root. Both writers
 * share store(), while the two readers differ on errors: brief() lets them through and codebase()
 * turns them into no value.
 */
#include "app/Brisenta/BrisentaBrief.h"

#include "core/Brisenta/BrisentaError.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Foundation/Error.h"
#include "core/Host/HostFiles.h"

#include <QFileInfo>

namespace mirovanti::BrisentaBrief {

namespace {

void store(const QString& projectRoot, const QString& rel, const QString& text, HostFiles& files)
{
    // Resolved before anything is touched, so a refused path leaves no folder behind.
    const std::optional<QString> path = BrisentaFiles::docPath(projectRoot, rel);
    if (!path)
        throw BrisentaError(QStringLiteral("invalid relative path"));
    HostFiles confined = files.below(projectRoot);
    // The folder has to exist before the file can be written into it.
    confined.createDirectory(QFileInfo(*path).path(), true);
    HostWriteMode mode;
    mode.atomic = true;
    confined.write(*path, text.toUtf8(), mode);
}

} // namespace

std::optional<QString> brief(const QString& projectRoot, HostFiles& files)
{
    HostFiles confined = files.below(projectRoot);
    return BrisentaFiles::read(projectRoot, projectFile, confined);
}

std::optional<QString> codebase(const QString& projectRoot, HostFiles& files)
{
    std::optional<QString> text;
    // Narrowing to the root is inside the try as well, so an Error from either step means no
    // codebase.
    try {
        HostFiles confined = files.below(projectRoot);
        text = BrisentaFiles::read(projectRoot, codebaseFile, confined);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!text)
        return std::nullopt;
    // A stored "/src/app" with a line break after it comes back without the break.
    const QString path = text->trimmed();
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

void write(const QString& projectRoot, const QString& text, HostFiles& files)
{
    store(projectRoot, projectFile, text, files);
}

void setCodebase(const QString& projectRoot, const std::optional<QString>& path, HostFiles& files)
{
    // Only a missing or truly empty path removes the file. One made of spaces is stored, and
    // codebase() then reads it as none.
    if (!path || path->isEmpty()) {
        BrisentaFiles::delete_(projectRoot, codebaseFile, files);
        return;
    }
    store(projectRoot, codebaseFile, *path, files);
}

} // namespace mirovanti::BrisentaBrief
