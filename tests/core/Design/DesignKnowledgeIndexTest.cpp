// Listing, fingerprinting and addressing the pages of the knowledge base.
#include "core/Design/DesignKnowledgeIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Writes one page below root, making its parent folders first. An existing page is truncated and
// replaced, which is how the tests change a page. The ASSERT only leaves this helper: if the open
// fails, the failure is recorded but the calling test carries on.
void putKnowledgePage(const QString& root, const QString& path, const QByteArray& bytes = "page")
{
    const QString file = root + u'/' + path;
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

TEST(DesignKnowledgeIndex, ListsVisibleLowerCaseMarkdownPagesInCodePointOrder)
{
    QTemporaryDir folder;
    // Five of these ten must be left out: the upper-case extension, the text file, the hidden page
    // and the two pages below hidden folders, one of them nested.
    for (const char* path : {"b.md", "A.md", "docs/v3/Flip.md", "docs/animate.md", "upper.MD", "notes.txt",
                             ".hidden.md", ".hidden/inside.md", "docs/.drafts/x.md", "é.md"})
        putKnowledgePage(folder.path(), QString::fromUtf8(path));
    // The trailing /./ of the root must not leak into the relative paths. By code point A (U+0041)
    // precedes b (U+0062), and é (U+00E9) comes last.
    EXPECT_EQ(DesignKnowledgeIndex::markdownFiles(folder.path() + QStringLiteral("/./")),
              (QStringList {"A.md", "b.md", "docs/animate.md", "docs/v3/Flip.md", QString::fromUtf8("é.md")}));
    EXPECT_EQ(DesignKnowledgeIndex::markdownFiles(folder.path() + QStringLiteral("/missing")), QStringList());
}

TEST(DesignKnowledgeIndex, FingerprintsAreFnv1aWithTheByteCount)
{
    // With no bytes to mix in, FNV-1a leaves its 64-bit offset basis, followed here by a count of
    // 0.
    EXPECT_EQ(DesignKnowledgeIndex::hash(QString()), QStringLiteral("cbf29ce484222325:0"));
    EXPECT_EQ(DesignKnowledgeIndex::hash(QStringLiteral("abc")), QStringLiteral("e71fa2190541574b:3"));
    // é is one character but two bytes in UTF-8, so the part after the colon is 2.
    EXPECT_EQ(DesignKnowledgeIndex::hash(QStringLiteral("é")).section(u':', 1), QStringLiteral("2"));
    EXPECT_NE(DesignKnowledgeIndex::hash(QStringLiteral("abd")), DesignKnowledgeIndex::hash(QStringLiteral("abc")));
}

TEST(DesignKnowledgeIndex, PageAddressesFollowTheSource)
{
    const DesignKnowledgeIndex::Source motion {"/c/motion", "motion", QStringLiteral("https://motion.dev/"), true};
    EXPECT_EQ(DesignKnowledgeIndex::url(QStringLiteral("docs/animate.md"), motion),
              QStringLiteral("https://motion.dev/docs/animate"));
    // The dot belongs to a folder name. Cutting at the last dot of the whole path would leave just
    // "docs".
    EXPECT_EQ(DesignKnowledgeIndex::url(QStringLiteral("docs.v2/page"), motion),
              QStringLiteral("https://motion.dev/docs.v2/page"));
    DesignKnowledgeIndex::Source kept = motion;
    kept.stripsExtensionFromURL = false;
    EXPECT_EQ(DesignKnowledgeIndex::url(QStringLiteral("docs/animate.md"), kept),
              QStringLiteral("https://motion.dev/docs/animate.md"));
    const DesignKnowledgeIndex::Source guide {"/g", "guide", std::nullopt, false};
    EXPECT_EQ(DesignKnowledgeIndex::url(QStringLiteral("licensing.md"), guide), std::nullopt);
}

TEST(DesignKnowledgeIndex, FullTextQueriesKeepTheFirstOfEachTerm)
{
    // Terms are lower-cased before duplicates are dropped, so Pin, pin and PIN give one term, and
    // the hyphen splits scroll-trigger in two. Common words and single letters vanish while h1
    // stays; when nothing is left, the query is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"How do I pin a section?", R"("pin" OR "section")"},
        {"how to do it? a b c", ""},
        {"Pin pin PIN scroll-trigger", R"("pin" OR "scroll" OR "trigger")"},
        {"ანიმაციის დრო", R"("ანიმაციის" OR "დრო")"},
        {"useScroll() h1", R"("usescroll" OR "h1")"},
    };
    for (const auto& [text, query] : cases)
        EXPECT_EQ(DesignKnowledgeIndex::ftsQuery(QString::fromUtf8(text)), QString::fromUtf8(query)) << text;
}


