/*
 * Checks how usage is summed and shown, on values built in memory without files or a reader. The
 * tests go from the money texts of a single total, through picking the members of a family out of
 * a list, to aggregating events into threads, models and a grand total. Two small builders give
 * numbered descriptors and events with fixed output, so expected results can be written as plain
 * numbers.
 */
#include "core/Usage/SessionUsageSnapshot.h"
#include "core/Foundation/Json.h"
#include "core/Usage/UsageParser.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The number is padded to twelve decimal digits, so 4 gives an id ending in 000000000004. The same
// number gives the same id in every call, which lets tests rebuild an id instead of storing it,
// and a parent may be a number that no member has.
SessionUsageDescriptor familyMember(int n, std::optional<int> parent, const QString& provider = "claude")
{
    SessionUsageDescriptor descriptor;
    descriptor.id = QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
    if (parent)
        descriptor.parentID
            = QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(*parent, 12, 10, QLatin1Char('0')));
    descriptor.name = QStringLiteral("thread %1").arg(n);
    descriptor.provider = provider;
    descriptor.model = QStringLiteral("model-%1").arg(n);
    descriptor.session = QStringLiteral("session-%1").arg(n);
    return descriptor;
}

// Turns ids back into their numbers and keeps the order, so comparisons check the order of members
// too.
QList<int> memberNumbers(const std::vector<SessionUsageDescriptor>& members)
{
    QList<int> out;
    for (const auto& member : members)
        out << member.id.toString(QUuid::WithoutBraces).right(12).toInt();
    return out;
}

UsageEvent snapshotEvent(const QString& id, const QString& provider, const QString& model, qint64 input,
    qint64 cacheRead = 0, qint64 cacheWrite = 0)
{
    UsageEvent event;
    event.id = UsageParser::digest(id);
    event.provider = provider;
    event.model = model;
    event.input = input;
    event.output = 10;
    event.cacheRead = cacheRead;
    event.cacheWrite = cacheWrite;
    return event;
}

} // namespace

TEST(UsageTotals, MoneyTexts)
{
    // usd and upper are the two ends of a cost range. The short text shows the lower end; the
    // detailed one adds the upper end when it still differs at four decimals: 0.50004 prints as
    // 0.5000 and is left out, 0.6 is shown. With 3 requests, 1 unpriced adds N/A, while 3 unpriced
    // leave nothing but N/A.
    const struct {
        double usd, upper;
        qint64 requests, unpriced, unavailable;
        const char* money;
        const char* detailed;
    } rows[] = {
        { 0, 0, 0, 0, 0, "$0.00", "$0.0000" },
        { 1.234, 1.234, 3, 0, 0, "$1.23", "$1.2340" },
        { 1.234, 1.234, 3, 1, 0, "$1.23 + N/A", "$1.2340 + N/A" },
        { 0, 0, 3, 3, 0, "N/A", "N/A" },
        { 0, 0, 0, 0, 1, "N/A", "N/A" }, // nothing counted beside an unavailable thread
        { 2.5, 2.5, 2, 0, 1, "$2.50 + N/A", "$2.5000 + N/A" },
        { 0.5, 0.50004, 1, 0, 0, "$0.50", "$0.5000" }, // a range too small to print
        { 0.5, 0.6, 1, 0, 0, "$0.50", "$0.5000 – $0.6000" },
        { 0.5, 0.6, 2, 1, 0, "$0.50 + N/A", "$0.5000 – $0.6000 + N/A" },
        { 0.005, 0.005, 1, 0, 0, "$0.01", "$0.0050" },
    };
    for (const auto& row : rows) {
        UsageTotals totals;
        totals.usd = row.usd;
        totals.upper = row.upper;
        totals.requests = row.requests;
        totals.unpriced = row.unpriced;
        totals.unavailable = row.unavailable;
        EXPECT_EQ(totals.money(), QString::fromUtf8(row.money)) << row.money;
        EXPECT_EQ(totals.detailedMoney(), QString::fromUtf8(row.detailed)) << row.detailed;
    }
}

TEST(UsageTotals, InputIncludingCacheDependsOnTheEngine)
{
    UsageTotals totals;
    totals.add(snapshotEvent("a", "claude", "unpriced-model", 10, 1000, 200));
    // Claude reports cache tokens beside the input: 10 + 1000 + 200 = 1210. Codex input already
    // holds its cached tokens, so the next event adds 1010 and not 2010.
    EXPECT_EQ(totals.inputIncludingCache, 1210);
    totals.add(snapshotEvent("b", "codex", "unpriced-model", 1010, 1000));
    EXPECT_EQ(totals.inputIncludingCache, 2220);
    EXPECT_EQ(totals.requests, 2);
    EXPECT_EQ(totals.unpriced, 2);
    EXPECT_EQ(totals.money(), "N/A");
}

