// Listing, fingerprinting and addressing the pages of the knowledge base.
#include "core/Design/DesignKnowledgeIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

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
    for (const char* path : {"b.md", "A.md", "docs/v3/Flip.md", "docs/animate.md", "upper.MD", "notes.txt",
                             ".hidden.md", ".hidden/inside.md", "docs/.drafts/x.md", "é.md"})
        putKnowledgePage(folder.path(), QString::fromUtf8(path));
    EXPECT_EQ(DesignKnowledgeIndex::markdownFiles(folder.path() + QStringLiteral("/./")),
              (QStringList {"A.md", "b.md", "docs/animate.md", "docs/v3/Flip.md", QString::fromUtf8("é.md")}));
    EXPECT_EQ(DesignKnowledgeIndex::markdownFiles(folder.path() + QStringLiteral("/missing")), QStringList());
}

TEST(DesignKnowledgeIndex, FingerprintsAreFnv1aWithTheByteCount)
{
    EXPECT_EQ(DesignKnowledgeIndex::hash(QString()), QStringLiteral("cbf29ce484222325:0"));
    EXPECT_EQ(DesignKnowledgeIndex::hash(QStringLiteral("abc")), QStringLiteral("e71fa2190541574b:3"));
    EXPECT_EQ(DesignKnowledgeIndex::hash(QStringLiteral("é")).section(u':', 1), QStringLiteral("2"));
    EXPECT_NE(DesignKnowledgeIndex::hash(QStringLiteral("abd")), DesignKnowledgeIndex::hash(QStringLiteral("abc")));
}

TEST(DesignKnowledgeIndex, PageAddressesFollowTheSource)
{
    const DesignKnowledgeIndex::Source motion {"/c/motion", "motion", QStringLiteral("https://motion.dev/"), true};
    EXPECT_EQ(DesignKnowledgeIndex::url(QStringLiteral("docs/animate.md"), motion),
              QStringLiteral("https://motion.dev/docs/animate"));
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

} // namespace
