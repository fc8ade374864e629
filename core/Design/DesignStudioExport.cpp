// design_read and design_export: the read-only server's look at the chosen
// design's files and its export into the Work project.
#include "core/Design/DesignStudioMCP.h"

#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignExport.h"
#include "core/Design/DesignFiles.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Foundation/StoredFile.h"
#include "core/System/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mirovanti::DesignStudioMCP {

namespace {

// A missing member and one of another type both give an empty string, which the callers treat as
// not given.
QString argumentText(const Json& arguments, const char* key)
{
    const auto member = arguments.find(key);
    return member != arguments.end() && member->is_string() ? QString::fromStdString(member->get<std::string>())
                                                            : QString();
}

// A value that is not a boolean is ignored: "overwrite" sent as the string "true" leaves the
// fallback of false in force.
bool argumentFlag(const Json& arguments, const char* key, bool fallback)
{
    const auto member = arguments.find(key);
    return member != arguments.end() && member->is_boolean() ? member->get<bool>() : fallback;
}

// Strips spaces and tabs at both ends but keeps line breaks, unlike trimmed(). Text made of blanks
// alone ends with start equal to end and gives an empty string.
QString withoutBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// Without a path it lists the readable files; otherwise the path goes through readablePath, and
// the bytes must be valid UTF-8. Failures become an MCPError whose message tells the caller what
// to ask for instead, where there is such a thing.
Json read(const Json& arguments, const Context& context)
{
    const QString asked = argumentText(arguments, "path").trimmed();
    if (asked.isEmpty()) {
        const QStringList files = readableFiles(context.root);
        if (files.isEmpty())
            return Json::array({block(QStringLiteral("Nothing to read yet \u2014 the project has none of its files."))});
        QStringList lines {QStringLiteral("Readable files (%1):").arg(files.size())};
        for (const QString& file : files)
            lines.append(QStringLiteral("- ") + file);
        return Json::array({block(lines.join(u'\n'))});
    }
    const QString path = readablePath(asked, context.root);
    QByteArray bytes;
    try {
        bytes = DesignFiles(context.root).read(path);
    } catch (const DesignFiles::Failure& failure) {
        // Two refusals share this type, and the message separates a link from a path that leaves
        // the project.
        if (failure.throughLink())
            throw MCPError(MCPArgument::echoed(asked) + QStringLiteral(" is a link; links are not followed."));
        throw MCPError(MCPArgument::echoed(asked) + QStringLiteral(" is outside the design project."));
    } catch (const SystemError& error) {
        // ENOTDIR means that a parent in the path is a plain file, so it is reported as a missing
        // file too. Other system errors keep their own text.
        if (error.systemError() != ENOENT && error.systemError() != ENOTDIR)
            throw MCPError(QString::fromUtf8(error.what()));
        throw MCPError(QStringLiteral("No file ") + MCPArgument::echoed(path)
                       + QStringLiteral(" \u2014 design_read without a path lists the readable files."));
    } catch (const std::exception& error) {
        // Not a regular file (a FIFO, a device), or larger than a read takes.
        throw MCPError(QString::fromUtf8(error.what()));
    }
    // The whole file is tested before it is cut, so a file whose start happens to be text is still
    // refused.
    if (!decodeUtf8(bytes))
        throw MCPError(path + QStringLiteral(" is binary \u2014 use design_assets or design_shot."));
    if (bytes.size() <= readLimit)
        return Json::array({block(QString::fromUtf8(bytes))});
    // The size is a whole division: 300000 bytes are reported as 292 KB.
    return Json::array({block(QString::fromUtf8(bytes.left(readLimit)) + QStringLiteral("\n\n[truncated: ") + path
                              + QStringLiteral(" is %1 KB; the first 200 KB are shown]").arg(bytes.size() / 1024))});
}

// Settles the options and the destination first, then plans, makes the folder and writes. The
// destination checks come before any change on disk, so a refused one leaves the project
// untouched.
Json exportDesign(const Json& arguments, const Context& context)
{
    if (!context.work)
        throw MCPError(QStringLiteral("design_export needs the Work project: start the server with --work <path>."));
    const QString work = QDir::cleanPath(*context.work);
    DesignExport::Options options;
    if (const auto member = arguments.find("format"); member != arguments.end() && named(*member)) {
        const QString given = QString::fromStdString(member->get<std::string>());
        const auto format = DesignExport::format(withoutBlanks(given));
        if (!format)
            throw MCPError(QStringLiteral("format must be react or html, not ") + MCPArgument::echoed(given));
        options.format = *format;
    }
    options.includeTheme = argumentFlag(arguments, "include_theme", true);
    const bool overwrite = argumentFlag(arguments, "overwrite", false);
    if (const auto pages = arguments.find("pages"); pages != arguments.end()) {
        // Blank names are skipped and the others resolved to artboards. If nothing remains, the
        // test below falls back to all artboards, so a list of blanks means the same as no list.
        if (const auto names = stringArray(*pages))
            for (const QString& name : *names)
                if (!name.trimmed().isEmpty())
                    options.pages.append(resolveArtboard(Json {{"artboard", name.toStdString()}}, context.root));
    }
    if (options.pages.isEmpty())
        options.pages = DesignArtboards::list(context.root);

    const QString asked = withoutBlanks(argumentText(arguments, "destination"));
    QString destination = work;
    if (arguments.contains("destination") && arguments["destination"].is_string() && !asked.isEmpty() && asked != u"."
        && asked != u"./") {
        // Works on the text alone: any ".." component is refused, even in "a/../b", which would
        // stay inside, while a name such as "a..b" is accepted.
        if (asked.startsWith(u'/') || asked.startsWith(u'~') || asked.split(u'/').contains(QStringLiteral(".."))
            || asked.contains(QChar(u'\0')))
            throw MCPError(QStringLiteral("destination must be inside this project"));
        destination = QDir::cleanPath(work + u'/' + asked);
        // A folder inside the project can be a link that leads out, which the text does not show.
        // The Work path is resolved as well, because it may itself be reached through a link and
        // the prefixes would then differ.
        const QString real = DesignExport::canonical(destination);
        const QString realWork = DesignExport::canonical(work);
        if (!real.startsWith(realWork + u'/'))
            throw MCPError(QStringLiteral("destination must be inside this project"));
    }
    // Applies to the default destination as well. The equality and the slash cover the catalog and
    // its contents without catching a sibling that shares the start of its name.
    const QString catalog = DesignExport::canonical(work + QStringLiteral("/.mirovanti/design"));
    const QString resolved = DesignExport::canonical(destination);
    if (resolved == catalog || resolved.startsWith(catalog + u'/'))
        throw MCPError(QStringLiteral("destination must be outside this Work project's design catalog"));
    // As design_read keeps out of hidden folders: .git/ and .mirovanti/ are not the project's code.
    const QStringList inside = destination.mid(work.size()).split(u'/', Qt::SkipEmptyParts);
    // Looks at the components below the Work folder, so "src/.cache" is refused, while a hidden
    // folder above the project does not matter.
    if (std::any_of(inside.begin(), inside.end(), [](const QString& folder) { return folder.startsWith(u'.'); }))
        throw MCPError(QStringLiteral("destination must not be a hidden folder: .git/, .mirovanti/ and the like are not "
                                      "the project's code"));
    // Report entries are relative to the destination; this puts them relative to the project. For
    // work "/w" and destination "/w/web" it is "web/", and for the root it is empty.
    const QString prefix = destination == work ? QString() : destination.mid(work.size() + 1) + u'/';

    QStringList existing;
    DesignExport::Report report;
    try {
        DesignExport::checkOutsideRoot(destination, context.root);
        DesignExportPlan plan = DesignExport::plan(context.root, destination, options);
        // Files that would be replaced are taken out of the plan before it runs and remembered, so
        // that the answer can name them.
        if (!overwrite) {
            std::vector<DesignExportPlan::Item> kept;
            for (const auto& item : plan.files) {
                if (item.action == DesignExportPlan::Item::Action::overwrite)
                    existing.append(item.relative);
                else
                    kept.push_back(item);
            }
            plan.files = std::move(kept);
        }
        // The sources are read before a new folder is made: one refused leaves no empty folder behind.
        if (destination != work && !QFileInfo(destination).isDir())
            for (const auto& item : plan.files)
                DesignExport::contents(item, plan);
        // The project's own folders are made without following a link.
        if (destination != work)
            HostFiles(LocalHost::shared(), work).createDirectory(destination, true);
        report = DesignExport::run(plan, {destination}, work);
    } catch (const MCPError&) {
        // Passed on as it is, ahead of the general handler that would wrap its text in a new
        // error.
        throw;
    } catch (const std::exception& error) {
        throw MCPError(QString::fromUtf8(error.what()));
    }
    return Json::array({block(exportText(report, existing, prefix, options))});
}

} // namespace