// A section long enough to stand alone as a chunk.
QByteArray knowledgeSection(const char* heading, const char* words)
{
    QByteArray text = QByteArray("## ") + heading + "\n\n";
    // The size is tested before each append and includes the heading, so the text ends up at 300
    // bytes or slightly more. The chunk counts below rest on this: three such sections give
    // Flip.md three chunks.
    while (text.size() < 300)
        text += QByteArray(words) + ' ';
    return text + "\n\n";
}

// Puts two sources on disk for each test: one page of three long sections and two short pages,
// five chunks in all. Nothing is indexed until a test calls rebuild, so each test controls what
// the index has already seen.
class KnowledgeIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        putKnowledgePage(gsapRoot, "docs/v3/Plugins/Flip.md",
                         "# Flip\n\n" + knowledgeSection("Intro", "flip records positions")
                             + knowledgeSection("Usage", "flip from state animates layout")
                             + knowledgeSection("Options", "flip options nested absolute"));
        putKnowledgePage(gsapRoot, "docs/v3/ScrollTrigger.md", "# ScrollTrigger\n\nPin a section while the page scrolls.");
        // The front matter names guide although the page lies in the motion source. Its chunk is
        // counted and filtered as guide, while its id keeps the motion: prefix and its address the
        // motion site.
        putKnowledgePage(motionRoot, "docs/animate.md", "---\nlibrary: guide\n---\n# Animate\n\nAnimate anything, spring or tween.");
    }
    std::vector<DesignKnowledgeIndex::Source> sources() const
    {
        return {{gsapRoot, "gsap", QStringLiteral("https://gsap.com/"), true},
                {motionRoot, "motion", QStringLiteral("https://motion.dev/"), true}};
    }
    static QStringList ids(const std::vector<DesignKnowledgeHit>& hits)
    {
        QStringList out;
        for (const DesignKnowledgeHit& hit : hits)
            out << hit.id;
        return out;
    }

    // Must be declared first: the roots and the index take their paths from it in their
    // initializers. It is also destroyed last, after the index.
    QTemporaryDir folder;
    QString gsapRoot = folder.path() + QStringLiteral("/gsap");
    QString motionRoot = folder.path() + QStringLiteral("/motion");
    DesignKnowledgeIndex index {folder.path() + QStringLiteral("/index.db")};
};

