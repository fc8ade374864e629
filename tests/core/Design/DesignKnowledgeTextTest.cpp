// The texts the design-knowledge tools answer with.
#include "core/Design/DesignKnowledgeMCP.h"

#include "core/Foundation/Json.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Pins the texts and decisions of the design-knowledge tools: search results, pages, status and
// sync lines, tool schemas, and when the docs count as old. The tests build hits, statuses and
// reports by hand and compare the returned text, so no index or network takes part. Times are
// passed in as arguments, which lets the age limits be checked to the second. This helper makes a
// hit in which the id, the body and the address vary.
DesignKnowledgeHit knowledgeHit(const QString& id, const QString& body, std::optional<QString> url = std::nullopt)
{
    return {id, QStringLiteral("gsap"), QStringLiteral("doc"), QStringLiteral("Flip"), url, 0.5, body};
}

TEST(DesignKnowledgeText, SearchBlocksCutLongBodiesAndNoteMissingDocs)
{
    // Exactly 1800 characters, the longest body shown whole.
    const QString whole(1800, u'w');
    // Two characters over the limit: a letter and its combining accent. The cut falls before both,
    // so the accent is not left without its letter.
    const QString longer = QString(1800, u'l') + QStringLiteral("e\u0301");
    const std::vector<DesignKnowledgeHit> hits {
        knowledgeHit("gsap:a.md#0", whole, QStringLiteral("https://gsap.com/a")), knowledgeHit("gsap:a.md#1", longer)};
    // The second hit has no address, so its line ends after the library and kind. The cut body
    // names the id to pass to `get` for the rest.
    EXPECT_EQ(DesignKnowledgeMCP::formatSearch(hits, "flip", true),
              "## Flip\n`gsap:a.md#0` \u00B7 gsap/doc \u00B7 https://gsap.com/a\n\n" + whole
                  + "\n\n---\n\n## Flip\n`gsap:a.md#1` \u00B7 gsap/doc\n\n" + QString(1800, u'l')
                  + "\n… (truncated — `get` gsap:a.md#1)");
    // The last argument says whether the docs are there. When they are not, the same hits get a
    // closing note that they come from the guides alone.
    EXPECT_TRUE(DesignKnowledgeMCP::formatSearch(hits, "flip", false)
                    .endsWith("\n\n(GSAP and Motion docs are still downloading — these are from the guides only.)"));
    EXPECT_EQ(DesignKnowledgeMCP::formatSearch({}, "zzz", true),
              "No match for \"zzz\". Try other words — API names (`ScrollTrigger`, `useScroll`, `stagger`) match best.");
    // With no hits and no docs, the text also points to `sync`, since the answer may be in docs
    // not yet fetched.
    EXPECT_TRUE(DesignKnowledgeMCP::formatSearch({}, "zzz", false)
                    .endsWith("best.\nThe GSAP and Motion docs are not downloaded yet — only the guides were searched. "
                              "Call `sync`."));
}

TEST(DesignKnowledgeText, PagesStopBeforeTheBlockThatPassesTheLimit)
{
    const std::vector<DesignKnowledgeHit> short_ {knowledgeHit("gsap:a.md#0", "one", QStringLiteral("https://gsap.com/a")),
                                                  knowledgeHit("gsap:a.md#1", "two")};
    // The address is given once at the top, here from the first hit, and the blocks below carry
    // just their title and id.
    EXPECT_EQ(DesignKnowledgeMCP::formatPage(short_),
              "Source: https://gsap.com/a\n\n## Flip\n`gsap:a.md#0`\n\none\n\n## Flip\n`gsap:a.md#1`\n\ntwo\n\n");
    // Each block: "## Flip\n`gsap:a.md#n`\n\n" (23 characters), the body and "\n\n": two make 40,000.
    const QString body(20000 - 25, u'b');
    const std::vector<DesignKnowledgeHit> exact {knowledgeHit("gsap:a.md#0", body), knowledgeHit("gsap:a.md#1", body)};
    // Two blocks of 20,000 reach the limit exactly, and both are kept.
    EXPECT_EQ(DesignKnowledgeMCP::formatPage(exact).size(), 40000);
    std::vector<DesignKnowledgeHit> over = exact;
    // One more character makes the total 40,001. The second block is then left out as a whole
    // rather than cut, so the text goes from the first block straight to the note.
    over[1].body += "b";
    EXPECT_TRUE(DesignKnowledgeMCP::formatPage(over).endsWith(body + "\n\n… (page continues — `get` a single `#n` id for the rest)"));
    // A first block that is too long by itself is left out as well, and the note is all that
    // remains.
    EXPECT_EQ(DesignKnowledgeMCP::formatPage({knowledgeHit("gsap:a.md#0", QString(40001, u'x'))}),
              "… (page continues — `get` a single `#n` id for the rest)");
}

