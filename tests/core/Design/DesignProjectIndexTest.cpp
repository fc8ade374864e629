// The design project search: its chunks, its per-root cache and the rebuild at every search.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignKnowledgeIndex.h"
#include "core/Design/DesignProjectIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using Chunk = DesignProjectIndex::Chunk;

namespace {

// Checks how files are cut into chunks and how the search works on real files. The chunk tests
// pass text directly, with numberedLines giving code of a known length. The search tests write
// files, call rebuild and then search, since a change on disk reaches the index through rebuild,
// whose result is the number of files chunked in that call. Handles on the same root share one
// cache, while different roots stay apart.
QString numberedLines(int count, bool finalLineFeed)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines.join(u'\n') + (finalLineFeed ? QStringLiteral("\n") : QString());
}

// Keeps just the starting lines, which count from 1, so the window tests need not repeat the text
// of each chunk.
std::vector<int> chunkLines(const std::vector<Chunk>& chunks)
{
    std::vector<int> lines;
    for (const Chunk& chunk : chunks)
        lines.push_back(chunk.line);
    return lines;
}

TEST(DesignProjectChunks, CodeIsCutInWindowsOfFortyLines)
{
    // The windows do not overlap and the last may be short: 85 lines give 1 to 40, 41 to 80 and 81
    // to 85.
    EXPECT_EQ(chunkLines(DesignProjectIndex::chunks(numberedLines(85, false), QStringLiteral("artboards/a.tsx"))),
              (std::vector<int> {1, 41, 81}));
    EXPECT_EQ(chunkLines(DesignProjectIndex::chunks(numberedLines(80, true), QStringLiteral("artboards/a.tsx"))),
              (std::vector<int> {1, 41}));
    const auto chunks = DesignProjectIndex::chunks(QStringLiteral("a\nb"), QStringLiteral("theme.json"));
    EXPECT_EQ(chunks, (std::vector<Chunk> {{1, "theme.json", "a\nb"}}));
    // Text made up of white space alone gives no chunk.
    EXPECT_TRUE(DesignProjectIndex::chunks(QStringLiteral(" \n\t\n"), QStringLiteral("pages.json")).empty());
}

TEST(DesignProjectChunks, MarkdownIsCutAtEveryLineBeginningWithAHash)
{
    const QString brief = QStringLiteral("Intro\n\n## Goals ##\nShip it\n```\n# not code\n```\n #indented\n#last");
    EXPECT_EQ(DesignProjectIndex::chunks(brief, QStringLiteral("brief.md")),
              (std::vector<Chunk> {{1, "brief.md", "Intro\n"},
                                   {3, "brief.md \u2014 Goals", "## Goals ##\nShip it\n```"},
                                   {6, "brief.md \u2014 not code", "# not code\n```\n #indented"},
                                   {9, "brief.md \u2014 last", "#last"}}));
    // A heading on the first line leaves no empty chunk in front of it.
    EXPECT_EQ(DesignProjectIndex::chunks(QStringLiteral("# Title\nbody"), QStringLiteral("memory.md")),
              (std::vector<Chunk> {{1, "memory.md \u2014 Title", "# Title\nbody"}}));
    EXPECT_EQ(DesignProjectIndex::chunks(QStringLiteral("no heading"), QStringLiteral("memory.md")),
              (std::vector<Chunk> {{1, "memory.md", "no heading"}}));
}

class DesignProjectSearch : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString root = QDir(folder.path()).canonicalPath();
    void put(const QString& path, const QByteArray& bytes) { DesignFiles(root).write(bytes, path); }
    // Returns a new handle at each call; what was indexed before is still known to it through the
    // shared cache.
    DesignProjectIndex index() { return DesignProjectIndex(root + u'/' + DesignProjectIndex::databasePath); }
    QStringList paths(const std::vector<DesignProjectHit>& hits)
    {
        QStringList out;
        for (const auto& hit : hits)
            out.append(hit.path + u':' + QString::number(hit.line));
        return out;
    }
};

TEST_F(DesignProjectSearch, TheFixedFilesComeFirstThenTheArtboards)
{
    put(QStringLiteral("pages.json"), "{}");
    put(QStringLiteral("brief.md"), "b");
    put(QStringLiteral("artboards/home.tsx"), "h");
    put(QStringLiteral("notes.md"), "n");
    // The order does not follow the writing, as pages.json was written before brief.md, and
    // notes.md is not among the indexed files.
    EXPECT_EQ(DesignProjectIndex::files(root), (QStringList {"brief.md", "pages.json", "artboards/home.tsx"}));
}