TEST_F(KnowledgeIndex, ASecondRebuildSkipsEveryPageAndLeavesTheSearchIndexAlone)
{
    // The report holds pages indexed, chunks written, pages skipped and pages removed. Three pages
    // give 3 + 1 + 1 = 5 chunks.
    EXPECT_EQ(index.rebuild(sources()), (DesignKnowledgeIndex::Report {3, 5, 0, 0}));
    // Remembers where the documents are stored. The second rebuild must leave that address alone,
    // whereas a list built anew beside the old one would sit elsewhere.
    const DesignSearchIndex::Document* documents = index.searchIndex().documents().data();
    ASSERT_EQ(index.searchIndex().documents().size(), 5u);
    EXPECT_EQ(index.rebuild(sources()), (DesignKnowledgeIndex::Report {0, 0, 3, 0}));
    EXPECT_EQ(index.searchIndex().documents().data(), documents);
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/index.db")));
    const DesignKnowledgeStatus status = index.status();
    EXPECT_EQ(status.files, 3);
    EXPECT_EQ(status.chunks, 5);
    // Libraries are counted in chunks, not pages: gsap has three from Flip.md and one from
    // ScrollTrigger.md.
    EXPECT_EQ(status.byLibrary, (std::map<QString, int> {{"gsap", 4}, {"guide", 1}}));
    EXPECT_TRUE(status.lastIndexed);
    // First build: sources in order, paths sorted within each.
    QStringList pages;
    for (const DesignSearchIndex::Document& document : index.searchIndex().documents())
        if (!pages.contains(document.path))
            pages << document.path;
    EXPECT_EQ(pages, (QStringList {"gsap:docs/v3/Plugins/Flip.md", "gsap:docs/v3/ScrollTrigger.md", "motion:docs/animate.md"}));
}

TEST_F(KnowledgeIndex, AChangedPageAloneIsIndexedAgainAndComesLast)
{
    index.rebuild(sources());
    // Only one letter changes, scrolls to scrollz, so the byte count stays the same and a
    // comparison by size would miss it.
    putKnowledgePage(gsapRoot, "docs/v3/ScrollTrigger.md", "# ScrollTrigger\n\nPin a section while the page scrollz.");
    EXPECT_EQ(index.rebuild(sources()), (DesignKnowledgeIndex::Report {1, 1, 2, 0}));
    EXPECT_EQ(index.searchIndex().documents().back().path, QStringLiteral("gsap:docs/v3/ScrollTrigger.md"));
    EXPECT_EQ(index.get(QStringLiteral("gsap:docs/v3/ScrollTrigger.md")).at(0).body,
              QStringLiteral("Pin a section while the page scrollz."));

    auto moved = sources();
    // No file changes here. Stored addresses are built from the base, so a new base must make the
    // page count as changed, or get would keep answering with the old address.
    moved[1].urlBase = QStringLiteral("https://motion.example/");
    EXPECT_EQ(index.rebuild(moved), (DesignKnowledgeIndex::Report {1, 1, 2, 0}));
    EXPECT_EQ(index.get(QStringLiteral("motion:docs/animate.md")).at(0).url,
              QStringLiteral("https://motion.example/docs/animate"));
}

