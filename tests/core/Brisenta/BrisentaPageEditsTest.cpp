/*
 * Checks how pages are added, deleted and renamed in a BrisentaPagesDoc. Each test builds its own
 * document in memory, passes it to the edits and reads the same object afterwards, so no file is
 * involved.
 */
#include "core/Brisenta/BrisentaPageEdits.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(BrisentaPageEdits, NewPagesAreNumberedAndTheirIdsDiffer)
{
    BrisentaPagesDoc pages;
    const QString first = BrisentaPageEdits::addPage(pages);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^p[0-9A-F]{7}$")).match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(pages.pages.at(0).name, "Page 1");
    const QString second = BrisentaPageEdits::addPage(pages);
    EXPECT_NE(first, second);
    // Numbering goes by how many pages there are, not by the highest number given so far: with
    // "Page 1" gone one page is left, so the next is 1 + 1 = "Page 2", beside the older one of
    // that name.
    BrisentaPageEdits::deletePage(pages, first);
    BrisentaPageEdits::addPage(pages);
    ASSERT_EQ(pages.pages.size(), 2u);
    EXPECT_EQ(pages.pages[1].name, "Page 2"); // names may repeat
}

TEST(BrisentaPageEdits, DeletingAPageReleasesItsArtboards)
{
    BrisentaPagesDoc pages;
    pages.pages = {{"p1", "One"}, {"p2", "Two"}};
    pages.assign = {{"A.tsx", "p1"}, {"B.tsx", "p2"}, {"C.tsx", "p1"}};
    pages.lastHint = {{"k", "v"}};
    BrisentaPageEdits::deletePage(pages, "p1");
    EXPECT_EQ(pages.pages, (std::vector<BrisentaPage> {{"p2", "Two"}}));
    EXPECT_EQ(pages.assign, (QMap<QString, QString> {{"B.tsx", "p2"}}));
    EXPECT_EQ(pages.lastHint.value("k"), "v");
}

TEST(BrisentaPageEdits, Rename)
{
    BrisentaPagesDoc pages;
    pages.pages = {{"p1", "One"}};
    const struct {
        const char* draft;
        bool renamed;
        const char* name;
    } cases[] = {
        {" X ", true, "X"},
        {"\tY\t", true, "Y"},
        {"   ", false, "Y"},
        {"", false, "Y"},
        {"Z\n", true, "Z\n"},
    };
    // The cases share one document and run in order, so a refused draft must leave the "Y" of the
    // case before it. Spaces and tabs are trimmed at the ends but a newline is not, which is why
    // "Z\n" keeps its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draft);
        EXPECT_EQ(BrisentaPageEdits::renamePage(pages, "p1", QString::fromUtf8(c.draft)), c.renamed);
        EXPECT_EQ(pages.pages[0].name, c.name);
    }
    EXPECT_FALSE(BrisentaPageEdits::renamePage(pages, "p9", "New"));
}
