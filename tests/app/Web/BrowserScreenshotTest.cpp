// Pictures of agents' tabs: scaled copies for answers, pages in no window shot
// in the hidden window, one picture at a time, each in a file of its own.

#include "app/Web/BrowserScreenshot.h"

#include "app/Web/BrowserCommandSwitch.h"
#include "app/Web/WebController.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <utime.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Takes pictures of real pages through the "screenshot" command and reads back the files it names.
// Each page is one solid colour, so a single pixel tells which page a picture shows. open() gives
// a loaded page whose view is in no window, shoot() starts a picture and returns its future, and
// the tests wait on that future before they open the file under "path".
struct BrowserScreenshotTest : ::testing::Test {
    PageServer pages;
    QWebEngineProfile profile;
    std::vector<std::unique_ptr<WebController>> tabs;

    void SetUp() override
    {
        pages.pages.insert("/red", "<body style='margin:0;background:rgb(255,0,0)'>");
        pages.pages.insert("/blue", "<body style='margin:0;background:rgb(0,0,255)'>");
        ASSERT_TRUE(pages.listen());
    }

    // The controllers' pages use the profile, and Qt WebEngine wants pages gone before their
    // profile.
    void TearDown() override { tabs.clear(); }

    WebController* open(const QString& path)
    {
        // The vector holds pointers, so a controller returned earlier stays where it is when a
        // later open() makes the vector grow.
        tabs.push_back(std::make_unique<WebController>(QUuid::createUuid(), pages.address(path), &profile, false, true));
        WebController* page = tabs.back().get();
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading() && page->progress() == 1.0; }));
        return page;
    }

    static QFuture<Json> shoot(WebController* page, bool inlined)
    {
        return BrowserBridge::execute("screenshot", {{"inline", inlined}}, page, std::nullopt, nullptr, nullptr,
                                      QString());
    }

    static QImage decoded(const QByteArray& bytes) { return QImage::fromData(bytes, "PNG"); }
};

} // namespace

TEST_F(BrowserScreenshotTest, CopiesAreScaledDownToTheLongerEdgeAndNeverUp)
{
    struct Case {
        QSize source;
        QSize reduced;
    };
    // The longer edge is brought to 1400 and the other follows: 1800 * 1400 / 2880 = 875. 1200 by
    // 800 is already below the limit and stays. For 3000 by 1 the short edge would come to about
    // 0.47, so it is held at 1 rather than falling to an empty image.
    const Case cases[] = {
        {{2880, 1800}, {1400, 875}},
        {{1200, 800}, {1200, 800}},
        {{3000, 1}, {1400, 1}},
        {{1, 3000}, {1, 1400}},
    };
    for (const Case& row : cases) {
        QImage image(row.source, QImage::Format_ARGB32);
        image.fill(Qt::green);
        const std::optional<QByteArray> bytes = BrowserBridge::encodePNG(image, 1400);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(decoded(*bytes).size(), row.reduced) << row.source.width() << "x" << row.source.height();
        // Without a limit the copy keeps the size of its source.
        EXPECT_EQ(decoded(*BrowserBridge::encodePNG(image)).size(), row.source);
    }
    // A null image gives no bytes at all, not an empty PNG.
    EXPECT_FALSE(BrowserBridge::encodePNG(QImage()));
}

TEST_F(BrowserScreenshotTest, APageInNoWindowIsShotInTheHiddenWindowAndTakenOutAgain)
{
    WebController* page = open("/red");
    ASSERT_EQ(page->webView()->parentWidget(), nullptr);
    const QString folder = BrowserBridge::screenshotFolder();
    QDir().mkpath(folder);
    const QString old = folder + QStringLiteral("/screenshot-old.png");
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // 48 hours back. The next picture is expected to clear a file this old out of the folder,
    // which is checked further down.
    const time_t twoDaysAgo = time(nullptr) - 2 * 24 * 3600;
    const utimbuf times {twoDaysAgo, twoDaysAgo};
    ASSERT_EQ(utime(QFile::encodeName(old).constData(), &times), 0);

    QFuture<Json> future = shoot(page, true);
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000));
    const Json answer = future.result();
    ASSERT_TRUE(answer.contains("path")) << answer.dump();
    const QString path = QString::fromStdString(answer["path"].get<std::string>());
    EXPECT_TRUE(path.startsWith(folder + QLatin1Char('/')));
    EXPECT_EQ(page->webView()->parentWidget(), nullptr);
    EXPECT_FALSE(QFile::exists(old));
    // Qt keeps the rights of owner, user, group and others in one hex digit each. Comparing all
    // four digits means that read and write for the owner must be set and everything for group and
    // others must be clear.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0);

    const QImage full(path);
    // The file holds the full picture, while "png" holds the reduced copy: 1440 becomes 1400 and
    // 900 * 1400 / 1440 = 875.
    EXPECT_EQ(full.size(), QSize(1440, 900));
    EXPECT_EQ(QColor(full.pixel(720, 450)), QColor(255, 0, 0));
    const QByteArray reduced = QByteArray::fromBase64(QByteArray::fromStdString(answer["png"].get<std::string>()));
    // "bytes" counts the decoded PNG, not the longer Base64 text.
    EXPECT_EQ(answer["bytes"], reduced.size());
    EXPECT_EQ(decoded(reduced).size(), QSize(1400, 875));

    const Json plain = [&] {
        QFuture<Json> again = shoot(page, false);
        EXPECT_TRUE(waitUntil([&] { return again.isFinished(); }, 30000));
        return again.result();
    }();
    // Without "inline" the answer is the path alone, and a second picture of the same page gets a
    // new name instead of replacing the first.
    EXPECT_EQ(plain.size(), 1u);
    EXPECT_NE(plain["path"], answer["path"]);
}

TEST_F(BrowserScreenshotTest, TwoShotsAskedAtOnceRunInTurnEachInItsOwnFile)
{
    WebController* red = open("/red");
    WebController* blue = open("/blue");
    // Both are asked for with no wait in between. If the second disturbed the first, or both wrote
    // to one file, one of the two colours below would be wrong.
    QFuture<Json> first = shoot(red, false);
    QFuture<Json> second = shoot(blue, false);
    ASSERT_TRUE(waitUntil([&] { return first.isFinished() && second.isFinished(); }, 30000));
    const QImage redShot(QString::fromStdString(first.result()["path"].get<std::string>()));
    const QImage blueShot(QString::fromStdString(second.result()["path"].get<std::string>()));
    EXPECT_EQ(QColor(redShot.pixel(100, 100)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(blueShot.pixel(100, 100)), QColor(0, 0, 255));
}
