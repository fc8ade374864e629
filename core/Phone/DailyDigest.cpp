/*
 * Gathers a project's day and renders it as text. collect() turns classified conversations into
 * lines and, for a project with a local folder, adds commits from git, tasks from the task file
 * and decisions from the memory folder. Each of these three readers swallows its own read errors,
 * so one unreadable source does not cost the others. The facts can travel as JSON, and raw() joins
 * those of several projects into one text.
 */
#include "core/Phone/DailyDigest.h"

#include "core/Foundation/StoredFile.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Tasks/TaskFile.h"
#include <algorithm>


namespace mirovanti::DailyDigest {

namespace {

// Begins with an explicit array so that an empty list is written as [] and not as null.
Json texts(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& text : list)
        array.push_back(text.toStdString());
    return array;
}

QStringList decodeTexts(const KeyedDecoder& keyed, const char* key)
{
    QStringList list;
    for (const QString& text : keyed.decode<std::vector<QString>>(key))
        list << text;
    return list;
}

// "title: detail" of one classified conversation.
QStringList conversationLines(const std::vector<Json>& classified, const char* detailKey)
{
    QStringList lines;
    for (const Json& entry : classified) {
        // Read as Json and checked for its type, so a missing or non-string title gives an empty
        // one instead of throwing.
        const Json title = entry.value("title", Json());
        QString line = title.is_string() ? QString::fromStdString(title.get<std::string>()) : QString();
        const Json detail = entry.value(detailKey, Json());
        // Without a detail the line is the title alone, with no dangling colon.
        if (detail.is_string() && !detail.get<std::string>().empty())
            line += QStringLiteral(": ") + QString::fromStdString(detail.get<std::string>());
        lines << line;
    }
    return lines;
}

std::vector<TaskLine> changedTasks(const QString& path, const QDateTime& since, const QDateTime& now)
{
    // Declared outside the try so that a failed read leaves the default plan to walk.
    TaskPlan plan;
    try {
        plan = TaskFile(path).read();
    } catch (const std::exception&) {
    }
    std::vector<TaskLine> lines;
    // Both ends of the span are included; a task updated after now is left out.
    for (const ProjectTask& task : plan.allTasks())
        if (task.updatedAt >= since && task.updatedAt <= now)
            lines.push_back({ task.id, task.title, toString(task.status) });
    return lines;
}

// Strips spaces and tabs, then the quote marks at both ends. A front matter title of "" comes out
// empty, which lets decision() turn to the heading.
QString unquoted(QString text)
{
    text = text::trimmedSpacesAndTabs(text);
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto isQuote = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); };
    while (start < end && isQuote(text[start]))
        ++start;
    // Stopping at start keeps a text made of quotes alone from giving a negative length.
    while (end > start && isQuote(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

Json Commit::toJson() const
{
    Json object
        = { { "hash", hash.toStdString() }, { "author", author.toStdString() }, { "subject", subject.toStdString() } };
    putIfPresent(object, "thread", thread);
    return object;
}

Commit Commit::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<QString>("hash"), keyed.decode<QString>("author"), keyed.decode<QString>("subject"),
        keyed.decodeIfPresent<QString>("thread") };
}

Json TaskLine::toJson() const
{
    return { { "id", id.toStdString() }, { "title", title.toStdString() }, { "status", status.toStdString() } };
}

TaskLine TaskLine::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<QString>("id"), keyed.decode<QString>("title"), keyed.decode<QString>("status") };
}

Json Decision::toJson() const
{
    return { { "title", title.toStdString() }, { "summary", summary.toStdString() } };
}

Decision Decision::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<QString>("title"), keyed.decode<QString>("summary") };
}

// The id, the name and onServer do not count as facts, so a server project without conversations
// is empty.
bool ProjectFacts::isEmpty() const
{
    return commits.empty() && finished.isEmpty() && open.isEmpty() && questions.isEmpty() && tasks.empty()
        && decisions.empty();
}

Json ProjectFacts::toJson() const
{
    Json json { { "id", id.toStdString() }, { "name", name.toStdString() }, { "commits", Json(commits) },
        { "finished", texts(finished) }, { "open", texts(open) }, { "questions", texts(questions) },
        { "tasks", Json(tasks) }, { "decisions", Json(decisions) } };
    // Written only when true; fromJson() supplies false for a missing key, so both forms read back
    // the same.
    if (onServer)
        json["onServer"] = true;
    return json;
}