TEST(DesignKnowledgeText, StatusAndSyncLines)
{
    const DesignKnowledgeStatus status {3, 12, {{"motion", 4}, {"guide", 8}}, std::nullopt};
    const QDateTime stamp = QDateTime::fromString("2026-12-01T10:20:30+02:00", Qt::ISODate);
    // The time is converted to UTC, so 10:20:30 at +02:00 reads 08:20:30Z. The guide count comes
    // first although motion is given first here.
    EXPECT_EQ(DesignKnowledgeMCP::statusText(status, stamp, false),
              "12 entries from 3 files.\n- guide: 8\n- motion: 4\nDocs fetched 2026-12-01T08:20:30Z.");
    // The flag says that a download is running; it decides between the two texts when there is no
    // stamp.
    EXPECT_EQ(DesignKnowledgeMCP::statusText({}, std::nullopt, true), "0 entries from 0 files.\nDocs are downloading now.");
    EXPECT_EQ(DesignKnowledgeMCP::statusText({}, std::nullopt, false),
              "0 entries from 0 files.\nDocs not downloaded — call `sync`.");
    const std::vector<DesignKnowledgeStore::SyncReport> reports {
        {"gsap", 10, 8, {"https://a/1", "https://a/2"}, 3}, {"motion", 0, 0, {"u1", "u2", "u3", "u4"}, 0},
        {"x", 5, 5, {}, 0}};
    // Parts that are zero are left out, as the line for `x` shows. Of the failed addresses just
    // the first three are named: motion has four failures but lists u1 to u3.
    EXPECT_EQ(DesignKnowledgeMCP::formatSync(reports, "S"),
              "gsap: 8/10 pages, 3 removed, 2 failed (https://a/1, https://a/2)\nmotion: 0/0 pages, 4 failed (u1, u2, u3)\n"
              "x: 5/5 pages\n\nS");
    // No reports is what a caller gets after waiting for another holder of the sync lock, so it is
    // told as success.
    EXPECT_EQ(DesignKnowledgeMCP::formatSync({}, "S"), "Another session fetched the docs; index refreshed.\n\nS");
    // Nothing stored says why, and not to try again at once.
    const QString failed = DesignKnowledgeMCP::formatFailedSync(
        {{"gsap", 0, 0, {"https://gsap.com/llms.txt"}, 0}, {"motion", 2, 0, {"u1", "u2"}, 0}});
    // The two vendors failed in different ways. gsap has no pages listed, so its one failed
    // address is read as the page list; motion listed 2 pages and got none, so the pages are
    // named.
    EXPECT_EQ(failed,
              "Nothing was downloaded: this computer could not reach the documentation sites (no network, a proxy, or "
              "the sites refused).\ngsap: its page list https://gsap.com/llms.txt could not be fetched\nmotion: none of "
              "its 2 pages could be fetched (u1, u2)\n\nDo not call `sync` again now: it would fail the same way until "
              "the network is back. `search` still answers from the guides that come with Mirovanti.");
}

