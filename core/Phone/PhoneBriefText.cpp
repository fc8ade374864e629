/*
 * Builds the project brief as plain text in five headed sections. compose gathers project memory,
 * conversation states and recent commits, has the text rules shorten each one, and hands the four
 * variable sections to assemble, which adds the glossary and cuts the whole to the limit. Nothing
 * is kept between calls, and the rules from projectOverview down work on their arguments alone,
 * without reading files or running git.
 */
#include "core/Phone/PhoneBriefText.h"

#include "core/Harness/HarnessText.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"

#include <QSet>
#include <array>

namespace mirovanti::PhoneBrief {

namespace {

const QString glossary = QStringLiteral(
    "session: a top-level conversation; thread: an agent conversation beside it; orchestrator: the agent "
    "coordinating threads; worktree: an isolated checkout; integrate: merge a thread's work into the project; "
    "Brain: project planning; Design: the visual design workspace; tunnel: the phone's connection to this computer.");

// Matched to the bodies by position. assemble names sections by these indexes too (3 is history, 1
// decisions), so a new order here needs the same change there.
const std::array<QString, 5> headings = { QStringLiteral("PROJECT"), QStringLiteral("DECISIONS AND FACTS"),
    QStringLiteral("CURRENT WORK"), QStringLiteral("LAST 48 HOURS"), QStringLiteral("GLOSSARY") };

QString render(const std::array<QString, 5>& bodies)
{
    QStringList sections;
    for (std::size_t i = 0; i < bodies.size(); ++i)
        sections << headings[i] + QLatin1Char('\n') + bodies[i];
    return sections.join(QStringLiteral("\n\n"));
}

QString history(const QString& path, const QDateTime& now)
{
    // In UTC the ISO text ends in "Z", so git reads both ends of the 48 hours (172,800 seconds) as
    // the same moments whatever the machine's time zone.
    const QDateTime utc = now.toUTC();
    // %x1f parts the subject from the thread trailers and %x1e ends the record, which is the form
    // groupedHistory splits. Control characters are used because a subject may hold ordinary
    // punctuation.
    const std::optional<QString> log = MemoryStore::git(
        { QStringLiteral("log"), QStringLiteral("--since=") + utc.addSecs(-172800).toString(Qt::ISODate),
            QStringLiteral("--until=") + utc.toString(Qt::ISODate),
            QStringLiteral("--format=%s%x1f%(trailers:key=Mirovanti-Thread,valueonly)%x1e") },
        path, LocalHost::shared());
    return log ? groupedHistory(*log) : QString();
}

} // namespace

QString compose(
    const std::optional<QString>& localPath, const std::vector<PhoneStatus::Entry>& entries, const QDateTime& now)
{
    std::vector<MemoryEntry> memory;
    // A load that throws leaves the list empty, so the brief still goes out with the noMemory
    // placeholder and no decisions.
    if (localPath)
        try {
            memory = MemoryStore::load(*localPath, LocalHost::shared());
        } catch (const std::exception&) {
        }
    QString overview = localPath ? noMemory : serverOverview;
    QStringList decisions;
    bool overviewFound = false;
    for (const MemoryEntry& entry : memory) {
        if (entry.relativePath == QLatin1String("project.md")) {
            // The first "project.md" wins and replaces the placeholder even when none of its
            // sections are kept. Its status is not looked at, and a second one is dropped rather
            // than listed among the decisions.
            if (!overviewFound)
                overview = projectOverview(entry.body);
            overviewFound = true;
        } else if (entry.status != MemoryStatus::superseded) {
            // Entries under "decisions/" carry their first sentence; other entries that still
            // stand give only their title, which saves room.
            decisions << (entry.relativePath.startsWith(QLatin1String("decisions/"))
                    ? entry.title + QStringLiteral(": ") + sentence(entry.body)
                    : entry.title);
        }
    }
    QStringList activity;
    for (const PhoneStatus::Entry& entry : entries)
        activity << workLine(entry);
    return assemble(overview, decisions.join(QLatin1Char('\n')), activity.join(QLatin1Char('\n')),
        localPath ? history(*localPath, now) : QString());
}

QString projectOverview(const QString& body)
{
    // Compared in lower case, so each name here must be lower case itself. The Georgian ones serve
    // memory written in that language.
    static const QSet<QString> kept = { QStringLiteral("შეჯამება"), QStringLiteral("მიზნები"),
        QStringLiteral("non-goals"), QStringLiteral("არქიტექტურა"), QStringLiteral("summary"), QStringLiteral("goals"),
        QStringLiteral("architecture") };
    QStringList lines;
    bool keeping = false;
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        // Only a "## " line switches keeping on or off. A "### " line has no space as its third
        // character, so it stays with the section around it, and text before the first "## " is
        // left out.
        if (line.startsWith(QLatin1String("## ")))
            keeping = kept.contains(text::trimmedSpacesAndTabs(QStringView(line).mid(3)).toLower());
        if (keeping)
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString sentence(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1Char('#')))
            lines << line;
    // Lines are joined before the search, so a sentence wrapped over two lines comes out whole.
    QString joined = lines.join(QLatin1Char(' ')).trimmed();
    for (qsizetype i = 0; i < joined.size(); ++i) {
        const QChar c = joined[i];
        // The mark itself is kept: "# Why\nIt is fast. It is small." gives "It is fast." U+3002 is
        // the ideographic full stop. Text with no mark is held back only by the 400 character cut.
        if (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QChar(0x3002)) {
            joined.truncate(i + 1);
            break;
        }
    }
    return text::leadingCharacters(joined, 400);
}

