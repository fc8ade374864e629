/*
 * Turns a design folder into files of a code project in two steps, or packs it as a zip. plan()
 * reads the design, picks the pages, library, images and theme files to deliver and marks the
 * targets that already exist. run() takes that plan, checks the destination against the allowed
 * folders and asks contents() for the bytes of each file just before writing it. Edits made to a
 * planned file between the two steps therefore reach the export, while a newly used image needs a
 * new plan.
 */
#include "core/Design/DesignExport.h"

#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignTokens.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/System/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <set>
#include <unistd.h>

namespace mirovanti::DesignExport {

namespace {

bool importsLibrary(const QString& text)
{
    // Tests single lines, so design-system named in markup or after // does not count as an
    // import.
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("import")) && trimmed.contains(QStringLiteral("design-system")))
            return true;
    }
    return false;
}

QString readableText(const DesignFiles& files, const QString& path)
{
    // While planning, an unreadable file counts as empty and adds no library or images. contents()
    // reads the artboard without this catch, so there the error reaches the caller.
    try {
        return files.readText(path);
    } catch (const std::exception&) {
        return {};
    }
}

QStringList assetFiles(const DesignFiles& files, const QStringList& paths)
{
    // The name may hold no slash, so only files directly in assets/ match. A leading slash does
    // not matter: "/assets/logo.png" yields assets/logo.png.
    static const QRegularExpression reference(QStringLiteral(R"(assets/([A-Za-z0-9._-]+\.(png|jpe?g|webp|gif|svg)))"));
    // The set drops repeats across pages and sorts the names, which keeps the plan's order steady.
    std::set<QString> kept;
    for (const QString& path : paths) {
        const QString text = readableText(files, path);
        for (auto match = reference.globalMatch(text); match.hasNext();) {
            const QString asset = QStringLiteral("assets/") + match.next().captured(1);
            if (files.exists(asset))
                kept.insert(asset);
        }
    }
    return QStringList(kept.begin(), kept.end());
}

QString pageFile(const QString& artboard, Options::Format format)
{
    return folder + u'/' + DesignArtboards::name(artboard)
        + (format == Options::Format::react ? QStringLiteral(".tsx") : QStringLiteral(".html"));
}

QString zipMessage(const QByteArray& stderrBytes, const ChildProcess::ExitStatus& status)
{
    const QString text = QString::fromUtf8(stderrBytes).trimmed();
    if (!text.isEmpty())
        return text;
    return QStringLiteral("zip exited with %1").arg(status.code);
}

} // namespace

QString canonical(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    QString missing;
    // canonicalFilePath() is empty for a path that does not exist, so parts are cut from the end
    // until the rest exists, then put back. With /tmp/link pointing to /data, /tmp/link/new/dir
    // collects /dir, then /new/dir, and gives /data/new/dir.
    while (!clean.isEmpty()) {
        const QString real = QFileInfo(clean).canonicalFilePath();
        if (!real.isEmpty())
            return missing.isEmpty() ? real : QDir::cleanPath(real + missing);
        const qsizetype slash = clean.lastIndexOf(u'/');
        // No parent is left to try, so the cleaned path is returned unresolved.
        if (slash <= 0)
            break;
        missing.prepend(clean.mid(slash));
        clean.truncate(slash);
    }
    return QDir::cleanPath(path);
}

QString rawValue(Options::Format format)
{
    return format == Options::Format::react ? QStringLiteral("react") : QStringLiteral("html");
}

QString label(Options::Format format)
{
    return format == Options::Format::react ? QStringLiteral("React") : QStringLiteral("HTML");
}

std::optional<Options::Format> format(const QString& raw)
{
    if (raw == u"react")
        return Options::Format::react;
    if (raw == u"html")
        return Options::Format::html;
    return std::nullopt;
}

Failure Failure::notAllowed(const QString& path)
{
    return {Kind::notAllowed, path + QStringLiteral(" is neither a linked folder nor one chosen for this export.")};
}

Failure Failure::notAFolder(const QString& path)
{
    return {Kind::notAFolder, path + QStringLiteral(" is not a folder.")};
}

Failure Failure::unknownArtboard(const QString& page)
{
    return {Kind::unknownArtboard, QStringLiteral("No artboard ") + page + QStringLiteral(" in this project.")};
}

Failure Failure::zip(const QString& message)
{
    return {Kind::zip, QStringLiteral("Could not make the zip: ") + message};
}