ProjectFacts ProjectFacts::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    ProjectFacts facts;
    facts.id = keyed.decode<QString>("id");
    facts.name = keyed.decode<QString>("name");
    facts.commits = keyed.decode<std::vector<Commit>>("commits");
    facts.finished = decodeTexts(keyed, "finished");
    facts.open = decodeTexts(keyed, "open");
    facts.questions = decodeTexts(keyed, "questions");
    facts.tasks = keyed.decode<std::vector<TaskLine>>("tasks");
    facts.decisions = keyed.decode<std::vector<Decision>>("decisions");
    facts.onServer = keyed.decode<bool>("onServer", false);
    return facts;
}

ProjectFacts collect(const FactsSource& project, const QDateTime& since, const std::vector<PhoneStatus::Entry>& entries,
    const QDateTime& now)
{
    ProjectFacts facts;
    facts.id = project.id;
    facts.name = project.name;
    // The conversations carry no time filter here: since and now do not reach them.
    const PhoneStatus::Classified classified = PhoneStatus::classify(entries);
    facts.open = conversationLines(classified.working, "doing");
    facts.finished = conversationLines(classified.finished, "summary");
    facts.questions = conversationLines(classified.questions, "question");
    // The upper bound now applies to tasks only. Commits and decisions are bounded by since alone.
    if (project.localPath) {
        facts.commits = commits(*project.localPath, since, LocalHost::shared());
        facts.tasks = changedTasks(*project.localPath, since, now);
        facts.decisions = decisions(*project.localPath, since);
    } else {
        facts.onServer = true;
    }
    return facts;
}

std::vector<Commit> commits(const QString& folder, const QDateTime& since, BlockingProjectHost& host)
{
    // Fields are parted by the control character 0x1F and records ended by 0x1E, so punctuation in
    // a subject or author name cannot split them. The start is written in local time without an
    // offset, which git reads as local time.
    const QStringList arguments = { QStringLiteral("-C"), folder, QStringLiteral("log"),
        QStringLiteral("--since=") + since.toLocalTime().toString(Qt::ISODate),
        QStringLiteral("--format=%H%x1f%an%x1f%s%x1f%(trailers:key=Mirovanti-Thread,valueonly)%x1e") };
    HostGitResult result;
    try {
        result = host.gitBlocking(arguments, folder, {});
    } catch (const std::exception&) {
        return {};
    }
    // A folder that is not a repository ends here too, as no commits.
    if (result.exitCode != 0)
        return {};
    std::vector<Commit> found;
    for (const QString& piece : result.out().split(QChar(0x1E), Qt::SkipEmptyParts)) {
        // Git puts a newline after each record, so a later piece begins with one; trimming removes
        // it from the hash. The newline after the last record leaves a piece with a single empty
        // field, which the size check below skips.
        const QStringList parts = piece.trimmed().split(QChar(0x1F));
        if (parts.size() < 3 || parts[0].isEmpty())
            continue;
        Commit commit { parts[0], parts[1], parts[2], std::nullopt };
        // Several trailers arrive as several lines. The first non-empty one decides, and if it
        // holds only spaces or tabs the commit has no thread.
        if (parts.size() > 3)
            for (const QString& line : parts[3].split(QLatin1Char('\n')))
                if (!line.isEmpty()) {
                    const QString thread = text::trimmedSpacesAndTabs(line);
                    if (!thread.isEmpty())
                        commit.thread = thread;
                    break;
                }
        found.push_back(std::move(commit));
    }
    return found;
}

std::vector<Decision> decisions(const QString& projectPath, const QDateTime& since)
{
    // The project's files: no link followed on the way or at a decision, nothing but regular files read.
    HostFiles files(LocalHost::shared(), projectPath);
    const QString folder = projectPath + QStringLiteral("/.mirovanti/memory/decisions");
    std::vector<HostFileEntry> entries;
    try {
        entries = files.list(folder);
    } catch (const HostError&) {
        return {};
    }
    // Sorted by name so that the result does not depend on the order of the listing.
    std::sort(entries.begin(), entries.end(), [](const HostFileEntry& a, const HostFileEntry& b) { return a.name < b.name; });
    std::vector<Decision> found;
    for (const HostFileEntry& entry : entries) {
        // A file without a valid modification time is left out, since it cannot be placed in the
        // span. One changed exactly at since is kept.
        const std::optional<QDateTime>& modified = entry.attributes.modified;
        if (!entry.name.endsWith(QLatin1String(".md")) || entry.attributes.kind != HostFileKind::File || !modified
            || !modified->isValid() || *modified < since)
            continue;
        std::optional<QString> text;
        try {
            text = decodeUtf8(files.read(folder + QLatin1Char('/') + entry.name));
        } catch (const HostError&) {
        }
        // A file that gives no text is skipped alone; the remaining decisions are still collected.
        if (!text)
            continue;
        // Dropping the three characters of ".md" makes 0007-cache.md fall back to the title
        // 0007-cache.
        found.push_back(decision(*text, entry.name.chopped(3)));
    }
    return found;
}

