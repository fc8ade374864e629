// Site icons of pinned web apps, looked up once per site against a loopback
// server and kept as PNG files.

#include "app/Web/AppIcons.h"

#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A square image whose width serves as its mark: the tests give each address another size and see
// from the width which one was taken.
QByteArray png(int width, QColor colour)
{
    QImage image(width, width, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

struct AppIconsTest : ::testing::Test {
    QTemporaryDir folder;
    PageServer server;

    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // Every site and the icon service answer from the loopback server.
    std::unique_ptr<AppIcons> icons()
    {
        const QString authority = server.typed(QString());
        AppIconEndpoints endpoints;
        endpoints.scheme = QStringLiteral("http");
        // Whatever the site, its requests land on the same server, so pages are told apart by path
        // alone and a page set for one test site answers for all.
        endpoints.siteHost = [authority](const QString&) { return authority; };
        endpoints.serviceHost = authority;
        // Each call gives a new object on the same folder, so a later one finds the files an
        // earlier one wrote.
        return std::make_unique<AppIcons>(folder.filePath(QStringLiteral("icons")), endpoints);
    }

    // The icon once it is published; none when every address failed.
    std::optional<QImage> lookUp(AppIcons& icons, const QString& address, int requests)
    {
        // The first call has no icon to give and starts the lookup.
        EXPECT_FALSE(icons.icon(address));
        EXPECT_TRUE(waitUntil([&] { return icons.fetching() == 0; }, 20000));
        // `seen` grows over the whole test, so a second lookup has to clear it first for
        // `requests` to fit.
        EXPECT_EQ(server.seen.size(), requests);
        return icons.icon(address);
    }
};

} // namespace

TEST_F(AppIconsTest, TheSiteKeyDropsOnlyALeadingWww)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.a.test/x", "a.test"},
        {"http://a.test", "a.test"},
        {"https://foowww.example.com/", "foowww.example.com"},
        {"https://www.www.b.test", "www.b.test"},
        {"mail", "mail"},
        {"notes/today", "notes/today"},
    };
    for (const auto& [address, key] : cases)
        EXPECT_EQ(AppIcons::siteKey(QString::fromUtf8(address)), QString::fromUtf8(key)) << address;
}

TEST_F(AppIconsTest, ACacheFileStaysInsideTheFolder)
{
    auto appIcons = icons();
    const QString root = folder.filePath(QStringLiteral("icons/"));
    // A slash becomes an underscore, which turns "../up" into the plain file name ".._up.png".
    EXPECT_EQ(appIcons->cacheFile(QStringLiteral("notes/today")), root + QStringLiteral("notes_today.png"));
    EXPECT_EQ(appIcons->cacheFile(QStringLiteral("../up")), root + QStringLiteral(".._up.png"));
    EXPECT_FALSE(appIcons->cacheFile(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    EXPECT_FALSE(appIcons->cacheFile(QString(256, QLatin1Char('a'))));
    // 251 characters and ".png" make 255, the usual limit for a file name.
    EXPECT_TRUE(appIcons->cacheFile(QString(251, QLatin1Char('a'))));
}

TEST_F(AppIconsTest, AMissingTouchIconFallsToThePrecomposedOne)
{
    server.pages.insert(QStringLiteral("/apple-touch-icon-precomposed.png"), png(120, Qt::red));
    server.pages.insert(QStringLiteral("/favicon.ico"), png(32, Qt::blue));
    auto appIcons = icons();
    // Two requests: the touch icon is missing and the precomposed one answers, so the favicon is
    // not asked for although it exists.
    const std::optional<QImage> icon = lookUp(*appIcons, QStringLiteral("https://www.a.test/x"), 2);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 120);
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("icons/a.test.png"))));
    // The same site by another address: one key, no request.
    EXPECT_EQ(appIcons->icon(QStringLiteral("http://a.test"))->width(), 120);
    EXPECT_EQ(server.seen.size(), 2);
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("icons"))).entryList(QDir::Files), QStringList {"a.test.png"});
}

TEST_F(AppIconsTest, ASixteenPixelFaviconIsTakenAndFifteenFallsToTheService)
{
    server.pages.insert(QStringLiteral("/favicon.ico"), png(16, Qt::blue));
    auto appIcons = icons();
    // Both touch icons fail before the favicon is taken, hence three requests.
    std::optional<QImage> icon = lookUp(*appIcons, QStringLiteral("https://sixteen.test"), 3);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 16);

    server.seen.clear();
    server.pages.insert(QStringLiteral("/favicon.ico"), png(15, Qt::blue));
    server.pages.insert(QStringLiteral("/s2/favicons"), png(128, Qt::green));
    // A width of 15 is one below the smallest accepted, so a fourth request goes to the service.
    // Another host is used because the first already has its icon.
    icon = lookUp(*appIcons, QStringLiteral("https://fifteen.test"), 4);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 128);
    EXPECT_EQ(server.seen.last().target, "/s2/favicons?sz=128&domain=fifteen.test");
}

TEST_F(AppIconsTest, AFailedLookupIsNotRepeatedAndACachedFileAsksNothing)
{
    auto appIcons = icons();
    // Three addresses on the site and then the service, all without a picture.
    EXPECT_FALSE(lookUp(*appIcons, QStringLiteral("https://none.test"), 4));
    EXPECT_FALSE(appIcons->icon(QStringLiteral("https://none.test")));
    EXPECT_EQ(server.seen.size(), 4);

    server.seen.clear();
    // No lookup has stored an icon yet, so the folder may not be there.
    QDir().mkpath(folder.filePath(QStringLiteral("icons")));
    QFile cached(folder.filePath(QStringLiteral("icons/cached.test.png")));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write(png(64, Qt::yellow));
    cached.close();
    // A new object has no memory of earlier lookups, so the icon can come from the file alone.
    auto later = icons();
    // Even with the file in place the first call returns none. The next one has the image, without
    // a request or a wait in between.
    EXPECT_FALSE(later->icon(QStringLiteral("https://cached.test")));
    EXPECT_EQ(later->fetching(), 0);
    const std::optional<QImage> icon = later->icon(QStringLiteral("https://cached.test"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 64);
    EXPECT_TRUE(server.seen.isEmpty());
}
