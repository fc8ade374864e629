/*
 * Checks the quick open sheet against a real index of files in a temporary folder. A test writes
 * empty files, scans them into the fixture's FileIndex and drives the sheet by keys and clicks,
 * while the callbacks record opened paths and dismissals. The sheet works on that same index, so a
 * later scan changes the rows of a sheet that is already open. Scans finish in the background, so
 * a test must wait for one before relying on its results.
 */
#include "app/Views/Sheets/QuickOpenSheet.h"
#include "app/Editor/FileIndex.h"
#include "core/Host/LocalHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class QuickOpenSheetTest : public ::testing::Test {
protected:
    void writeQuickOpenFiles(int count, const QString& prefix = QStringLiteral("file"))
    {
        for (int i = 0; i < count; ++i) {
            // The number is padded to three digits, as in src/file007.cpp, so that order by name
            // is also order by number.
            const QString path = root.filePath(QStringLiteral("src/%1%2.cpp").arg(prefix).arg(i, 3, 10, QChar(u'0')));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // The assertion ends only this helper when the wait runs out; the calling test goes on.
    void scanAndWait()
    {
        index.scan(root.path(), {}, LocalHost::sharedHost());
        ASSERT_TRUE(test::waitUntil([&] { return !index.isScanning(); }));
    }

    QTemporaryDir root;
    FileIndex index;
    std::vector<QString> opened;
    int dismissed = 0;
    // The callbacks write to the fixture, so the sheet must not outlive it. As a local of the test
    // body it doesn't.
    std::unique_ptr<QuickOpenSheet> makeSheet()
    {
        return std::make_unique<QuickOpenSheet>(
            index, QColor(0, 122, 255), [this](const QString& path) { opened.push_back(path); },
            [this] { ++dismissed; });
    }
};

} // namespace

TEST_F(QuickOpenSheetTest, ShowsTheFirstFortyFilesAndOpensTheHighlightedOne)
{
    writeQuickOpenFiles(45);
    scanAndWait();
    auto sheet = makeSheet();
    sheet->show();
    EXPECT_EQ(sheet->results().size(), 40u);
    EXPECT_EQ(sheet->highlighted(), 0);
    QTest::keyClick(sheet->field(), Qt::Key_Up);
    // This highlight stops at both ends instead of wrapping: Up stays on 0, and fifty Downs from
    // row 2 end on 39, the last of forty rows.
    EXPECT_EQ(sheet->highlighted(), 0);
    QTest::keyClick(sheet->field(), Qt::Key_Down);
    QTest::keyClick(sheet->field(), Qt::Key_Down);
    EXPECT_EQ(sheet->highlighted(), 2);
    for (int i = 0; i < 50; ++i)
        QTest::keyClick(sheet->field(), Qt::Key_Down);
    EXPECT_EQ(sheet->highlighted(), 39);
    // Typing starts the highlight over.
    QTest::keyClicks(sheet->field(), QStringLiteral("file044"));
    EXPECT_EQ(sheet->highlighted(), 0);
    // Calling front() on an empty list is undefined, so the test has to stop here if nothing
    // matched.
    ASSERT_FALSE(sheet->results().empty());
    EXPECT_EQ(sheet->results().front().name, QStringLiteral("file044.cpp"));
    test::saveWidgetPictures(*sheet, QStringLiteral("quick-open"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], root.filePath(QStringLiteral("src/file044.cpp")));
    // Return both opens the file and dismisses the sheet, once each.
    EXPECT_EQ(dismissed, 1);
}

TEST_F(QuickOpenSheetTest, ReturnWithoutResultsDoesNothingAndTheEmptyStateSaysWhy)
{
    auto sheet = makeSheet();
    sheet->show();
    EXPECT_EQ(sheet->emptyTexts(), QStringList { QStringLiteral("No matching files") });
    index.scan(root.path(), {}, LocalHost::sharedHost());
    // Must directly follow the scan call: once events run, the scan may finish and the text
    // change.
    EXPECT_EQ(sheet->emptyTexts(), QStringList { QStringLiteral("Indexing project…") });
    ASSERT_TRUE(test::waitUntil([&] { return !index.isScanning(); }));
    QTest::keyClicks(sheet->field(), QStringLiteral("zzz"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(dismissed, 0);
}

TEST_F(QuickOpenSheetTest, FilesArrivingKeepTheHighlightAndAClickOpensItsRow)
{
    writeQuickOpenFiles(5);
    scanAndWait();
    auto sheet = makeSheet();
    // Gives the list its real room, so that the row clicked below is inside it.
    sheet->resize(QuickOpenSheet::sheetSize);
    sheet->show();
    QTest::keyClick(sheet->field(), Qt::Key_Down);
    writeQuickOpenFiles(3, QStringLiteral("more"));
    scanAndWait();
    EXPECT_EQ(sheet->results().size(), 8u);
    // The highlight stays on its row number while the list grows from 5 to 8 files; only typing
    // resets it.
    EXPECT_EQ(sheet->highlighted(), 1);
    // Rows count from zero, so this is the fourth one. Its path is copied before the click for the
    // comparison.
    const QString third = sheet->results()[3].path;
    QApplication::processEvents();
    QTest::mouseClick(sheet->list(), Qt::LeftButton, {}, sheet->list()->rowRect(3).center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], third);
}