// Reads the front matter first, then walks the body until its first paragraph ends. With the lines
// ---, title: 'Use Qt', ---, # Old, We chose it, for speed., an empty line and More, the title is
// Use Qt and the summary is We chose it for speed.
Decision decision(const QString& text, const QString& fallbackTitle)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::optional<QString> title;
    qsizetype bodyStart = 0;
    // Front matter counts only when the first line opens it and a later --- closes it. Unclosed,
    // bodyStart stays 0 and the whole text is read as body.
    if (!lines.isEmpty() && text::trimmedSpacesAndTabs(lines[0]) == QLatin1String("---"))
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (text::trimmedSpacesAndTabs(lines[i]) == QLatin1String("---")) {
                // The key must stand at the start of its line; when there are several, the last
                // one wins.
                for (qsizetype j = 1; j < i; ++j)
                    if (lines[j].startsWith(QLatin1String("title:")))
                        title = unquoted(lines[j].mid(6));
                bodyStart = i + 1;
                break;
            }
    QStringList paragraph;
    for (qsizetype i = bodyStart; i < lines.size(); ++i) {
        const QString line = text::trimmedSpacesAndTabs(lines[i]);
        if (line.startsWith(QLatin1String("# "))) {
            // An empty front matter title does not block the heading. Once a title is set, later
            // headings leave it alone.
            if (!title || title->isEmpty())
                title = line.mid(2);
            if (!paragraph.isEmpty())
                break;
        } else if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
            // Wrapped source lines are gathered here and joined with single spaces below.
            paragraph << line;
        } else if (!paragraph.isEmpty()) {
            // Reached by a blank line or by another line starting with #, such as a ## heading.
            // Before the paragraph has begun, such lines are passed over.
            break;
        }
    }
    return { title && !title->isEmpty() ? *title : fallbackTitle,
        text::leadingCharacters(paragraph.join(QLatin1Char(' ')), 200) };
}

QString raw(const std::vector<ProjectFacts>& facts, const QString& day)
{
    QStringList lines = { QStringLiteral("დღე: ") + day };
    for (const ProjectFacts& project : facts) {
        // Skipped before its name is written, so no heading stands without a fact under it.
        if (project.isEmpty())
            continue;
        lines << QString() << QStringLiteral("პროექტი ") + project.name + QLatin1Char(':');
        if (project.onServer)
            lines << serverLine;
        if (!project.commits.empty()) {
            // The count covers all commits while the list stops at 12: with 30 commits the line
            // says 30 and the first 12 follow.
            lines << QStringLiteral("- commit-ები (%1):").arg(project.commits.size());
            for (std::size_t i = 0; i < std::min<std::size_t>(project.commits.size(), 12); ++i) {
                const Commit& commit = project.commits[i];
                QString line = QStringLiteral("  • ") + commit.subject;
                if (commit.thread)
                    line += QStringLiteral(" [თრედი: ") + *commit.thread + QLatin1Char(']');
                lines << line;
            }
        }
        for (const QString& line : project.finished)
            lines << QStringLiteral("- დასრულდა: ") + line;
        for (const QString& line : project.open)
            lines << QStringLiteral("- ჯერ მუშაობს: ") + line;
        for (const QString& line : project.questions)
            lines << QStringLiteral("- კითხვა: ") + line;
        for (const TaskLine& task : project.tasks)
            lines << QStringLiteral("- დაფა: ") + task.id + QLatin1Char(' ') + task.title + QStringLiteral(" — ")
                    + task.status;
        for (const Decision& decision : project.decisions)
            lines << QStringLiteral("- გადაწყვეტილება: ") + decision.title + QStringLiteral(" — ") + decision.summary;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace mirovanti::DailyDigest