TEST(SessionUsageSnapshot, MembersWalkUpToTheTopAndDownToEveryDescendant)
{
    // 1 ← 2 ← 4, 1 ← 3; 5 alone; 6's parent is not listed; 7 ↔ 8 form a loop with 9 under 8.
    const std::vector<SessionUsageDescriptor> all
        = { familyMember(4, 2), familyMember(1, {}), familyMember(2, 1), familyMember(3, 1), familyMember(5, {}),
              familyMember(6, 99), familyMember(7, 8), familyMember(8, 7), familyMember(9, 8) };
    const auto id = [](int n) { return familyMember(n, {}).id; };
    // The result follows the order of the given list, not the tree: 4 stands first there and so
    // here as well.
    EXPECT_EQ(memberNumbers(SessionUsageSnapshot::members(id(1), all)), QList<int>({ 4, 1, 2, 3 }));
    EXPECT_EQ(memberNumbers(SessionUsageSnapshot::members(id(4), all)), QList<int>({ 4, 1, 2, 3 }));
    EXPECT_EQ(memberNumbers(SessionUsageSnapshot::members(id(5), all)), QList<int>({ 5 }));
    EXPECT_EQ(memberNumbers(SessionUsageSnapshot::members(id(6), all)), QList<int>({ 6 }));
    // Climbing from 9 goes to 8, to 7 and back to 8; the walk has to notice the repeat and end.
    EXPECT_EQ(memberNumbers(SessionUsageSnapshot::members(id(9), all)), QList<int>({ 7, 8, 9 }));
    EXPECT_EQ(memberNumbers(SessionUsageSnapshot::members(id(7), all)), QList<int>({ 7, 8, 9 }));
    // An id not in the list still brings its listed children.
    EXPECT_EQ(memberNumbers(SessionUsageSnapshot::members(id(99), all)), QList<int>({ 6 }));
    EXPECT_TRUE(SessionUsageSnapshot::members(id(42), {}).empty());
}

TEST(SessionUsageSnapshot, AggregateCountsSharedEventsOnceAndSortsModels)
{
    SessionUsageDescriptor main = familyMember(1, {});
    SessionUsageDescriptor shared = familyMember(2, 1);
    shared.session = main.session; // the same engine session: the same key
    SessionUsageDescriptor codex = familyMember(3, 1, "codex");
    QHash<QString, std::vector<UsageEvent>> events;
    events.insert(main.key(),
        { snapshotEvent("m1", "claude", "claude-sonnet-4-5", 100),
            snapshotEvent("m2", "claude", "claude-haiku-4-5", 50) });
    events.insert(codex.key(), { snapshotEvent("c1", "codex", "gpt-5-codex", 1000) });
    const auto snapshot = SessionUsageSnapshot::aggregate({ main, shared, codex }, events, false, {});
    // m1, m2 and c1. The shared member leads to the same two Claude events, and counting them
    // again would give 5.
    EXPECT_EQ(snapshot.total.requests, 3);
    ASSERT_EQ(snapshot.threads.size(), 3u);
    EXPECT_EQ(snapshot.threads[0].model, "claude-haiku-4-5, claude-sonnet-4-5");
    EXPECT_EQ(snapshot.threads[0].id, uuidText(main.id));
    EXPECT_EQ(snapshot.threads[1].totals.requests, 0);
    // With no events of its own left, the thread falls back to the model of its descriptor.
    EXPECT_EQ(snapshot.threads[1].model, "model-2");
    ASSERT_EQ(snapshot.models.size(), 3u);
    EXPECT_EQ(snapshot.models[0].id, "claude:claude-haiku-4-5");
    EXPECT_EQ(snapshot.models[1].id, "claude:claude-sonnet-4-5");
    EXPECT_EQ(snapshot.models[2].id, "codex:gpt-5-codex");
    EXPECT_EQ(snapshot.models[2].name, "gpt-5-codex");
    // In a model row the name field holds the model and the model field holds the provider.
    EXPECT_EQ(snapshot.models[2].model, "codex");
    EXPECT_FALSE(snapshot.incomplete);
    // The sum is left open so that a changed price does not break the test; unpriced at 0 shows
    // that all three models have one.
    EXPECT_GT(snapshot.total.usd, 0);
    EXPECT_EQ(snapshot.total.unpriced, 0);
}

TEST(SessionUsageSnapshot, AgyThreadWithoutUsageIsUnavailable)
{
    const SessionUsageDescriptor agy = familyMember(1, {}, "gemini");
    // The last argument lists the keys of threads without usage. One such thread makes the
    // snapshot incomplete although false is passed for that flag.
    const auto alone = SessionUsageSnapshot::aggregate({ agy }, {}, false, { agy.key() });
    EXPECT_TRUE(alone.incomplete);
    ASSERT_EQ(alone.threads.size(), 1u);
    EXPECT_EQ(alone.threads[0].model, "model-1 · usage N/A");
    EXPECT_EQ(alone.threads[0].totals.money(), "N/A");
    EXPECT_EQ(alone.total.money(), "N/A");

    const SessionUsageDescriptor claude = familyMember(2, 1);
    QHash<QString, std::vector<UsageEvent>> events;
    // 100000 input tokens make the priced part big enough to show: $0.3 for them means about $3
    // per million.
    events.insert(claude.key(), { snapshotEvent("x", "claude", "claude-sonnet-4-5", 100000) });
    const auto mixed = SessionUsageSnapshot::aggregate({ agy, claude }, events, false, { agy.key() });
    EXPECT_TRUE(mixed.total.money().endsWith(" + N/A")) << mixed.total.money().toStdString();
    EXPECT_TRUE(mixed.total.money().startsWith("$0.3"));

    // An unavailable agy thread that counted a request is not marked.
    QHash<QString, std::vector<UsageEvent>> counted;
    counted.insert(agy.key(), { snapshotEvent("g", "gemini", "gemini-2.5-pro", 10) });
    const auto fine = SessionUsageSnapshot::aggregate({ agy }, counted, false, { agy.key() });
    EXPECT_FALSE(fine.incomplete);
    EXPECT_EQ(fine.total.unavailable, 0);

    const auto empty = SessionUsageSnapshot::aggregate({}, {}, false, {});
    EXPECT_EQ(empty, SessionUsageSnapshot());
}