QString workLine(const PhoneStatus::Entry& entry)
{
    QString state;
    std::optional<QString> question;
    const QString waiting = QStringLiteral("waiting for your answer");
    // The order decides the state. A pending question wins even while the agent is busy, a plain
    // question counts only once it is not, and a blocked report with a summary still asks for an
    // answer during work.
    if (entry.pendingQuestion) {
        state = waiting;
        question = entry.pendingQuestion;
    } else if (!entry.busy && entry.question) {
        state = waiting;
        question = entry.question;
    } else if (entry.reportStatus == QLatin1String("blocked") && entry.reportSummary) {
        state = waiting;
        question = entry.reportSummary;
    } else if (entry.busy) {
        state = QStringLiteral("working");
    } else if (entry.reportStatus) {
        state = *entry.reportStatus;
    } else {
        state = QStringLiteral("idle");
    }
    // The report's summary is preferred to the activity; with neither, the line ends after the
    // colon.
    QString line = entry.title + QStringLiteral(" [") + entry.engine + QStringLiteral(", ") + state
        + QStringLiteral("]: ") + sentence(entry.reportSummary.value_or(entry.activity.value_or(QString())));
    if (question)
        line += QStringLiteral(" Answer needed: ") + sentence(*question);
    return line;
}

QString groupedHistory(const QString& log)
{
    // QHash has no stable order, so this list remembers groups as they first appear in the log.
    QStringList order;
    QHash<QString, QStringList> groups;
    for (const QString& record : log.split(QChar(0x1E))) {
        QStringList fields = record.split(QChar(0x1F));
        // split gives at least one field, so takeFirst has something to take. Trimming removes the
        // line feed git puts between records, and the remainder after the last separator comes out
        // empty and is skipped.
        const QString subject = fields.takeFirst().trimmed();
        if (subject.isEmpty())
            continue;
        // What is left is the trailer value with its line feed. "Fix login", 0x1F, "T1" becomes "-
        // Fix login" under "T1:"; with no trailer it goes under "Other commits".
        QString group = fields.join(QString()).trimmed();
        if (group.isEmpty())
            group = QStringLiteral("Other commits");
        if (!groups.contains(group))
            order << group;
        groups[group] << QStringLiteral("- ") + subject;
    }
    QStringList written;
    for (const QString& group : order)
        written << group + QStringLiteral(":\n") + groups.value(group).join(QLatin1Char('\n'));
    return written.join(QLatin1Char('\n'));
}

QString assemble(const QString& overview, const QString& decisions, const QString& activity, const QString& history)
{
    std::array<QString, 5> bodies = { overview, decisions, activity, history, glossary };
    // Line feeds end grapheme clusters, so the brief's length is the sum of its parts'.
    qsizetype frame = 0;
    for (const QString& heading : headings)
        frame += heading.size() + 1;
    // The part that is never cut: the headings (59 characters) with a line feed each, four
    // blank-line gaps of 2, together 72, and the glossary. It must mirror what render writes, or
    // the limit is missed.
    frame += 2 * qsizetype(headings.size() - 1) + text::characterCount(glossary);
    std::array<qsizetype, 4> lengths;
    for (std::size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = text::characterCount(bodies[i]);
    // Each pass takes the whole excess from one section before touching the next. With 1,000
    // characters too many and a history of 600, history goes to 0, then decisions lose the other
    // 400, and the next pass finds no excess and stops.
    for (const std::size_t shortened : { 3, 1, 0, 2 }) {
        qsizetype total = frame;
        for (const qsizetype length : lengths)
            total += length;
        const qsizetype excess = total - limit;
        if (excess <= 0)
            break;
        const qsizetype kept = std::max<qsizetype>(lengths[shortened] - excess, 0);
        bodies[shortened] = text::leadingCharacters(bodies[shortened], kept);
        lengths[shortened] = kept;
    }
    return render(bodies);
}

} // namespace mirovanti::PhoneBrief
