// The design memory sheet: what is remembered, what a search finds, and
// forgetting a remembered decision.
#include "app/Views/Canvas/BrisentaMemoryPanel.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Runs the memory sheet against real files in a temporary design folder and checks what its list,
// status line and search show. A test writes its files with put(), then panel() builds and shows a
// sheet over that folder, so files must be in place before the sheet is made. Results are read
// back from the live widgets through shown(), rows() and forgetButton(). Typing and clicking go
// through QTest events, so list changes are read only after the event loop has run.
const QByteArray decisions = "# Design decisions\n\n## Colour\nEmerald is the brand colour.\n\n## Type\nInter for everything, "
                             "tight headings.\n";
// Four lines of text plus the empty one after the last newline, which is why the search hit below
// reads "1-5".
const QByteArray homeBoard = "// Home\nexport default function Home() {\n  return <main>Welcome to the shop</main>;\n}\n";

class MemoryPanelTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Initialised from folder, so it must stay declared after it.
    QString design = folder.path() + QStringLiteral("/.mirovanti/design");

    // ASSERT_TRUE needs a void function, and a failure leaves only this helper: the calling test
    // carries on without the file. The data reaches the disk when the QFile goes out of scope.
    void put(const QString& rel, const QByteArray& data) const
    {
        const QString path = design + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // Each call makes a fresh sheet over the same folder, which is how a test opens the memory
    // again. It returns a value, so it can use EXPECT but not ASSERT.
    std::unique_ptr<BrisentaMemoryPanel> panel()
    {
        auto made = std::make_unique<BrisentaMemoryPanel>(design);
        made->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        return made;
    }
    // The visible texts of the list, top to bottom.
    static QStringList shown(const BrisentaMemoryPanel& panel)
    {
        QStringList texts;
        for (const QLabel* label : panel.list()->findChildren<QLabel*>())
            if (label->isVisibleTo(panel.list()) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    // Leaves out labels placed directly in the list, so a message such as "No matches." isn't
    // counted as a row.
    static std::vector<QWidget*> rows(const BrisentaMemoryPanel& panel)
    {
        std::vector<QWidget*> found;
        for (QWidget* child : panel.list()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(panel.list()) && !qobject_cast<QLabel*>(child))
                found.push_back(child);
        return found;
    }
    // Finds the button even while it is hidden, as the hover check needs; null means the row has
    // none.
    static QAbstractButton* forgetButton(QWidget* row)
    {
        for (QAbstractButton* button : row->findChildren<QAbstractButton*>())
            if (button->toolTip() == QLatin1String("Forget this"))
                return button;
        return nullptr;
    }
    // Replaces the whole query: Backspace deletes the selection before the new text is typed. An
    // empty text just clears the field.
    static void type(BrisentaMemoryPanel& panel, const QString& text)
    {
        panel.searchField()->selectAll();
        QTest::keyClick(panel.searchField(), Qt::Key_Backspace);
        QTest::keyClicks(panel.searchField(), text);
        // New rows show on the next turn of the event loop.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(MemoryPanelTest, AFolderWithoutItsCanvasFolderGetsItsDatabaseAndCountsNothing)
{
    QDir().mkpath(design);
    auto sheet = panel();
    EXPECT_EQ(sheet->statusLine()->text(), QStringLiteral("0 files · 0 chunks"));
    EXPECT_TRUE(QFile::exists(design + QStringLiteral("/_design/.index/memory.db")));
    EXPECT_EQ(shown(*sheet), QStringList {QStringLiteral("Nothing remembered yet. Decisions land here when the agent writes them to MEMORY.md.")});
}

TEST_F(MemoryPanelTest, SearchesAsThePersonTypesAndShortOrBlankQueriesFindNothing)
{
    put(QStringLiteral("_design/MEMORY.md"), decisions);
    put(QStringLiteral("Home.tsx"), homeBoard);
    auto sheet = panel();
    // The decisions, newest first: the file's heading and its two sections.
    EXPECT_EQ(rows(*sheet).size(), 3u) << shown(*sheet).join(QLatin1Char('|')).toStdString();
    sheet->searchField()->setFocus();
    // "a" is too short and "   " is blank; "emerald" must find "Emerald" despite the case, and
    // "zebra" is in neither file.
    const struct {
        const char* query;
        bool found;
    } cases[] = {{"a", false}, {"   ", false}, {"shop", true}, {"emerald", true}, {"zebra", false}};
    for (const auto& c : cases) {
        type(*sheet, QString::fromUtf8(c.query));
        const QStringList texts = shown(*sheet);
        if (c.found)
            EXPECT_FALSE(texts.contains(QStringLiteral("No matches."))) << c.query;
        else
            EXPECT_EQ(texts, QStringList {QStringLiteral("No matches.")}) << c.query;
    }
    // The two words stand apart in "Welcome to the shop", so a hit doesn't need them side by side.
    type(*sheet, QStringLiteral("welcome shop"));
    const QStringList texts = shown(*sheet);
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("artboard"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Home.tsx · 1-5"))) << texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(MemoryPanelTest, OnlyDecisionsOfferToBeForgottenAndForgettingTheLastShowsTheEmptyMemory)
{
    // No top heading here, unlike in decisions, so the file gives exactly one row and forgetting
    // it empties the list.
    put(QStringLiteral("_design/MEMORY.md"), "## Colour\nEmerald is the brand colour.\n");
    put(QStringLiteral("Home.tsx"), homeBoard);
    auto sheet = panel();
    const QString before = sheet->statusLine()->text();
    std::vector<QWidget*> remembered = rows(*sheet);
    ASSERT_EQ(remembered.size(), 1u);
    QWidget* decision = remembered.front();
    QAbstractButton* forget = forgetButton(decision);
    ASSERT_NE(forget, nullptr);
    EXPECT_FALSE(forget->isVisible()) << "only under the pointer";
    QTest::mouseMove(decision, QPoint(20, 10));
    ASSERT_TRUE(test::waitUntil([&] { return forget->isVisible(); }));

    // Found artboards have nothing to forget, even under the pointer.
    sheet->searchField()->setFocus();
    type(*sheet, QStringLiteral("welcome"));
    std::vector<QWidget*> found = rows(*sheet);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(forgetButton(found.front()), nullptr);

    // A cleared field brings the remembered decisions back, whereas a query of spaces gives "No
    // matches."
    type(*sheet, QString());
    // Row and button are looked up again: search hits filled the list in between, so the earlier
    // pointers can't be relied on.
    remembered = rows(*sheet);
    ASSERT_EQ(remembered.size(), 1u);
    QTest::mouseMove(remembered.front(), QPoint(30, 12));
    forget = forgetButton(remembered.front());
    ASSERT_TRUE(test::waitUntil([&] { return forget->isVisible(); }));
    QTest::mouseClick(forget, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return shown(*sheet) == QStringList {QStringLiteral("Nothing remembered yet. Decisions land here when the agent writes them to MEMORY.md.")};
    }));
    // From a status like "2 files · 2 chunks", the part after the dot is "2 chunks" and its first
    // word gives 2. The sheet must then read "2 files · 1 chunks": one chunk fewer, the same file
    // count, and the plural kept.
    const int chunksBefore = before.section(QStringLiteral(" · "), 1).section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_EQ(sheet->statusLine()->text(), before.section(QStringLiteral(" · "), 0, 0) + QStringLiteral(" · ")
                                               + QString::number(chunksBefore - 1) + QStringLiteral(" chunks"));
    // Opened again, the forgotten decision stays away while its file is unchanged.
    auto again = panel();
    EXPECT_TRUE(rows(*again).empty());
}

TEST_F(MemoryPanelTest, PictureOfTheSheet)
{
    put(QStringLiteral("_design/MEMORY.md"), decisions);
    put(QStringLiteral("Home.tsx"), homeBoard);
    auto sheet = panel();
    test::saveWidgetPictures(*sheet, QStringLiteral("canvas-memory-sheet"));
}
