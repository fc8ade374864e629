// Memory search: one hit per entry, ranked by the retrieval index, superseded
// entries on request, ties broken by the words of title and tags.
#include "core/Memory/MemoryIndex.h"
#include "core/Memory/MemoryStore.h"
#include "tests/core/Memory/MemoryTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using mirovanti::test::MemoryProject;
using mirovanti::test::memoryDecisionText;

namespace {

// Builds a decision file with fixed dates, so entries differ only in what a test passes. All five
// values go into one arg call, which keeps a percent sign in an early value from being taken as a
// placeholder. Tags are put between the brackets as they are, so several need their own commas.
QString indexedDecision(const QString& id, const QString& title, const QString& tags, const QString& body,
    const QString& status = QStringLiteral("active"))
{
    return QStringLiteral("---\nid: %1\ntitle: %2\nstatus: %3\ndate: 2025-01-01\nupdated: 2025-01-01\ntags: [%4]\n---\n%5")
        .arg(id, title, status, tags, body);
}

// Looks up the project's shared index on each call and blocks until the search has finished, so a
// test sees results in the order it makes its changes.
std::vector<MemoryHit> searchMemory(const MemoryProject& project, const QString& query, int limit = 10,
    bool includeSuperseded = false)
{
    return MemoryIndex::registry().shared(project.path()).search(query, limit, includeSuperseded).result();
}

// Keeps the order of the hits, so a comparison also checks the ranking unless the test sorts the
// list first.
QStringList hitIDs(const std::vector<MemoryHit>& hits)
{
    QStringList ids;
    for (const MemoryHit& hit : hits)
        ids << hit.id;
    return ids;
}

TEST(MemoryIndex, FindsNothingWithoutAQueryALimitOrAReadableMemory)
{
    MemoryProject project;
    // Searched before any entry exists: the answer is an empty list, not an error.
    EXPECT_TRUE(searchMemory(project, QStringLiteral("cache")).empty());
    project.putMemory(QStringLiteral("decisions/cache.md"),
        indexedDecision(QStringLiteral("cache"), QStringLiteral("Cache"), QString(), QStringLiteral("cache cache")));
    EXPECT_EQ(hitIDs(searchMemory(project, QStringLiteral("cache"))), QStringList {QStringLiteral("cache")});
    // Run after a search that does find the entry, so the empty result can only come from the
    // limit.
    for (int limit : {0, -1})
        EXPECT_TRUE(searchMemory(project, QStringLiteral("cache"), limit).empty()) << limit;
    for (const char* blank : {"", "   ", " \n\t "})
        EXPECT_TRUE(searchMemory(project, QString::fromUtf8(blank)).empty()) << blank;

    // One file that cannot be parsed empties the whole search, even for the valid cache entry
    // found a moment ago.
    project.putMemory(QStringLiteral("facts/broken.md"), QStringLiteral("no front matter"));
    EXPECT_TRUE(searchMemory(project, QStringLiteral("cache")).empty());
}

TEST(MemoryIndex, LeavesSupersededEntriesOutUnlessAsked)
{
    MemoryProject project;
    // The three matching entries share title and body, so only their status can decide which of
    // them are found.
    const QString body = QStringLiteral("The cache lives in SQLite.");
    project.putMemory(QStringLiteral("decisions/a.md"),
        indexedDecision(QStringLiteral("a-current"), QStringLiteral("Cache"), QString(), body));
    project.putMemory(QStringLiteral("decisions/b.md"),
        indexedDecision(QStringLiteral("b-old"), QStringLiteral("Cache"), QString(), body, QStringLiteral("superseded")));
    project.putMemory(QStringLiteral("decisions/c.md"),
        indexedDecision(QStringLiteral("c-check"), QStringLiteral("Cache"), QString(), body, QStringLiteral("needs-review")));
    project.putMemory(QStringLiteral("facts/d.md"), memoryDecisionText(QStringLiteral("d-other"), QStringLiteral("Unrelated")));

    QStringList found = hitIDs(searchMemory(project, QStringLiteral("sqlite cache")));
    // Sorted because their order is not the point here. An entry that needs review still counts as
    // current and stays in.
    found.sort();
    EXPECT_EQ(found, (QStringList {"a-current", "c-check"}));
    found = hitIDs(searchMemory(project, QStringLiteral("sqlite cache"), 10, true));
    found.sort();
    EXPECT_EQ(found, (QStringList {"a-current", "b-old", "c-check"}));
    // Three entries match, so the limit is what cuts the list to two.
    EXPECT_EQ(searchMemory(project, QStringLiteral("sqlite cache"), 2, true).size(), 2u);

    const MemoryHit hit = searchMemory(project, QStringLiteral("sqlite"), 1).front();
    EXPECT_EQ(hit.kind, MemoryKind::decision);
    EXPECT_EQ(hit.title, QStringLiteral("Cache"));
    // A short body comes back whole and without the header or title.
    EXPECT_EQ(hit.excerpt, body);
    EXPECT_GT(hit.score, 0.0f);
    EXPECT_LE(hit.score, 1.0f);
}

TEST(MemoryIndex, EqualScoresGoToTheEntryWhoseTitleAndTagsShareMoreWords)
{
    MemoryProject project;
    // The same body in the first three entries gives them equal scores, which leaves the order to
    // title and tags. For the query "AUTH Token", b-tagged has both words, one in the title and
    // one as a tag, c-half has one, and a-plain has none.
    const QString body = QStringLiteral("auth token auth token auth token");
    project.putMemory(QStringLiteral("decisions/a.md"),
        indexedDecision(QStringLiteral("a-plain"), QStringLiteral("Other notes"), QString(), body));
    project.putMemory(QStringLiteral("decisions/b.md"),
        indexedDecision(QStringLiteral("b-tagged"), QStringLiteral("Token refresh"), QStringLiteral("auth"), body));
    project.putMemory(QStringLiteral("decisions/c.md"),
        indexedDecision(QStringLiteral("c-half"), QStringLiteral("Session TOKEN"), QString(), body));
    // The title holds both query words, yet the body is a weak match. Its last place shows that
    // shared words settle ties only and do not lift a lower score.
    project.putMemory(QStringLiteral("decisions/d.md"),
        indexedDecision(QStringLiteral("d-weak"), QStringLiteral("Auth token"), QString(),
            QStringLiteral("A long note that names the auth flow once among many other words about sessions, "
                           "cookies, expiry, rotation, storage, logging, metrics, tests, builds, releases, "
                           "packaging, mirrors, backups and restores.")));
    project.putMemory(QStringLiteral("facts/e.md"), memoryDecisionText(QStringLiteral("e-other"), QStringLiteral("Unrelated")));

    const std::vector<MemoryHit> hits = searchMemory(project, QStringLiteral("AUTH Token"));
    // By id, a-plain would come first, so this order cannot come from the names. The assertion
    // also guards the indexed reads below.
    ASSERT_EQ(hitIDs(hits), (QStringList {"b-tagged", "c-half", "a-plain", "d-weak"}));
    EXPECT_EQ(hits[0].score, hits[2].score);
    EXPECT_EQ(hits[1].score, hits[2].score);
    EXPECT_LT(hits[3].score, hits[2].score);
}

TEST(MemoryIndex, TheProjectFileGivesOneHitFromItsBestChunk)
{
    MemoryProject project;
    // Sixty words without the query word, used to separate the paragraphs that mention it.
    QString filler;
    for (int i = 0; i < 60; ++i)
        filler += QStringLiteral("word%1 ").arg(i);
    // The paragraph that should win: 120 pairs, each with the plain word "deploy", against a
    // single mention earlier in the file.
    QString strong;
    for (int i = 0; i < 120; ++i)
        strong += QStringLiteral("deploy%1 deploy ").arg(i);
    const QString body = QStringLiteral("# Shop\n\n") + filler + QStringLiteral("deploy once.\n\n") + filler + QStringLiteral("\n\n")
        + strong + QStringLiteral("\n\n") + filler;
    project.putMemory(QStringLiteral("project.md"), QStringLiteral("---\nid: project\nupdated: u\n---\n") + body);
    project.putMemory(QStringLiteral("decisions/a.md"), memoryDecisionText(QStringLiteral("a"), QStringLiteral("Unrelated")));

    const std::vector<MemoryHit> hits = searchMemory(project, QStringLiteral("deploy"));
    // Two places in the file match, but they are joined into one hit for the entry.
    ASSERT_EQ(hitIDs(hits), QStringList {QStringLiteral("project")});
    EXPECT_EQ(hits[0].kind, MemoryKind::project);
    EXPECT_EQ(hits[0].title, QStringLiteral("Shop"));
    EXPECT_EQ(hits[0].path, QStringLiteral("project.md"));
    // The paragraph is 1,930 characters long, so the excerpt is cut at 800. It begins with the
    // strong paragraph and not with the earlier single mention.
    EXPECT_EQ(hits[0].excerpt, strong.left(800));
}

TEST(MemoryIndex, FollowsTheFilesAsTheyChange)
{
    MemoryProject project;
    MemoryIndex& index = MemoryIndex::registry().shared(project.path());
    // The index is built while the memory is empty, so the later searches must notice changes and
    // not merely read the files for the first time.
    index.refresh().waitForFinished();
    EXPECT_TRUE(searchMemory(project, QStringLiteral("ბაზა")).empty());

    MemoryStore::RememberRequest request;
    request.kind = MemoryKind::fact;
    request.title = QStringLiteral("მონაცემთა ბაზა");
    // The title has no Latin letters, and the entry is found below under the id "storage", the
    // same word as this tag.
    request.tags = QStringList {QStringLiteral("storage")};
    request.decision = QStringLiteral("ბაზა არის SQLite.");
    MemoryStore::remember(request, project.path(), LocalHost::shared());
    index.refresh().waitForFinished();
    EXPECT_EQ(hitIDs(searchMemory(project, QStringLiteral("ბაზა"))), QStringList {QStringLiteral("storage")});

    // No refresh is asked for after the removal; the search itself must notice that the file is
    // gone.
    ASSERT_TRUE(QFile::remove(project.memory(QStringLiteral("facts/storage.md"))));
    EXPECT_TRUE(searchMemory(project, QStringLiteral("ბაზა")).empty());
}

TEST(MemoryIndex, OneProjectHasOneIndexHoweverItsPathIsWritten)
{
    MemoryProject project;
    // A separate folder keeps the link outside the project it points to.
    QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("project-link"));
    ASSERT_TRUE(QFile::link(project.path(), link));
    MemoryIndex& index = MemoryIndex::registry().shared(project.path());
    // Addresses are compared, since an equal but separate index would hold its own state. The
    // link, the dotted path and the trailing slash must all lead to the same object.
    EXPECT_EQ(&MemoryIndex::registry().shared(link), &index);
    EXPECT_EQ(&MemoryIndex::registry().shared(project.path() + QStringLiteral("/./sub/..")), &index);
    EXPECT_EQ(&MemoryIndex::registry().shared(project.path() + QStringLiteral("/")), &index);
    // A different folder gets its own index, so the matches above are not due to one index serving
    // all paths.
    EXPECT_NE(&MemoryIndex::registry().shared(links.path()), &index);
}

} // namespace