Failure Failure::insideRoot()
{
    return {Kind::insideRoot,
            QStringLiteral("The destination is the design project itself. Export goes to a code project outside it.")};
}

void checkOutsideRoot(const QString& destination, const QString& root)
{
    // Resolving both sides catches a link that leads into the design. The added slash keeps
    // siblings apart: for /work/design, /work/design/out is refused and /work/design-site passes.
    const QString target = canonical(destination);
    const QString design = canonical(root);
    if (target == design || target.startsWith(design + u'/'))
        throw Failure::insideRoot();
}

void checkDestination(const QString& destination, const QString& root, const QStringList& allowed)
{
    // Comes first so that an allowed folder lying inside the design is still refused.
    checkOutsideRoot(destination, root);
    const QString target = canonical(destination);
    for (const QString& entry : allowed) {
        if (entry.isEmpty() || canonical(entry) != target)
            continue;
        // Tested after the match, so a path outside the list is reported as not allowed whether or
        // not it exists.
        if (!QFileInfo(target).isDir())
            throw Failure::notAFolder(destination);
        return;
    }
    throw Failure::notAllowed(destination);
}

DesignExportPlan plan(const QString& root, const QString& destination, const Options& options)
{
    DesignExportPlan result {QDir::cleanPath(root), QDir::cleanPath(destination), options, {}};
    checkOutsideRoot(result.destination, result.root);
    const DesignFiles files(result.root);
    const QStringList artboards = DesignArtboards::list(result.root);
    for (const QString& page : options.pages)
        if (!artboards.contains(page))
            throw Failure::unknownArtboard(page);
    // Walking the artboard list instead of the options gives the list's order, and a page asked
    // for twice is still planned once.
    QStringList selected;
    for (const QString& artboard : artboards)
        if (options.pages.contains(artboard))
            selected.append(artboard);

    using Item = DesignExportPlan::Item;
    using Source = Item::Source;
    for (const QString& artboard : selected)
        result.files.push_back({pageFile(artboard, options.format), {Source::Kind::artboard, artboard}});

    const bool hasLibrary = !selected.isEmpty() && files.exists(libraryFile);
    // A React export needs the library as a file of its own, but only when a selected page imports
    // it. An HTML page carries the library inside itself, so no file is planned, yet its images
    // must still be found.
    bool scanLibrary = false;
    if (hasLibrary && options.format == Options::Format::react) {
        for (const QString& artboard : selected)
            if (importsLibrary(readableText(files, artboard))) {
                result.files.push_back({folder + QStringLiteral("/design-system.tsx"), {Source::Kind::library}});
                scanLibrary = true;
                break;
            }
    } else if (hasLibrary) {
        scanLibrary = true;
    }

    QStringList scanned = selected;
    if (scanLibrary)
        scanned.append(libraryFile);
    // React sources keep their /assets/ paths, which common bundlers serve from public/. HTML
    // pages have them rewritten to ./assets/, so their images must lie beside them in design/.
    const QString imageFolder = options.format == Options::Format::react ? QStringLiteral("public/") : folder + u'/';
    for (const QString& asset : assetFiles(files, scanned))
        result.files.push_back({imageFolder + asset, {Source::Kind::asset, asset}});

    if (options.includeTheme) {
        for (const auto& [name, theme] : {std::pair {QStringLiteral("theme.css"), Item::ThemeFormat::css},
                                          std::pair {QStringLiteral("tokens.json"), Item::ThemeFormat::json}})
            result.files.push_back({folder + u'/' + name, {Source::Kind::theme, {}, theme}});
        result.files.push_back({tailwindFile, {Source::Kind::theme, {}, Item::ThemeFormat::tailwind}});
        // theme.css names its fonts relative to itself, as ./fonts/, so they are copied next to
        // it.
        for (const QString& font : fontFiles(result.root))
            result.files.push_back({folder + u'/' + font, {Source::Kind::asset, font}});
    }

    // exists() follows links and is false when the target is gone, so the link itself is tested
    // too.
    for (Item& item : result.files)
        if (QFileInfo::exists(result.destination + u'/' + item.relative)
            || QFileInfo(result.destination + u'/' + item.relative).isSymLink())
            item.action = Item::Action::overwrite;
    return result;
}