TEST(DesignKnowledgeText, DocsGoStaleAfterThirtyDays)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 days30 = 30 * 24 * 3600;
    // Docs that were not fetched at all count as stale.
    EXPECT_TRUE(DesignKnowledgeMCP::isStale(std::nullopt, now));
    EXPECT_FALSE(DesignKnowledgeMCP::isStale(now.addSecs(-29 * 24 * 3600), now));
    EXPECT_FALSE(DesignKnowledgeMCP::isStale(now.addSecs(-days30), now));
    // The limit itself is still fresh: 2,592,000 seconds pass, one second more does not.
    EXPECT_TRUE(DesignKnowledgeMCP::isStale(now.addSecs(-days30 - 1), now));
    // A stamp an hour in the future counts as fresh.
    EXPECT_FALSE(DesignKnowledgeMCP::isStale(now.addSecs(3600), now));
}

TEST(DesignKnowledgeText, ToolsAndInstructionsNameTheSites)
{
    const Json tools = DesignKnowledgeMCP::tools();
    // Must be an ASSERT, because the checks below index the tools up to 3.
    ASSERT_EQ(tools.size(), 4u);
    std::vector<std::string> names;
    for (const Json& tool : tools)
        names.push_back(tool.at("name").get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string> {"search", "get", "status", "sync"}));
    // Both sides are compared as parsed JSON, so the spacing of this text does not matter. The
    // enums and the limit's range are part of what clients see, and a change to them has to be
    // made here too.
    EXPECT_EQ(tools[0].at("inputSchema"), Json::parse(R"({"type": "object", "required": ["query"], "properties": {
        "query": {"type": "string", "description": "What you want to build or know."},
        "library": {"type": "string", "enum": ["guide", "motion", "gsap"],
                    "description": "Only this source. `guide` is the curated recipes and patterns."},
        "kind": {"type": "string", "enum": ["doc", "recipe", "pattern", "mapping", "principle", "license"],
                 "description": "Only this kind of entry."},
        "limit": {"type": "integer", "minimum": 1, "maximum": 30, "default": 6}}})"));
    EXPECT_EQ(tools[1].at("inputSchema"),
              Json::parse(R"({"type": "object", "required": ["id"], "properties": {"id": {"type": "string"}}})"));
    for (const int i : {2, 3})
        EXPECT_EQ(tools[i].at("inputSchema"), Json::parse(R"({"type": "object", "properties": {}})"));
    // The outer parentheses belong to the raw string; the inner ones are part of the text searched
    // for.
    EXPECT_NE(tools[0].at("description").get<std::string>().find(
                  R"(("pin a section while scrolling", "reveal text letter by letter", "shared element transition"))"),
              std::string::npos);
    EXPECT_NE(tools[3].at("description").get<std::string>().find("docs from gsap.com and motion.dev (about 700 pages"),
              std::string::npos);
    EXPECT_TRUE(DesignKnowledgeMCP::instructions().contains(QStringLiteral("Motion (motion.dev, MIT) is what runs")));
}

} // namespace

// Decides whether a start should fetch, from the last fetch and the last try. Fresh docs need no
// fetch, even without a recorded try: a fetch 2 days old gives false. Missing or stale docs are
// due unless a try was made less than a day ago.
TEST(DesignKnowledgeText, AStartTriesAStaleFetchAtMostOnceADay)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 day = 24 * 3600;
    // The pairs around one day fix the limit: a try exactly 24 hours old lets the next one
    // through, while one 23 hours and 59 minutes old does not.
    const struct {
        std::optional<QDateTime> fetched;
        std::optional<QDateTime> tried;
        bool due;
    } cases[] = {
        {std::nullopt, std::nullopt, true},
        {std::nullopt, now.addSecs(-3600), false},
        {std::nullopt, now.addSecs(-day), true},
        {now.addSecs(-31 * day), now.addSecs(-day + 60), false},
        {now.addSecs(-31 * day), now.addSecs(-2 * day), true},
        {now.addSecs(-2 * day), std::nullopt, false},
        // A clock set back leaves no start waiting for days.
        {std::nullopt, now.addSecs(3600), true},
    };
    // The times are added to the message because the cases carry no names of their own.
    for (const auto& each : cases)
        EXPECT_EQ(DesignKnowledgeMCP::startSyncDue(each.fetched, each.tried, now), each.due)
            << (each.fetched ? each.fetched->toString().toStdString() : "no fetch") << " / "
            << (each.tried ? each.tried->toString().toStdString() : "no try");
}
