// The curated guides that ship in the design resources.
#include "core/Design/DesignKnowledgeChunker.h"
#include "core/Design/DesignKnowledgeIndex.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

using namespace mirovanti;

namespace {

// The folder in the source tree: the copy beside a built executable may still hold pages removed since.
const QString guideFolder = QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/../resources/Mirovanti_MirovantiCore.resources/DesignKnowledge");

TEST(DesignKnowledgeGuides, EveryKindTheToolsPromiseIsThereAndEveryPageChunks)
{
    const QString& guides = guideFolder;
    const QStringList pages = DesignKnowledgeIndex::markdownFiles(guides);
    std::set<QString> kinds;
    bool georgian = false;
    for (const QString& path : pages) {
        QFile file(guides + u'/' + path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        const auto chunks = DesignKnowledgeChunker::chunk(text, {QStringLiteral("guide"), std::nullopt, path});
        ASSERT_FALSE(chunks.empty()) << path.toStdString();
        for (const DesignKnowledgeChunk& chunk : chunks) {
            EXPECT_EQ(chunk.library, QStringLiteral("guide")) << path.toStdString();
            EXPECT_NE(chunk.title, path) << "a guide names its title: " << path.toStdString();
            kinds.insert(chunk.kind);
            georgian = georgian || chunk.body.contains(QRegularExpression(QStringLiteral("[\u10D0-\u10FF]")));
        }
    }
    EXPECT_EQ(kinds, (std::set<QString> {"recipe", "pattern", "mapping", "principle", "license"}));
    EXPECT_TRUE(georgian);
    for (const char* pattern : {"e-commerce", "saas", "portfolio", "info-site", "app-ui", "dashboard"})
        EXPECT_TRUE(pages.contains(QStringLiteral("patterns/%1.md").arg(QLatin1String(pattern)))) << pattern;
}

TEST(DesignKnowledgeGuides, RecipesGiveBothMotionAndGsapCode)
{
    const QString folder = guideFolder;
    for (const QString& path : DesignKnowledgeIndex::markdownFiles(folder)) {
        if (!path.startsWith(QLatin1String("recipes/")))
            continue;
        QFile file(folder + u'/' + path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(QLatin1String("from \"motion/react\""))) << path.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("from \"gsap"))) << path.toStdString();
    }
}

} // namespace
