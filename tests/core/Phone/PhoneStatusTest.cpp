/*
 * Checks how conversations are sorted into the lists working, finished and questions, and which
 * activity time counts as the latest. Each case starts from a neutral idle entry, changes a few
 * fields and follows it through classify into at most one list. The rules are tried in order, so
 * the cases combine fields that would fit several lists. Items are compared as dumped JSON, which
 * also fixes their keys and the nulls for absent values.
 */
#include "core/Phone/PhoneStatus.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using PhoneStatus::Entry;

namespace {

// Without further changes this entry lands in no list, so a case shows the effect of just the
// fields it sets. The title is built from the id: "a" becomes "Ta".
Entry entry(const char* id)
{
    Entry made;
    made.conversation = QString::fromLatin1(id);
    made.title = QStringLiteral("T") + made.conversation;
    made.engine = QStringLiteral("claude");
    made.turns = 2;
    return made;
}

// Which list the entry lands in, and the item it becomes there.
std::pair<std::string, Json> placed(const Entry& one)
{
    const PhoneStatus::Classified classified = PhoneStatus::classify({ one });
    // An entry in two lists would otherwise go unnoticed, because the checks below return at the
    // first list that is not empty.
    EXPECT_LE(classified.working.size() + classified.finished.size() + classified.questions.size(), 1u);
    if (!classified.working.empty())
        return { "working", classified.working.front() };
    if (!classified.finished.empty())
        return { "finished", classified.finished.front() };
    if (!classified.questions.empty())
        return { "questions", classified.questions.front() };
    return { "none", Json() };
}

TEST(PhoneStatus, EachConversationLandsByTheFirstRuleThatHolds)
{
    struct Case {
        const char* what;
        // Changes a fresh entry in place, so no case sees the fields of another.
        std::function<void(Entry&)> set;
        const char* list;
        const char* item; // the item's JSON, all keys
    };
    const QString long250 = QString(250, QLatin1Char('s'));
    // The order of the rules shows in the pairs: a pending question beats busy, busy beats a
    // question at the end of a reply, and that question beats a completed report. A status that is
    // not known puts the entry nowhere.
    const Case cases[] = {
        { "busy with a pending question",
            [](Entry& e) {
                // Both questions are set, and the pending one must win and supply the text.
                e.busy = true;
                e.pendingQuestion = QStringLiteral("Which one?");
                e.question = QStringLiteral("Tail?");
            },
            "questions", R"({"conversation":"a","question":"Which one?","title":"Ta"})" },
        { "busy with an end-of-reply question",
            [](Entry& e) {
                // While the conversation is busy, the question from its reply is ignored and the
                // activity becomes "doing".
                e.busy = true;
                e.question = QStringLiteral("Tail?");
                e.activity = QStringLiteral("Running tests");
                e.kind = QStringLiteral("build");
            },
            "working",
            R"({"conversation":"a","doing":"Running tests","engine":"claude","kind":"build","title":"Ta","turns":2})" },
        { "busy main conversation without activity", [](Entry& e) { e.busy = true; }, "working",
            R"({"conversation":"a","doing":null,"engine":"claude","kind":null,"title":"Ta","turns":2})" },
        { "idle, a question after a completed turn",
            [](Entry& e) {
                // The report alone would put this under finished; the question takes it away and
                // the summary "Done" is not shown.
                e.question = QStringLiteral("Ship it?");
                e.reportStatus = QStringLiteral("completed");
                e.reportSummary = QStringLiteral("Done");
            },
            "questions", R"({"conversation":"a","question":"Ship it?","title":"Ta"})" },
        { "blocked with its question",
            [](Entry& e) {
                // A blocked report lands among the questions with its summary as the question
                // text, or an empty string if it has none.
                e.reportStatus = QStringLiteral("blocked");
                e.reportSummary = QStringLiteral("Which database?");
            },
            "questions", R"({"conversation":"a","question":"Which database?","title":"Ta"})" },
        { "blocked without text", [](Entry& e) { e.reportStatus = QStringLiteral("blocked"); }, "questions",
            R"({"conversation":"a","question":"","title":"Ta"})" },
        { "completed",
            [](Entry& e) {
                e.reportStatus = QStringLiteral("completed");
                e.reportSummary = QStringLiteral("All green");
            },
            "finished",
            R"({"conversation":"a","engine":"claude","kind":null,"status":"completed","summary":"All green","title":"Ta"})" },
        { "failed without summary", [](Entry& e) { e.reportStatus = QStringLiteral("failed"); }, "finished",
            R"({"conversation":"a","engine":"claude","kind":null,"status":"failed","summary":"","title":"Ta"})" },
        { "cancelled with a long summary",
            [&long250](Entry& e) {
                // Only the list is checked for this case, as its item is null; the shortened
                // summary follows after the loop.
                e.reportStatus = QStringLiteral("cancelled");
                e.reportSummary = long250;
            },
            "finished", nullptr },
        { "an unknown status", [](Entry& e) { e.reportStatus = QStringLiteral("paused"); }, "none", nullptr },
        { "idle, nothing at all", [](Entry&) {}, "none", nullptr },
    };
    for (const Case& c : cases) {
        Entry one = entry("a");
        c.set(one);
        const auto [list, item] = placed(one);
        EXPECT_EQ(list, c.list) << c.what;
        if (c.item)
            EXPECT_EQ(item.dump(), c.item) << c.what;
    }
    Entry cancelled = entry("a");
    cancelled.reportStatus = QStringLiteral("cancelled");
    cancelled.reportSummary = long250;
    // 250 letters are cut to 200, with no mark added for the cut.
    EXPECT_EQ(placed(cancelled).second["summary"], std::string(200, 's'));
    // Characters are user-perceived: a flag is one of them.
    cancelled.reportSummary = QString(199, QLatin1Char('s')) + QStringLiteral("\U0001F1E9\U0001F1EA") + "tail";
    // The flag is two code points and four UTF-16 units but counts as one character, so 199
    // letters and the flag make exactly 200 and "tail" falls off. A cut by units would split the
    // flag.
    EXPECT_EQ(QString::fromStdString(placed(cancelled).second["summary"].get<std::string>()),
        QString(199, QLatin1Char('s')) + QStringLiteral("\U0001F1E9\U0001F1EA"));
    // Keeps blocked out of the finished statuses, in line with its place among the questions.
    EXPECT_FALSE(PhoneStatus::finishedStatuses().contains(QStringLiteral("blocked")));
}

TEST(PhoneStatus, ListsKeepTheInputOrderAndTheLatestTimeCounts)
{
    Entry first = entry("1");
    first.busy = true;
    Entry second = entry("2");
    second.question = QStringLiteral("?");
    Entry third = entry("3");
    third.busy = true;
    // The question between the two busy entries shows that each list keeps the input order while
    // skipping entries that belong elsewhere.
    const PhoneStatus::Classified classified = PhoneStatus::classify({ first, second, third });
    ASSERT_EQ(classified.working.size(), 2u);
    EXPECT_EQ(classified.working[0]["conversation"], "1");
    EXPECT_EQ(classified.working[1]["conversation"], "3");
    EXPECT_EQ(classified.questions.size(), 1u);
    EXPECT_FALSE(classified.isEmpty());
    EXPECT_TRUE(PhoneStatus::classify({ entry("x") }).isEmpty());

    // With no times set there is no latest one, rather than some default date.
    EXPECT_FALSE(PhoneStatus::lastActivity({ first, second }).has_value());
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // The first entry's latest time is its user message, at 30 over 10 seconds; the second's is
    // its turn end, at 60 over 0. Both fields must therefore be compared, within an entry and
    // across entries: 60 wins for the pair, 30 for the first alone.
    first.lastUserMessageAt = base.addSecs(30);
    first.lastTurnEndedAt = base.addSecs(10);
    second.lastTurnEndedAt = base.addSecs(60);
    second.lastUserMessageAt = base;
    EXPECT_EQ(PhoneStatus::lastActivity({ first, second }), base.addSecs(60));
    EXPECT_EQ(PhoneStatus::lastActivity({ first }), base.addSecs(30));
}

} // namespace