QString readablePath(const QString& path, const QString& root)
{
    // Empty and "." components are removed before the test, so "./.shots/a.png" is judged by
    // ".shots". A ".." begins with a dot and is refused as hidden. The names in unreadable are
    // compared with the first component alone, so a folder of the same name deeper down is
    // allowed.
    QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    components.removeAll(QStringLiteral("."));
    const bool hidden = std::any_of(components.begin(), components.end(), [](const QString& c) { return c.startsWith(u'.'); });
    if ((!components.isEmpty() && unreadable.contains(components.first())) || hidden)
        throw MCPError(MCPArgument::echoed(path)
                       + QStringLiteral(" is not readable here: .shots/, .index/, sessions/ and hidden files are ")
                       + QStringLiteral("the app's own \u2014 design_shot shows an artboard as it renders."));
    const QString suffix = QFileInfo(path).suffix();
    // A bare name counts as an artboard when no file at the root has it and its suffix is absent
    // or "tsx". So "home" is resolved, an existing "design-system.tsx" is read directly, and a
    // missing "brief.md" goes on to the read, which reports it.
    if (!path.contains(u'/') && !DesignFiles(root).exists(path) && (suffix.isEmpty() || suffix == u"tsx"))
        return resolveArtboard(Json {{"artboard", path.toStdString()}}, root);
    return path;
}

