/*
 * Checks the text brief that a phone session gets about a project: its overview, decisions and
 * facts, current work, recent commits and a glossary. Most tests give one function plain strings
 * or a filled-in entry and pin its exact output. The size test goes through assemble, which joins
 * the finished parts and cuts them to the limit. The last test goes through compose, with real
 * memory files and git commits in a temporary folder. The section helper relies on the order of
 * the headings, so a change to the layout has to be made there too.
 */
#include "core/Phone/PhoneBriefText.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::PhoneBrief;

namespace {

MemoryEntry entry(MemoryKind kind, const QString& id, const QString& title, const QString& body,
    MemoryStatus status = MemoryStatus::active)
{
    MemoryEntry made;
    made.id = id;
    made.kind = kind;
    made.title = title;
    made.status = status;
    made.date = "2026-05-01";
    made.body = body;
    // The path follows the kind: a project is always project.md whatever its id, a decision
    // "cache" is decisions/cache.md, and other kinds go under facts.
    made.relativePath = kind == MemoryKind::project ? QString("project.md")
        : kind == MemoryKind::decision              ? "decisions/" + id + ".md"
                                                    : "facts/" + id + ".md";
    return made;
}

// The identity and the signing switch are given on the command line, so the tests do not depend on
// the git settings of the machine. A failing command fails the test, but ASSERT returns only from
// this helper and the caller goes on.
void git(const QString& folder, const QStringList& arguments, const QMap<QString, QString>& environment = {})
{
    const HostGitResult result = LocalHost::shared().gitBlocking(
        QStringList { "-c", "user.name=N", "-c", "user.email=n@example.org", "-c", "commit.gpgsign=false" } + arguments,
        folder, environment);
    ASSERT_EQ(result.exitCode, 0) << result.stderr.toStdString();
}

// The body under a heading of the brief.
QString section(const QString& brief, const QString& heading)
{
    // Must keep the order of the brief, because the end of a section is found by looking for the
    // heading that follows it here.
    const QStringList headings = { "PROJECT", "DECISIONS AND FACTS", "CURRENT WORK", "LAST 48 HOURS", "GLOSSARY" };
    const qsizetype start = brief.indexOf(heading + "\n");
    // A marker no section would hold, so a missing heading is not mistaken for an empty body.
    if (start < 0)
        return "<missing>";
    const qsizetype bodyStart = start + heading.size() + 1;
    // A body ends at the blank line before the next heading; GLOSSARY is the last and runs to the
    // end.
    const qsizetype next = headings.indexOf(heading) + 1 < headings.size()
        ? brief.indexOf("\n\n" + headings[headings.indexOf(heading) + 1] + "\n", bodyStart - 1)
        : brief.size();
    return brief.mid(bodyStart, next - bodyStart);
}

TEST(PhoneBriefText, TheOverviewKeepsTheListedSectionsOnly)
{
    // The intro stands before any heading and is dropped. "### Detail" is deeper and stays inside
    // Summary, while "## Setup" ends it. "##Goals" lacks the space, so it is plain text of Setup
    // and goes with it; "## goals " matches despite its case and trailing space.
    const QString body = "Intro line\n## Summary\nA shop.\n### Detail\nStill summary.\n## Setup\nnpm i\n"
                         "##Goals\n## goals \nSell.\n#Not a heading\n## მიზნები\nგაყიდვა";
    EXPECT_EQ(projectOverview(body),
        "## Summary\nA shop.\n### Detail\nStill summary.\n## goals \nSell.\n#Not a heading\n## მიზნები\nგაყიდვა");
    // Overview is not among the listed headings, so its text is left out.
    EXPECT_EQ(projectOverview("## Overview\nA shop."), "");
}

TEST(PhoneBriefText, FirstSentences)
{
    // The heading line is skipped, and the sentence ends at the first full stop, even the one
    // inside 2.1.
    EXPECT_EQ(sentence("# Cache\nWe ship version 2.1 next week. Then more."), "We ship version 2.");
    // Leading spaces keep the first line from counting as a heading, so it is joined to the next
    // line with a space.
    EXPECT_EQ(sentence("  # indented stays\nAnd this? Not this."), "# indented stays And this?");
    EXPECT_EQ(sentence("წავიდა。 შემდეგ"), "წავიდა。");
    // Without an end mark the text is cut at 400 characters.
    EXPECT_EQ(sentence(QString(450, 'a')), QString(400, 'a'));
    EXPECT_EQ(sentence(""), "");
}

TEST(PhoneBriefText, EachConversationsLine)
{
    // Starts each case from an idle entry with only a title and an engine, so a case shows just
    // the fields that matter to it.
    const auto line = [](const std::function<void(PhoneStatus::Entry&)>& set) {
        PhoneStatus::Entry made;
        made.title = "T";
        made.engine = "claude";
        set(made);
        return workLine(made);
    };
    // A pending question outranks busy in the brackets. The activity and the question are each cut
    // to their first sentence.
    EXPECT_EQ(line([](auto& x) {
        x.busy = true;
        x.activity = "Running tests. Slowly.";
        x.pendingQuestion = "Which one? Or both?";
    }),
        "T [claude, waiting for your answer]: Running tests. Answer needed: Which one?");
    EXPECT_EQ(line([](auto& x) {
        x.reportStatus = "completed";
        x.reportSummary = "Shipped it.";
    }),
        "T [claude, completed]: Shipped it.");
    // The two spaces are expected: the work text between the colon and the question is empty.
    EXPECT_EQ(
        line([](auto& x) { x.question = "Go on?"; }), "T [claude, waiting for your answer]:  Answer needed: Go on?");
    // A blocked report with a summary counts as a question, even while busy, so the summary
    // appears both as the work text and as the answer needed.
    EXPECT_EQ(line([](auto& x) {
        x.busy = true;
        x.reportStatus = "blocked";
        x.reportSummary = "Need a key.";
    }),
        "T [claude, waiting for your answer]: Need a key. Answer needed: Need a key.");
    // Without a summary there is nothing to ask, so busy decides the state; in the next check,
    // without busy, the report's own status shows.
    EXPECT_EQ(line([](auto& x) {
        x.busy = true;
        x.reportStatus = "blocked";
    }),
        "T [claude, working]: ");
    EXPECT_EQ(line([](auto& x) { x.reportStatus = "blocked"; }), "T [claude, blocked]: ");
    EXPECT_EQ(line([](auto&) {}), "T [claude, idle]: ");
}

TEST(PhoneBriefText, HistoryGroupsByThreadInOrderOfFirstCommit)
{
    // A record is the subject, the byte 1f, the thread and the closing byte 1e. The literals are
    // split after 1f because A and B are hex digits and would otherwise be read as part of the
    // escape.
    const QString log = "Four\x1f"
                        "A\n\x1e\nThree\x1f"
                        "B\n\x1e\nTwo\x1f"
                        "A\n\x1e\nOne\x1f\x1e";
    // Two joins Four under A although Three stands between them. One has no thread and falls under
    // Other commits.
    EXPECT_EQ(groupedHistory(log), "A:\n- Four\n- Two\nB:\n- Three\nOther commits:\n- One");
    EXPECT_EQ(groupedHistory(""), "");
    // A record without a subject is dropped, and its thread gets no heading.
    EXPECT_EQ(groupedHistory("\x1f"
                             "A\x1e"),
        "");
}

TEST(PhoneBriefText, AnOversizedBriefIsCutFromTheHistoryFirst)
{
    const QString small = assemble("O", "D", "W", "H");
    EXPECT_TRUE(
        small.startsWith("PROJECT\nO\n\nDECISIONS AND FACTS\nD\n\nCURRENT WORK\nW\n\nLAST 48 HOURS\nH\n\nGLOSSARY\n"
                         "session: a top-level conversation;"));
    EXPECT_TRUE(small.endsWith("tunnel: the phone's connection to this computer."));

    const QString history = QString(30000, 'h');
    const QString cut = assemble("O", "D", "W", history);
    // The brief is cut to exactly the limit. Only the history loses text; the glossary after it
    // stays whole.
    EXPECT_EQ(text::characterCount(cut), limit);
    EXPECT_EQ(section(cut, "DECISIONS AND FACTS"), "D");
    EXPECT_TRUE(section(cut, "LAST 48 HOURS").startsWith("hhh"));
    EXPECT_TRUE(cut.endsWith("tunnel: the phone's connection to this computer."));

    // Georgian letters count one each; the history alone cannot make room.
    const QString decisions = QString(30000, QChar(0x10D0));
    // Second stage of the cut: once the history is empty, the decisions are shortened, and the
    // project and current work are still whole.
    const QString both = assemble("O", decisions, "W", history);
    EXPECT_EQ(text::characterCount(both), limit);
    EXPECT_EQ(section(both, "LAST 48 HOURS"), "");
    EXPECT_EQ(section(both, "PROJECT"), "O");
    EXPECT_EQ(section(both, "CURRENT WORK"), "W");
    EXPECT_TRUE(section(both, "DECISIONS AND FACTS").startsWith(QString(10, QChar(0x10D0))));
}

TEST(PhoneBriefText, TheBriefOfAProjectFolder)
{
    QTemporaryDir dir;
    const QString path = dir.path();
    MemoryStore::write(entry(MemoryKind::project, "project", "Shop", "## Summary\nA shop.\n## Setup\nnpm i"), path,
        LocalHost::shared());
    MemoryStore::write(entry(MemoryKind::decision, "cache", "Cache reads", "# Cache\nWe use 2.1 now. More."), path,
        LocalHost::shared());
    // A superseded decision must not appear in the brief, while the one that needs review below
    // does.
    MemoryStore::write(
        entry(MemoryKind::decision, "old", "Old way", "Gone.", MemoryStatus::superseded), path, LocalHost::shared());
    MemoryStore::write(entry(MemoryKind::decision, "review", "Check me", "Maybe.", MemoryStatus::needsReview), path,
        LocalHost::shared());
    MemoryStore::write(entry(MemoryKind::fact, "tabs", "Tabs not spaces", "Always tabs."), path, LocalHost::shared());
    git(path, { "init", "-q" });
    // Three days lie outside the 48 hours. Git keeps the author and committer dates apart, so both
    // are set below.
    const QString old = QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::ISODate);
    git(path, { "commit", "-q", "--allow-empty", "-m", "Ancient" },
        { { "GIT_COMMITTER_DATE", old }, { "GIT_AUTHOR_DATE", old } });
    // The line in the last paragraph of the message names the thread under which the commit is
    // grouped.
    git(path, { "commit", "-q", "--allow-empty", "-m", "Recent\n\nMirovanti-Thread: builder" });
    PhoneStatus::Entry working;
    working.title = "Builder";
    working.engine = "codex";
    working.busy = true;