TEST_F(DesignProjectSearch, OnlyAChangedFileIsChunkedAgainAndItMovesToTheEnd)
{
    put(QStringLiteral("brief.md"), "# Palette\nA calm green palette");
    put(QStringLiteral("artboards/a.tsx"), "export default function A() { return <p>palette</p>; }");
    put(QStringLiteral("artboards/b.tsx"), "export default function B() { return <p>palette</p>; }");
    DesignProjectIndex first = index();
    EXPECT_EQ(first.rebuild(root), 3);
    EXPECT_EQ(paths(first.search(QStringLiteral("palette"), 8)),
              (QStringList {"brief.md:1", "artboards/a.tsx:1", "artboards/b.tsx:1"}));
    EXPECT_EQ(first.rebuild(root), 0);

    // The hashes come in index order, here brief, a, b, which the comparison after the next
    // rebuild relies on.
    const auto before = first.indexedHashes();
    // One added space is enough to change the hash, while the words stay the same, so both
    // artboards still score equally.
    put(QStringLiteral("artboards/a.tsx"), "export default function A() { return <p>palette</p>; } ");
    // Another handle on the same root, reached by another path form, shares the cache.
    DesignProjectIndex second(root + QStringLiteral("/./artboards/../") + DesignProjectIndex::databasePath);
    // This handle has not been rebuilt before, yet it chunks just the changed file, which shows
    // that it found the work of the first.
    EXPECT_EQ(second.rebuild(root), 1);
    const auto after = second.indexedHashes();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    // The changed file is taken out and added at the end, so b moves from the third place to the
    // second.
    EXPECT_EQ(after[1], before[2]);
    EXPECT_EQ(after[2].first, QStringLiteral("artboards/a.tsx"));
    EXPECT_EQ(after[2].second, DesignKnowledgeIndex::hash(QStringLiteral("export default function A() { return <p>palette</p>; } ")));
    // Equal scores now favour the file indexed earlier.
    EXPECT_EQ(paths(second.search(QStringLiteral("palette"), 8)).mid(1),
              (QStringList {"artboards/b.tsx:1", "artboards/a.tsx:1"}));

    // The byte 0xff is not valid UTF-8, so b leaves the index just as the deleted brief does.
    // Neither is chunked, hence the count of 0 although the index shrank.
    put(QStringLiteral("artboards/b.tsx"), "\xff");
    QFile::remove(root + QStringLiteral("/brief.md"));
    EXPECT_EQ(first.rebuild(root), 0);
    EXPECT_EQ(paths(first.search(QStringLiteral("palette"), 8)), QStringList {"artboards/a.tsx:1"});
}

TEST_F(DesignProjectSearch, AFileSwappedForALinkOutOfTheRootLeavesTheIndex)
{
    QTemporaryDir outside;
    QFile secret(outside.filePath(QStringLiteral("brief.md")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("# Keys\nthe vault code");
    secret.close();
    put(QStringLiteral("brief.md"), "# Brief\nthe vault of the old bank, now a bakery");
    DesignProjectIndex handle = index();
    handle.rebuild(root);
    // The word is found before the swap, so the empty result at the end must come from the link
    // and not from a failed search.
    EXPECT_EQ(handle.search(QStringLiteral("vault"), 5).size(), 1u);
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/brief.md")));
    ASSERT_TRUE(QFile::link(secret.fileName(), root + QStringLiteral("/brief.md")));
    handle.rebuild(root);
    // The word stands in both texts, so an empty result shows that the old chunks are gone and
    // that the link was not followed.
    EXPECT_TRUE(handle.search(QStringLiteral("vault"), 5).empty());
}

TEST_F(DesignProjectSearch, TwoRootsKeepTheirOwnCaches)
{
    QTemporaryDir other;
    DesignFiles(other.path()).write("zebra", QStringLiteral("brief.md"));
    put(QStringLiteral("brief.md"), "lion");
    DesignProjectIndex mine = index();
    DesignProjectIndex theirs(other.path() + u'/' + DesignProjectIndex::databasePath);
    mine.rebuild(root);
    theirs.rebuild(other.path());
    // The search runs after both rebuilds, when a cache shared between the roots would already
    // hold the other root's text.
    EXPECT_TRUE(mine.search(QStringLiteral("zebra"), 5).empty());
    EXPECT_EQ(theirs.search(QStringLiteral("zebra"), 5).size(), 1u);
}

} // namespace
