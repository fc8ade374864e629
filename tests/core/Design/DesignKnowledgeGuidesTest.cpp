// The curated guides that ship in the design resources.
#include "core/Design/DesignKnowledgeChunker.h"
#include "core/Design/DesignKnowledgeIndex.h"
#include "core/Design/DesignTemplates.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

using namespace mirovanti;

namespace {

// The folder in the source tree: the copy beside a built executable may still hold pages removed since.
const QString guideFolder = QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/../resources/Mirovanti_MirovantiCore.resources/DesignKnowledge");

// Chunks every guide as the index would and gathers the kinds over all pages, so the check of the
// set can only come after the loop.
TEST(DesignKnowledgeGuides, EveryKindTheToolsPromiseIsThereAndEveryPageChunks)
{
    const QString& guides = guideFolder;
    // The paths are relative to the folder, which is why it is put in front again for opening.
    const QStringList pages = DesignKnowledgeIndex::markdownFiles(guides);
    std::set<QString> kinds;
    bool georgian = false;
    for (const QString& path : pages) {
        QFile file(guides + u'/' + path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        // The path is passed as the fallback title, so a chunk titled with its path reveals a
        // guide that names no title.
        const auto chunks = DesignKnowledgeChunker::chunk(text, {QStringLiteral("guide"), std::nullopt, path});
        ASSERT_FALSE(chunks.empty()) << path.toStdString();
        for (const DesignKnowledgeChunk& chunk : chunks) {
            EXPECT_EQ(chunk.library, QStringLiteral("guide")) << path.toStdString();
            EXPECT_NE(chunk.title, path) << "a guide names its title: " << path.toStdString();
            kinds.insert(chunk.kind);
            // The range covers the Georgian letters; one match in any guide is enough.
            georgian = georgian || chunk.body.contains(QRegularExpression(QStringLiteral("[\u10D0-\u10FF]")));
        }
    }
    // Compares the whole set, so a kind that is missing fails and so does one that is misspelt or
    // new. A page that states no kind would add "guide" and fail as well.
    EXPECT_EQ(kinds, (std::set<QString> {"recipe", "pattern", "mapping", "principle", "license"}));
    EXPECT_TRUE(georgian);
    for (const char* pattern : {"e-commerce", "saas", "portfolio", "info-site", "app-ui", "dashboard"})
        EXPECT_TRUE(pages.contains(QStringLiteral("patterns/%1.md").arg(QLatin1String(pattern)))) << pattern;
}

TEST(DesignKnowledgeGuides, RecipesGiveBothMotionAndGsapCode)
{
    const QString folder = guideFolder;
    for (const QString& path : DesignKnowledgeIndex::markdownFiles(folder)) {
        // Only recipes have to show both libraries; the other folders are passed over.
        if (!path.startsWith(QLatin1String("recipes/")))
            continue;
        QFile file(folder + u'/' + path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(QLatin1String("from \"motion/react\""))) << path.toStdString();
        // The closing quote is left out on purpose, so an import from a path below gsap, such as a
        // plugin, counts too.
        EXPECT_TRUE(text.contains(QLatin1String("from \"gsap"))) << path.toStdString();
    }
}

class GuideSearch : public ::testing::Test {
protected:
    // Every test indexes the guides anew from the source tree, with no other library that could
    // supply a hit.
    void SetUp() override { index.rebuild({{guideFolder, QStringLiteral("guide"), std::nullopt, false}}); }
    DesignKnowledgeIndex index {QString()};
};

TEST_F(GuideSearch, GeorgianWordsFindTheGeorgianGuide)
{
    // Each query is paired with the start of the expected id: library, page path and "#". What
    // follows the "#" is left open, so any section of the page will do.
    const std::pair<const char*, const char*> cases[] = {
        {"ანიმაციის დრო", "guide:principles/motion-principles-ka.md#"},
        {"მოძრაობა", "guide:principles/motion-principles-ka.md#"},
        {"სექციის დამაგრება გადახვევისას", "guide:recipes/pin-section-on-scroll-ka.md#"},
    };
    for (const auto& [query, page] : cases) {
        const auto hits = index.search(QString::fromUtf8(query), std::nullopt, std::nullopt, 3);
        // Guards the access to the first hit, the only one whose rank matters here.
        ASSERT_FALSE(hits.empty()) << query;
        EXPECT_TRUE(hits[0].id.startsWith(QString::fromUtf8(page))) << query << " found " << hits[0].id.toStdString();
        EXPECT_EQ(hits[0].library, QStringLiteral("guide"));
    }
}

TEST_F(GuideSearch, EveryTemplatePatternIsAGuidePage)
{
    const QString templates = QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/../resources/Mirovanti_MirovantiCore.resources/DesignTemplates");
    // The directory is a setting shared by the whole process. It is put back before the first
    // ASSERT, because a failed ASSERT returns at once and would leave the changed folder to later
    // tests.
    const std::optional<QString> kept = DesignTemplates::directory();
    DesignTemplates::directory() = templates;
    const std::vector<DesignTemplate> all = DesignTemplates::all();
    DesignTemplates::directory() = kept;
    ASSERT_FALSE(all.empty());
    for (const DesignTemplate& page : all) {
        // A template names its pattern by the key that get looks up, so renaming a guide page
        // without its templates fails here.
        const auto entries = index.get(page.pattern);
        ASSERT_FALSE(entries.empty()) << page.id.toStdString() << ": " << page.pattern.toStdString();
        EXPECT_EQ(entries[0].kind, QStringLiteral("pattern")) << page.pattern.toStdString();
        // Only the start is compared, as a chunk's title may go on with the headings below the
        // page title.
        EXPECT_TRUE(entries[0].title.startsWith(page.patternTitle)) << page.pattern.toStdString();
    }
}

TEST_F(GuideSearch, EachKindFilterFindsAGuide)
{
    const std::pair<const char*, const char*> cases[] = {
        {"recipe", "scroll animation"}, {"pattern", "landing page layout"}, {"mapping", "gsap to motion"},
        {"principle", "easing duration"}, {"license", "license"}};
    // Each query suits its kind, so an empty result points to the filter or to a kind without
    // guides. All hits are checked, because one of another kind would mean that the filter leaks.
    for (const auto& [kind, query] : cases) {
        const auto hits = index.search(QString::fromUtf8(query), QStringLiteral("guide"), QString::fromUtf8(kind), 6);
        ASSERT_FALSE(hits.empty()) << kind;
        for (const DesignKnowledgeHit& hit : hits)
            EXPECT_EQ(hit.kind, QString::fromUtf8(kind));
    }
}

} // namespace
