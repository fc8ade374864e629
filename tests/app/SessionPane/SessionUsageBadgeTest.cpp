/*
 * Checks how a badge prices the token usage of the selected conversation and its child threads,
 * from the compact text to the details popover. The fixture writes JSON lines into transcript
 * files below the home folder, registers conversations whose session IDs name those files, and
 * shows the badge in a window that it owns. A test then selects a conversation or appends to a
 * transcript and polls until the badge has caught up, because readings arrive later than the
 * change that caused them. The plain tests at the end need neither files nor a window: they pass
 * hand-built descriptors, totals and snapshots to the matching and text functions.
 */
#include "app/Views/SessionPane/SessionUsageBadge.h"
#include "tests/app/Harness/HarnessFixture.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/SessionPane/SessionUsageDetails.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace mirovanti::test {
namespace {

// A usage line of Claude's transcript: `input` tokens of `model` in one request.
QByteArray badgeClaudeLine(const QString& id, const QString& model, qint64 input, qint64 cacheRead = 0)
{
    // The two strings go in with one arg call, so a percent sign in the ID is not taken for a
    // placeholder. The numbers then fill the lowest marker left, first %3 and then %4, so their
    // order matters. The newline is what completes a transcript line.
    return QStringLiteral(
               R"({"type":"assistant","timestamp":"2026-01-05T10:00:00Z","message":{"id":"%1","model":"%2","usage":{"input_tokens":%3,"output_tokens":0,"cache_read_input_tokens":%4}}})")
               .arg(id, model)
               .arg(input)
               .arg(cacheRead)
               .toUtf8()
        + '\n';
}

class SessionUsageBadgeTest : public HarnessFixture {
protected:
    // Carries the same projectID that the tests pass to HarnessSession::select, so the badge and
    // the selection speak of one project.
    Project project()
    {
        Project atlas;
        atlas.id = projectID;
        atlas.name = QStringLiteral("Atlas");
        atlas.path = projectPath();
        return atlas;
    }

    // A conversation of the project on Claude whose transcript holds the lines.
    HarnessSession& claudeConversation(
        const QString& session, const QByteArray& lines, const std::optional<QUuid>& parent = std::nullopt)
    {
        HarnessSession& conversation = registered();
        conversation.parentID = parent;
        // The session ID doubles as the transcript's file name, so later appends for this
        // conversation must use the same string.
        conversation.setClaudeSessionID(session);
        appendTranscript(session, lines);
        return conversation;
    }

