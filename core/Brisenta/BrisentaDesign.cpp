#include "core/Brisenta/BrisentaDesign.h"

#include "core/Brisenta/BrisentaPrompts.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"
#include "core/Tasks/ProjectDirectory.h"

#include <QMutex>
#include <QSet>

namespace mirovanti {

namespace {

const QString guideBeginLine = QStringLiteral("<!-- mirovanti:begin \u2014 regenerated, do not edit -->");
const QString guideEndLine = QStringLiteral("<!-- mirovanti:end -->");
const QString formerGuideBeginLine = QStringLiteral("<!-- qelmar:begin \u2014 regenerated, do not edit -->");
const QString formerGuideEndLine = QStringLiteral("<!-- qelmar:end -->");

const QString guideHeader = QStringLiteral(
    "# Design session\n\nThis file is the working style for the design agent on this canvas. It overrides any "
    "CLAUDE.md above it in the tree: those describe editing this project's source code, which is the one thing a "
    "design session must never do.\n");

qsizetype guideMarkerAt(const QString& text, const QString& current, const QString& former)
{
    const qsizetype at = text.indexOf(current);
    return at >= 0 ? at : text.indexOf(former);
}

// A guide the person cannot have lost is worth one line per run, not one per open.
void noteUnreadableGuide(const QString& path)
{
    static QMutex mutex;
    static QSet<QString> noted;
    QMutexLocker lock(&mutex);
    if (noted.contains(path))
        return;
    noted.insert(path);
    qWarning("Design guide %s cannot be read as UTF-8 text; leaving it untouched", qUtf8Printable(path));
}

} // namespace

QString BrisentaDesign::rel(const QString& name)
{
    return name.isEmpty() ? QStringLiteral(".mirovanti/design") : QStringLiteral(".mirovanti/design/") + name;
}

QString BrisentaDesign::designDir(const QString& projectRoot, HostFiles& host)
{
    return ProjectDirectory::child(ProjectDirectory::resolve(projectRoot, host), QStringLiteral("design"));
}

QString BrisentaDesign::projectOf(const QString& designDir)
{
    const QString clean = QDir::cleanPath(designDir);
    const QString project = clean.section(QLatin1Char('/'), 0, -3);
    return project.isEmpty() ? clean : project;
}

QString BrisentaDesign::madeDesignDir(const QString& projectRoot, HostFiles& host)
{
    const QString folder = designDir(projectRoot, host);
    try {
        host.createDirectory(folder, true);
    } catch (const Error&) {
    }
    return folder;
}

void BrisentaDesign::prepare(const QString& projectRoot, HostFiles& host)
{
    migrate(projectRoot, host);
    if (host.host().existence(designDir(projectRoot, host)).kind != HostExistence::Kind::Missing)
        seedGuide(projectRoot, host);
}

void BrisentaDesign::migrate(const QString& projectRoot, HostFiles& host)
{
    ProjectDirectory::resolve(projectRoot, host);
    const QString legacyFolder = ProjectDirectory::child(projectRoot, ProjectDirectory::legacyName);
    const QString legacy = ProjectDirectory::child(legacyFolder, QStringLiteral("design"));
    const QString metadata = ProjectDirectory::child(projectRoot, ProjectDirectory::name);
    const QString target = ProjectDirectory::child(metadata, QStringLiteral("design"));
    if (!ProjectDirectory::exists(legacy, host) || ProjectDirectory::exists(target, host))
        return;
    try {
        host.createDirectory(metadata, true);
    } catch (const Error&) {
    }
    try {
        host.move(legacy, target);
    } catch (const Error& error) {
        qWarning("design folder migration failed for %s: %s", qUtf8Printable(projectRoot), error.what());
        return;
    }
    bool empty = true;
    try {
        empty = host.list(legacyFolder).empty();
    } catch (const Error&) {
    }
    if (!empty)
        return;
    try {
        host.remove(legacyFolder);
    } catch (const Error&) {
    }
}

void BrisentaDesign::seedGuide(const QString& projectRoot, HostFiles& host)
{
    const QString folder = designDir(projectRoot, host);
    const QString path = folder + QStringLiteral("/CLAUDE.md");
    std::optional<QString> existing;
    if (host.host().existence(path).kind != HostExistence::Kind::Missing) {
        try {
            existing = decodeUtf8(host.read(path));
        } catch (const Error&) {
        }
        // Never put the block over text that could not be read.
        if (!existing) {
            noteUnreadableGuide(path);
            return;
        }
    }
    const QString merged = merge(managedBlock(folder), existing);
    if (existing && merged == *existing)
        return;
    try {
        host.createDirectory(folder, true);
    } catch (const Error&) {
    }
    try {
        HostWriteMode mode;
        mode.atomic = true;
        host.write(path, merged.toUtf8(), mode);
    } catch (const Error&) {
    }
}

QString BrisentaDesign::guide(const QString& designDir)
{
    return guideHeader + BrisentaPrompts::artifactSystemPrompt(designDir) + BrisentaPrompts::craft()
        + BrisentaPrompts::mobbinResearch();
}

QString BrisentaDesign::managedBlock(const QString& designDir)
{
    return guideBeginLine + QStringLiteral("\n\n") + guide(designDir) + QStringLiteral("\n\n") + guideEndLine;
}

QString BrisentaDesign::merge(const QString& managed, const std::optional<QString>& existing)
{
    if (!existing || existing->isEmpty())
        return managed + QLatin1Char('\n');
    const QString& text = *existing;
    const qsizetype begin = guideMarkerAt(text, guideBeginLine, formerGuideBeginLine);
    const qsizetype endAt = text.indexOf(guideEndLine);
    const qsizetype end = endAt >= 0 ? endAt : text.indexOf(formerGuideEndLine);
    if (begin >= 0 && end >= 0 && begin < end) {
        const qsizetype endLength = endAt >= 0 ? guideEndLine.size() : formerGuideEndLine.size();
        return text.left(begin) + managed + text.mid(end + endLength);
    }
    return managed + QStringLiteral("\n\n") + text;
}

} // namespace mirovanti
