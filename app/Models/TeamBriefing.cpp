/*
 * Creates, finds and reads a project's briefing file, and splits its text into front-matter values
 * and a body. The local functions and the ones given a host share the same helpers and differ only
 * in the HostFiles they pass in. Loading reads the bytes, insists on valid UTF-8, parses, and then
 * drops a body that says nothing. A file fresh from the template therefore exists but loads as
 * none until someone writes in it.
 */
#include "app/Models/TeamBriefing.h"

#include "core/Harness/HarnessText.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Tasks/ProjectDirectory.h"

#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QStringList>

namespace mirovanti::TeamBriefing {

namespace {

QString briefingPath(const QString& projectPath, HostFiles& files)
{
    return ProjectDirectory::resolve(projectPath, files) + QStringLiteral("/team.md");
}

// The most a team briefing is read to.
constexpr qint64 briefingLimit = 1'000'000;

// The briefing is a project's file: reached without following a link.
QString createWith(const QString& projectPath, HostFiles& hostFiles)
{
    HostFiles files = hostFiles.below(projectPath);
    const QString file = briefingPath(projectPath, files);
    // An existing file is left untouched, so creating twice keeps what the team wrote.
    if (files.exists(file))
        return file;
    // Dropping the last path section leaves the folder: "/p/meta/team.md" gives "/p/meta".
    files.createDirectory(file.section(QLatin1Char('/'), 0, -2), true);
    QString folderName = projectPath;
    // Without this, "/home/demo/" would end in an empty section and give no name; it becomes
    // "/home/demo", then "demo". The size check keeps a bare "/" from being chopped to nothing.
    while (folderName.size() > 1 && folderName.endsWith(QLatin1Char('/')))
        folderName.chop(1);
    folderName = folderName.section(QLatin1Char('/'), -1);
    files.write(file, templateText(folderName, QDate::currentDate()).toUtf8());
    return file;
}

std::optional<Loaded> loadWith(const QString& projectPath, HostFiles& hostFiles)
{
    HostFiles files = hostFiles.below(projectPath);
    QByteArray bytes;
    try {
        bytes = files.read(briefingPath(projectPath, files), briefingLimit);
    } catch (const HostError&) {
        return std::nullopt;
    }
    // Stateless makes a character cut short at the end of the bytes count as an error instead of
    // being held for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    Loaded loaded = parse(text);
    const QString& body = loaded.body;
    // The count keeps real text between two comments: "<!-- a --> rule <!-- b -->" starts and ends
    // like a comment but holds two openers, so it is loaded.
    const bool onlyComment = body.startsWith(QLatin1String("<!--")) && body.endsWith(QLatin1String("-->"))
        && body.count(QLatin1String("<!--")) == 1;
    if (body.isEmpty() || onlyComment)
        return std::nullopt;
    return loaded;
}

} // namespace

QString templateText(const QString& projectName, const QDate& date)
{
    // The C locale keeps the date's digits the same whatever the user's language settings.
    return QStringLiteral("---\nname: ") + projectName + QStringLiteral("\nupdated: ")
        + QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral("\n---\n\n<!-- Who owns what, review and commit conventions, whose branches are whose, and "
                         "what is never done without asking. -->\n");
}

Loaded parse(const QString& text)
{
    QHash<QString, QString> keys;
    QString body = text;
    if (text.startsWith(QLatin1String("---"))) {
        // The body is filled only when the closing "---" is found. A block that is never closed
        // leaves it empty, though the keys read on the way are kept.
        body.clear();
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (text::trimmedSpacesAndTabs(line) == QLatin1String("---")) {
                // The first closing line ends the block, so a later "---" stays in the body as
                // ordinary Markdown.
                body = lines.mid(i + 1).join(QLatin1Char('\n'));
                break;
            }
            // Only the first colon splits the line: "updated: 10:30" gives the key "updated" and
            // the value "10:30".
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString key = text::trimmedSpacesAndTabs(QStringView(line).left(colon));
            QString value = text::trimmedSpacesAndTabs(QStringView(line).mid(colon + 1));
            // The size check leaves a lone quote as it is, since it would match as both the
            // opening and the closing one.
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            // For a repeated key the first value wins, even when it is empty.
            if (!key.isEmpty() && !keys.contains(key))
                keys.insert(key, value);
        }
    }
    Loaded loaded;
    loaded.body = body.trimmed();
    // Measured after trimming, so blank lines around the body do not use up the limit.
    if (text::characterCount(loaded.body) > bodyLimit) {
        loaded.body = text::leadingCharacters(loaded.body, bodyLimit);
        loaded.truncated = true;
    }
    const auto value = [&](const QString& key) -> std::optional<QString> {
        // A missing key and one with an empty value both come out as none.
        const QString found = keys.value(key);
        return found.isEmpty() ? std::nullopt : std::optional(found);
    };
    loaded.name = value(QStringLiteral("name"));
    loaded.updated = value(QStringLiteral("updated"));
    return loaded;
}

QString create(const QString& projectPath)
{
    HostFiles files(LocalHost::shared(), projectPath);
    return createWith(projectPath, files);
}

bool exists(const QString& projectPath)
{
    HostFiles files(LocalHost::shared(), projectPath);
    return files.exists(briefingPath(projectPath, files));
}

std::optional<Loaded> load(const QString& projectPath)
{
    HostFiles files(LocalHost::shared(), projectPath);
    return loadWith(projectPath, files);
}

QFuture<QString> create(const QString& projectPath, const std::shared_ptr<ProjectHost>& host)
{
    // The path is captured by value, so the work does not depend on the caller's string still
    // being alive.
    return withHostFiles(host, projectPath, [projectPath](HostFiles& files) { return createWith(projectPath, files); });
}

QFuture<bool> exists(const QString& projectPath, const std::shared_ptr<ProjectHost>& host)
{
    return withHostFiles(host, projectPath, [projectPath](HostFiles& files) { return files.exists(briefingPath(projectPath, files)); });
}

QFuture<std::optional<Loaded>> load(const QString& projectPath, const std::shared_ptr<ProjectHost>& host)
{
    return withHostFiles(host, projectPath, [projectPath](HostFiles& files) { return loadWith(projectPath, files); });
}

} // namespace mirovanti::TeamBriefing