QStringList readableFiles(const QString& root)
{
    // The order here is the order of the listing, and candidates that do not exist are dropped.
    // The list is a guide, not a limit: readablePath also accepts visible files that are not on
    // it, such as those under assets.
    QStringList candidates {QStringLiteral("brief.md"),   QStringLiteral("memory.md"),  QStringLiteral("art-direction.md"),
                            QStringLiteral("theme.json"), QStringLiteral("pages.json"), DesignExport::libraryFile};
    candidates += DesignArtboards::list(root);
    candidates.append(QStringLiteral("assets/assets.json"));
    const DesignFiles files(root);
    QStringList kept;
    for (const QString& candidate : candidates)
        if (files.exists(candidate))
            kept.append(candidate);
    return kept;
}

QString exportText(const DesignExport::Report& report, const QStringList& existing, const QString& prefix,
                   const DesignExport::Options& options)
{
    // Counts the pages asked for, not the files written, so the first line can name 3 pages above
    // "Written: none" when everything existed.
    const qsizetype pages = options.pages.size();
    QStringList lines {QStringLiteral("Exported %1 page%2 as ").arg(pages).arg(pages == 1 ? "" : "s")
                       + DesignExport::label(options.format) + QStringLiteral(", into ")
                       + (prefix.isEmpty() ? QStringLiteral("the project root") : prefix) + u'.'};
    if (report.written.isEmpty()) {
        lines.append(QStringLiteral("Written: none"));
    } else {
        lines.append(QStringLiteral("Written (%1):").arg(report.written.size()));
        for (const QString& file : report.written)
            lines.append(QStringLiteral("- ") + prefix + file);
    }
    // Joins the files held back before the run with those the run itself skipped, so one list
    // covers both.
    const QStringList skipped = existing + report.skipped;
    if (!skipped.isEmpty()) {
        lines.append(QStringLiteral("Skipped (%1):").arg(skipped.size()));
        for (const QString& file : skipped)
            lines.append(QStringLiteral("- ") + prefix + file
                         + QStringLiteral(" \u2014 exists, skipped (overwrite: true to replace)"));
    }
    return lines.join(u'\n');
}

// The path is optional in the schema because read answers an empty one with the list of files.
Tool readTool()
{
    return {QStringLiteral("design_read"),
            QStringLiteral("Read one of the design project's files as text: brief.md, memory.md, art-direction.md, "
                           "theme.json, pages.json, design-system.tsx, an artboard (home, home.tsx or "
                           "artboards/home.tsx) or assets/assets.json. Omit path to list what there is to read."),
            object({{"path", string(QStringLiteral("Root-relative path, or an artboard name; omit to list the readable files"))}}),
            read};
}

// The defaults shown for include_theme and overwrite repeat the fallbacks that exportDesign passes
// to argumentFlag, so a change to one has to be made in both places.
Tool exportTool()
{
    return {QStringLiteral("design_export"),
            QStringLiteral("Write the design into this Work project as code: each page as design/<name>.tsx (React) "
                           "or design/<name>.html, plus the theme (design/theme.css, design/tokens.json, "
                           "tailwind.design.config.js). Only creates files: one that exists is skipped and listed "
                           "unless overwrite is true. The design project itself is never changed."),
            MCPSchema::closed(object({{"destination", text(pathLimit, QStringLiteral("Folder relative to the Work project; "
                                                                                   "\".\" (the default) is its root"))},
                    {"format", {{"type", "string"}, {"enum", {"react", "html"}}, {"default", "react"}, {"description", "react or html"}}},
                    {"pages", {{"type", "array"}, {"items", text(lineLimit, {})},
                               {"description", "Artboard names; omit for all of them"}}},
                    {"include_theme",
                     {{"type", "boolean"}, {"default", true}, {"description", "Write theme.css, tokens.json and the Tailwind config"}}},
                    {"overwrite", {{"type", "boolean"}, {"default", false},
                                   {"description", "Replace files that already exist"}}}})),
            exportDesign};
}

} // namespace mirovanti::DesignStudioMCP