TEST_F(KnowledgeIndex, PagesThatCanNoLongerBeReadAsMarkdownGo)
{
    index.rebuild(sources());
    EXPECT_EQ(index.rebuild({}), (DesignKnowledgeIndex::Report {0, 0, 0, 3}));
    EXPECT_TRUE(index.searchIndex().documents().empty());
    EXPECT_EQ(index.status(), DesignKnowledgeStatus {});
    EXPECT_EQ(index.rebuild({}), DesignKnowledgeIndex::Report {});
    // Each case makes the same page unlistable or unreadable in its own way, and the loop expects
    // one outcome for all four.
    const std::pair<const char*, std::function<void(const QString&)>> cases[] = {
        {"upper-case extension", [](const QString& file) { QFile::rename(file, file.chopped(3) + ".MD"); }},
        {"hidden folder",
         [this](const QString& file) {
             QDir().mkpath(gsapRoot + "/.old");
             QFile::rename(file, gsapRoot + "/.old/ScrollTrigger.md");
         }},
        {"invalid UTF-8", [](const QString& file) {
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
             // The bytes FF and FE occur nowhere in valid UTF-8, so the file keeps a listable name
             // but its text cannot be decoded.
             out.write("Pin \xff\xfe section");
         }},
        {"deleted", [](const QString& file) { QFile::remove(file); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        DesignKnowledgeIndex fresh {QString()};
        const QString file = gsapRoot + QStringLiteral("/docs/v3/ScrollTrigger.md");
        // Puts back the page that the previous case renamed, spoiled or deleted, before the first
        // rebuild records it.
        putKnowledgePage(gsapRoot, "docs/v3/ScrollTrigger.md", "# ScrollTrigger\n\nPin a section while the page scrolls.");
        QDir(gsapRoot + "/.old").removeRecursively();
        fresh.rebuild(sources());
        // The page must be found first; otherwise the empty result after the change would prove
        // nothing.
        ASSERT_FALSE(fresh.search(QStringLiteral("pin"), std::nullopt, std::nullopt, 6).empty());
        change(file);
        // Flip.md and animate.md are skipped as unchanged, and the lost page is counted as
        // removed.
        EXPECT_EQ(fresh.rebuild(sources()), (DesignKnowledgeIndex::Report {0, 0, 2, 1}));
        EXPECT_TRUE(fresh.search(QStringLiteral("pin"), std::nullopt, std::nullopt, 6).empty());
        EXPECT_TRUE(fresh.get(QStringLiteral("gsap:docs/v3/ScrollTrigger.md")).empty());
        EXPECT_EQ(fresh.status().files, 2);
    }
}

TEST_F(KnowledgeIndex, GetAnswersAPageOrOneOfItsChunks)
{
    index.rebuild(sources());
    const auto page = index.get(QStringLiteral("gsap:docs/v3/Plugins/Flip.md"));
    EXPECT_EQ(ids(page), (QStringList {"gsap:docs/v3/Plugins/Flip.md#0", "gsap:docs/v3/Plugins/Flip.md#1",
                                       "gsap:docs/v3/Plugins/Flip.md#2"}));
    for (const DesignKnowledgeHit& hit : page) {
        // A lookup by id ranks nothing, so each chunk carries the fixed score 1.
        EXPECT_EQ(hit.score, 1.0);
        EXPECT_EQ(hit.url, QStringLiteral("https://gsap.com/docs/v3/Plugins/Flip"));
    }
    EXPECT_EQ(page[2].title, QStringLiteral("Flip › Options"));
    EXPECT_EQ(index.get(QStringLiteral("gsap:docs/v3/Plugins/Flip.md#2")), std::vector<DesignKnowledgeHit> {page[2]});
    // Chunk numbers start at 0, so #3 is one past the last of three.
    EXPECT_TRUE(index.get(QStringLiteral("gsap:docs/v3/Plugins/Flip.md#3")).empty());
    // An id needs the .md even though the public address drops it.
    EXPECT_TRUE(index.get(QStringLiteral("gsap:docs/v3/Plugins/Flip")).empty());
}

TEST_F(KnowledgeIndex, SearchScoresAreTheBm25ScoreOverItselfPlusOne)
{
    index.rebuild(sources());
    const auto hits = index.search(QStringLiteral("flip layout"), std::nullopt, std::nullopt, 6);
    const auto raw = index.searchIndex().search(QStringLiteral("flip layout"), std::nullopt, std::nullopt, 6);
    ASSERT_EQ(hits.size(), raw.size());
    ASSERT_FALSE(hits.empty());
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].id, raw[i].document.id);
        // Dividing s by s + 1 squeezes a positive score into the range between 0 and 1 and keeps
        // the order: 1 becomes 0.5 and 3 becomes 0.75.
        EXPECT_DOUBLE_EQ(hits[i].score, raw[i].score / (raw[i].score + 1));
        EXPECT_GT(hits[i].score, 0.0);
        EXPECT_LT(hits[i].score, 1.0);
        EXPECT_EQ(hits[i].url, QStringLiteral("https://gsap.com/docs/v3/Plugins/Flip"));
    }
    // Usage is the only section that contains both flip and layout, so chunk 1 leads.
    EXPECT_EQ(hits[0].id, QStringLiteral("gsap:docs/v3/Plugins/Flip.md#1"));
    const auto guides = index.search(QStringLiteral("animate"), QStringLiteral("guide"), std::nullopt, 6);
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0].id, QStringLiteral("motion:docs/animate.md#0"));
    EXPECT_EQ(guides[0].kind, QStringLiteral("doc"));
}

} // namespace