QByteArray contents(const DesignExportPlanItem& item, const DesignExportPlan& plan)
{
    const DesignFiles files(plan.root);
    const DesignTheme theme = DesignTheme::read(plan.root);
    using Kind = DesignExportPlanItem::Source::Kind;
    switch (item.source.kind) {
    case Kind::artboard: {
        const QString text = files.readText(item.source.path);
        return (plan.options.format == Options::Format::html ? page(plan.root, item.source.path) : npmImports(text))
            .toUtf8();
    }
    case Kind::theme:
        switch (item.source.theme) {
        case DesignExportPlanItem::ThemeFormat::css: return themeCSS(theme, fontFaces(plan.root)).toUtf8();
        case DesignExportPlanItem::ThemeFormat::tailwind: return tailwindModule(theme).toUtf8();
        case DesignExportPlanItem::ThemeFormat::json: return (DesignTokens::tokensJSON(theme) + u'\n').toUtf8();
        }
        break;
    case Kind::asset: return files.read(item.source.path);
    case Kind::library: return npmImports(files.readText(libraryFile)).toUtf8();
    }
    return {};
}

Report run(const DesignExportPlan& plan, const QStringList& allowed, const std::optional<QString>& project)
{
    // plan() only checked that the destination lies outside the design; the allowed list is
    // applied here, before the first write.
    checkDestination(plan.destination, plan.root, allowed);
    // The destination is a folder the person chose (links there lead where they meant); what lies
    // below it is a project's, reached without following a link.
    HostFiles files(LocalHost::shared(), project.value_or(plan.destination));
    Report report;
    for (const DesignExportPlanItem& item : plan.files) {
        const QString target = plan.destination + u'/' + item.relative;
        const QFileInfo info(target);
        // A file that appeared after planning was not announced as an overwrite, so it is left
        // alone and reported as skipped. Items already marked overwrite are written without this
        // test.
        if (item.action == DesignExportPlanItem::Action::create && (info.exists() || info.isSymLink())) {
            report.skipped.append(item.relative);
            continue;
        }
        const QByteArray bytes = contents(item, plan);
        HostWriteMode mode;
        mode.createIntermediateDirectories = true;
        files.write(target, bytes, mode);
        report.written.append(item.relative);
    }
    return report;
}

void zip(const QString& root, const QString& archive)
{
    // Cleaning drops a trailing slash, with which fileName() would be empty for /work/design/.
    const QString design = QDir::cleanPath(root);
    const QString target = QDir::cleanPath(archive);
    checkOutsideRoot(target, design);
    const QFileInfo info(design);
    QString name = info.fileName();
    // A folder named like an option is still a path to zip.
    if (name.startsWith(u'-'))
        name = QStringLiteral("./") + name;
    // zip adds to an existing archive, which would keep entries for files deleted from the design
    // since.
    QFile::remove(target);

    // -r descends into folders, -q silences progress and -X leaves out extra file attributes. -x
    // comes last because the arguments after it are taken as patterns to exclude.
    QStringList arguments {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-X"), target, name,
                           QStringLiteral("-x")};
    for (const QString& excluded : zipExcluded)
        arguments.append(name + u'/' + excluded + QStringLiteral("/*"));
    arguments.append(QStringLiteral("*.DS_Store"));

    ChildProcess::Options options;
    options.executable = QStringLiteral("/usr/bin/zip");
    options.arguments = arguments;
    options.environment = ChildProcess::currentEnvironment();
    // Running in the parent folder makes entries start with the design folder's name instead of
    // its full path.
    options.workingDirectory = info.path();
    options.stderrMode = ChildProcess::Stdio::pipe();
    std::unique_ptr<ChildProcess> child;
    try {
        child = ChildProcess::start(options);
    } catch (const ChildProcessError& error) {
        throw Failure::zip(error.message());
    }
    QFile errors;
    QByteArray message;
    // Reads to the end before waiting, since a child that fills the pipe would block while this
    // side waits for its exit.
    if (errors.open(child->takeStderr(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        message = errors.readAll();
    child->waitForFinished();
    const std::optional<ChildProcess::ExitStatus> status = child->exitStatus();
    // A missing status, a signal and a non-zero code all count as failure.
    if (!status || status->signaled || status->code != 0)
        throw Failure::zip(zipMessage(message, status.value_or(ChildProcess::ExitStatus {true, 0})));
}

} // namespace mirovanti::DesignExport