    // Appends, so a second call continues the transcript instead of replacing it. The file is
    // closed when the function returns, which puts the bytes within the badge's reach. A failed
    // open ends only this helper; the calling test carries on.
    static void appendTranscript(const QString& session, const QByteArray& bytes)
    {
        const QString folder = QDir::homePath() + QStringLiteral("/.claude/projects/-atlas");
        QDir().mkpath(folder);
        QFile file(folder + '/' + session + QStringLiteral(".jsonl"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    // The badge in a window of its own, shown.
    SessionUsageBadge& shownBadge(bool expanded, std::optional<HarnessProvider> provider = std::nullopt)
    {
        // A second call destroys the earlier window together with its badge, so a reference from
        // the first call must not be used afterwards.
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(12, 12, 12, 12);
        auto* badge = new SessionUsageBadge(project(), expanded, provider, window.get());
        column->addWidget(badge);
        // Only the expanded form gets a fixed width; the compact one takes the width its own text
        // asks for.
        if (expanded)
            window->setFixedWidth(300);
        window->show();
        return *badge;
    }

    void TearDown() override
    {
        // The badge goes with its window before the base fixture takes down the state the badge
        // reads from.
        window.reset();
        HarnessFixture::TearDown();
    }

    std::unique_ptr<QWidget> window;
};

// One badge lives through the whole test, so each wait also shows that it follows a new selection,
// a growing file or a new child without being rebuilt.
TEST_F(SessionUsageBadgeTest, CompactTextFollowsTheSelectedFamily)
{
    // This model has no price, so its 5000 tokens must read as N/A and not as a cost of zero.
    HarnessSession& unpriced = claudeConversation("s-unpriced", badgeClaudeLine("u1", "mystery-model", 5000));
    HarnessSession::select(unpriced.id, projectID);
    SessionUsageBadge& badge = shownBadge(false);
    ASSERT_TRUE(waitUntil([&] { return badge.compactText() == "API N/A"; })) << badge.compactText().toStdString();

    // 1,230,000 input tokens of Haiku 4.5 at $1 per million.
    HarnessSession& priced = claudeConversation("s-priced", badgeClaudeLine("p1", "claude-haiku-4-5", 1'230'000));
    HarnessSession::select(priced.id, projectID);
    ASSERT_TRUE(waitUntil([&] { return badge.compactText() == "API $1.23"; })) << badge.compactText().toStdString();
    saveWidgetPictures(*window, "session-usage-badge-compact");

    // Half a line still being written: the reading is incomplete.
    appendTranscript("s-priced", badgeClaudeLine("p2", "claude-haiku-4-5", 1).left(30));
    // The first 30 bytes hold neither the closing braces nor the newline, so the fragment adds
    // nothing to the amount and only brings the asterisk.
    ASSERT_TRUE(waitUntil([&] { return badge.compactText() == "API $1.23 *"; })) << badge.compactText().toStdString();
    saveWidgetPictures(*window, "session-usage-badge-incomplete");

    // A child thread with unpriced usage joins the family's figure.
    claudeConversation("s-child", badgeClaudeLine("c1", "mystery-model", 10), priced.id);
    // The child joins through its parentID, although it is not selected. The priced part stays
    // $1.23, the unpriced part is appended as N/A, and the asterisk remains because the half line
    // is still there.
    ASSERT_TRUE(waitUntil([&] { return badge.compactText() == "API $1.23 + N/A *"; }))
        << badge.compactText().toStdString();
    // The two are the selected conversation and its child; the unpriced conversation from the
    // start belongs to another family.
    EXPECT_EQ(badge.snapshot().threads.size(), 2u);
}

TEST_F(SessionUsageBadgeTest, AClickOpensTheDetailsThatFollowEachReading)
{
    HarnessSession& main = claudeConversation("s-main", badgeClaudeLine("m1", "claude-haiku-4-5", 500'000, 500'000));
    main.setName(QStringLiteral("Refactor the parser"));
    HarnessSession::select(main.id, projectID);
    SessionUsageBadge& badge = shownBadge(true);
    // Waiting for the request count keeps the checks below from reading the labels before the
    // first transcript has been counted.
    ASSERT_TRUE(waitUntil([&] { return badge.snapshot().total.requests == 1; }));
    auto* amount = badge.findChild<QLabel*>(QStringLiteral("usageSummaryAmount"));
    auto* note = badge.findChild<QLabel*>(QStringLiteral("usageSummaryNote"));
    ASSERT_TRUE(amount && note);
    // $0.50 of input and $0.05 of cache reads.
    EXPECT_EQ(amount->text(), "$0.55");
    EXPECT_TRUE(note->text().startsWith("Includes child threads · API-equivalent estimate."))
        << note->text().toStdString();
    saveWidgetPictures(*window, "session-usage-summary");

    QTest::mouseClick(&badge, Qt::LeftButton);
    ASSERT_TRUE(badge.showingDetails());
    SessionUsageDetails* details = badge.details();
    ASSERT_NE(details, nullptr);
    const auto labelTexts = [&] {
        QStringList texts;
        for (const QLabel* label : details->widget()->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    // The details print four decimals where the badge prints two, so the same total reads $0.5500
    // here and $0.55 there.
    EXPECT_EQ(details->findChild<QLabel*>("usageDetailsTotal")->text(), "$0.5500");
    // Half of the 1,000,000 tokens read came from the cache, hence 50.0%. At the input price those
    // 500,000 would cost $0.50; as cache reads they cost $0.05, which leaves $0.45 saved.
    EXPECT_EQ(details->findChild<QLabel*>("usageDetailsCacheHit")->text(), "Cache hit 50.0% · read savings $0.4500");
    QStringList texts = labelTexts();
    EXPECT_TRUE(texts.contains("1 requests · in 500000 · out 0")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Cache read 500000 · write 0"));
    EXPECT_TRUE(texts.contains("Refactor the parser"));
    EXPECT_FALSE(texts.contains(
        "* Partial usage: a transcript is loading, unavailable, or this provider does not report tokens."));

    // The open popover shows the next reading.
    appendTranscript("s-main", badgeClaudeLine("m2", "mystery-model", 10));
    // The label is looked up afresh on each poll, so the wait does not depend on the same label
    // surviving an update of the popover.
    ASSERT_TRUE(waitUntil([&] { return details->findChild<QLabel*>("usageDetailsTotal")->text() == "$0.5500 + N/A"; }));
    // The expanded badge reports unpriced usage in its note, while the amount keeps showing just
    // the priced part.
    EXPECT_TRUE(note->text().startsWith("Partial data · some usage is N/A · "));
    EXPECT_EQ(amount->text(), "$0.55");
    saveWidgetPictures(*details->window(), "session-usage-details");

    // The badge gives up its details once their window closes, so the details pointer must not be
    // used below this line.
    details->window()->close();
    EXPECT_FALSE(badge.showingDetails());
    EXPECT_EQ(badge.details(), nullptr);
}

TEST_F(SessionUsageBadgeTest, AFilteredBadgeHidesForAnotherEngineAndComesBackWithoutBeingRebuilt)
{
    HarnessSession& claude = claudeConversation("s-claude", badgeClaudeLine("k1", "claude-haiku-4-5", 1000));
    HarnessSession& codex = registered();
    // No transcript is written for this conversation: the filter looks at the engine, not at
    // usage.
    codex.setCodexThreadID(QStringLiteral("thread-1"));
    HarnessSession::select(claude.id, projectID);

    SessionUsageBadge& badge = shownBadge(false, HarnessProvider::codex);
    ASSERT_TRUE(waitUntil([&] { return !badge.matchesProvider(); }));
    EXPECT_TRUE(badge.isHidden());
    // Hidden by its own filter, it keeps reading.
    EXPECT_TRUE(badge.isRefreshing());

    // The badge is still hidden at this point, so it can notice the new selection only because it
    // went on reading.
    HarnessSession::select(codex.id, projectID);
    ASSERT_TRUE(waitUntil([&] { return badge.matchesProvider() && badge.isVisible(); }));

    // Its window going away stops the reading; showing it again resumes it.
    window->hide();
    // Hiding and showing the window reach the badge within the call itself, so these checks need
    // no wait.
    EXPECT_FALSE(badge.isRefreshing());
    window->show();
    EXPECT_TRUE(badge.isRefreshing());
}

TEST(SessionUsageBadgeMatch, OnlyTheSelectedConversationsEngineDecides)
{
    SessionUsageDescriptor claude;
    claude.id = QUuid::createUuid();
    claude.provider = "claude";
    SessionUsageDescriptor codexChild;
    codexChild.id = QUuid::createUuid();
    codexChild.parentID = claude.id;
    codexChild.provider = "codex";
    // A family of mixed engines: selecting the Claude parent must not satisfy a Codex filter
    // merely because its child runs on Codex.
    const std::vector<SessionUsageDescriptor> all = { claude, codexChild };
    EXPECT_TRUE(SessionUsageBadge::matches(std::nullopt, std::nullopt, {}));
    EXPECT_TRUE(SessionUsageBadge::matches(HarnessProvider::claude, claude.id, all));
    EXPECT_FALSE(SessionUsageBadge::matches(HarnessProvider::codex, claude.id, all));
    EXPECT_TRUE(SessionUsageBadge::matches(HarnessProvider::codex, codexChild.id, all));
    // With a filter set, an ID that is not in the list and a missing selection both count as no
    // match; without a filter even an empty list matches.
    EXPECT_FALSE(SessionUsageBadge::matches(HarnessProvider::claude, QUuid::createUuid(), all));
    EXPECT_FALSE(SessionUsageBadge::matches(HarnessProvider::gemini, std::nullopt, all));
}

TEST(SessionUsageDetailsTexts, SummaryAndDetailLines)
{
    SessionUsageSnapshot empty;
    EXPECT_EQ(SessionUsageSummary::amountText(empty.total), "$0.00");
    EXPECT_TRUE(SessionUsageSummary::noteText(empty).startsWith("Includes child threads · "));
    // With no tokens at all the hit rate has nothing to divide by and must still print as 0.0%.
    EXPECT_EQ(SessionUsageDetails::cacheHitLine(empty.total), "Cache hit 0.0% · read savings $0.0000");

    SessionUsageSnapshot incomplete;
    incomplete.incomplete = true;
    EXPECT_TRUE(SessionUsageSummary::noteText(incomplete).startsWith("Partial data · some usage is N/A · "));

    UsageTotals partial;
    partial.usd = 2.345;
    partial.upper = 2.345;
    partial.requests = 2;
    partial.unpriced = 1;
    // With one of two requests unpriced the known amount is still shown. Once both are unpriced
    // the text turns to N/A, even though usd still holds 2.345.
    EXPECT_EQ(SessionUsageSummary::amountText(partial), "$2.35");
    partial.unpriced = 2;
    EXPECT_EQ(SessionUsageSummary::amountText(partial), "N/A");

    // The model text decides here: while it ends in "usage N/A" the cost is N/A despite the 3
    // dollars in the totals, and with the bare model name the same totals print $3.0000.
    SessionUsageSnapshot::Row unavailable { "id", "agy", "gemini-2.5-pro · usage N/A", {} };
    unavailable.totals.usd = 3;
    EXPECT_EQ(SessionUsageDetails::threadCostText(unavailable), "N/A");
    unavailable.model = "gemini-2.5-pro";
    EXPECT_EQ(SessionUsageDetails::threadCostText(unavailable), "$3.0000");
}

TEST(SessionUsageDetailsTexts, NotesFollowTheSnapshot)
{
    SessionUsageSnapshot snapshot;
    snapshot.total.usd = 0.5;
    snapshot.total.upper = 0.50003; // a range too small to print still gets its note
    snapshot.incomplete = true;
    SessionUsageDetails details(snapshot);
    QStringList texts;
    for (const QLabel* label : details.widget()->findChildren<QLabel*>())
        texts << label->text();
    // At four decimals 0.5 and 0.50003 both print as $0.5000, so the total shows one figure and
    // not a range.
    EXPECT_TRUE(texts.contains("$0.5000"));
    EXPECT_TRUE(texts.contains("Models"));
    EXPECT_TRUE(texts.contains("Threads"));
    EXPECT_TRUE(texts.contains(
        "* Partial usage: a transcript is loading, unavailable, or this provider does not report tokens."));
    EXPECT_TRUE(texts.contains("The range reflects unreported cache-write details. The badge shows its lower bound."));
    EXPECT_TRUE(texts.contains("API-equivalent cost: not what a subscription actually charges."));
    EXPECT_LE(details.height(), 600);
    EXPECT_EQ(details.width(), 460);
}

} // namespace
} // namespace mirovanti::test