    // The time passed in lies a minute ahead, so the commit just made falls safely before it and
    // within the 48 hours.
    const QString brief = compose(path, { working }, QDateTime::currentDateTime().addSecs(60));
    EXPECT_EQ(section(brief, "PROJECT"), "## Summary\nA shop.");
    // A decision gives its title and the first sentence of its body, with the heading line
    // skipped; a fact gives its title alone.
    EXPECT_EQ(section(brief, "DECISIONS AND FACTS"), "Cache reads: We use 2.\nCheck me: Maybe.\nTabs not spaces");
    EXPECT_EQ(section(brief, "CURRENT WORK"), "Builder [codex, working]: ");
    EXPECT_EQ(section(brief, "LAST 48 HOURS"), "builder:\n- Recent");

    QTemporaryDir empty;
    const QString bare = compose(empty.path(), {}, QDateTime::currentDateTime());
    // A folder with neither memory nor a repository still gives a full brief, with a fixed text in
    // place of the overview.
    EXPECT_EQ(section(bare, "PROJECT"), noMemory);
    EXPECT_EQ(section(bare, "DECISIONS AND FACTS"), "");
    EXPECT_EQ(section(bare, "LAST 48 HOURS"), "");

    // A server's project: nothing read here, though the same path exists.
    const QString remote = compose(std::nullopt, { working }, QDateTime::currentDateTime());
    EXPECT_EQ(section(remote, "PROJECT"), serverOverview);
    EXPECT_EQ(section(remote, "DECISIONS AND FACTS"), "");
    EXPECT_EQ(section(remote, "CURRENT WORK"), "Builder [codex, working]: ");
    EXPECT_EQ(section(remote, "LAST 48 HOURS"), "");
}

} // namespace
