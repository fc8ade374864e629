// A project's browser in the built program, reached as a person reaches it: Show Browser
// (Ctrl+Shift+B) opens the project's page, a new tab (Ctrl+T) takes a typed address after
// Open Location (Ctrl+L), and a click on the first chip goes back to it. Pictured wide and
// narrow, in the light appearance and, after a restart that brings the browser back, the dark one.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/app/Web/PageServer.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class BrowserEndToEnd : public test::EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        pages.pages.insert(QStringLiteral("/home"),
                           "<title>Shop home</title><body style='font: 16px sans-serif; margin: 40px; color: #222'>"
                           "<h1>Shop home</h1><p>The storefront as the project serves it.</p>"
                           "<div style='height: 140px; background: #d8e6f8; border-radius: 12px'></div></body>");
        pages.pages.insert(QStringLiteral("/docs"),
                           "<title>Release notes</title><body style='font: 16px sans-serif; margin: 40px'>"
                           "<h1>Release notes</h1><p>Version 2.4 adds project browsers.</p></body>");
        ASSERT_TRUE(pages.listen());
    }

    // The project "shop", selected, whose browser starts at the page server's home page.
    void seedShop()
    {
        Project project;
        project.name = QStringLiteral("shop");
        project.path = home.filePath(QStringLiteral("Developer/shop"));
        project.browserAddress = pages.address(QStringLiteral("/home"));
        QDir().mkpath(project.path);
        QDir().mkpath(home.filePath(QStringLiteral(".local/share/Mirovanti")));
        ProjectStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        store.setProjects({ project });
        store.setSelectedProjectID(project.id);
        store.save();
    }

    ::testing::AssertionResult shows(const QString& key, const QString& value)
    {
        if (test::waitUntil([&] { return note(key) == value; }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << key.toStdString() << " is \"" << note(key).toStdString()
                                             << "\", not \"" << value.toStdString() << "\"; notes:\n"
                                             << contextLog().toStdString();
    }

    // Whether a picture shows the window drawn whole at its size and the page drawn at the pane's zoom:
    // the page's pale blue block has the same white margin on either side.
    static bool settled(const QImage& picture)
    {
        if (picture.isNull() || picture.pixel(picture.width() - 4, picture.height() - 4) == qRgb(0, 0, 0))
            return false;
        const auto blue = [&](int x, int y) {
            const QRgb pixel = picture.pixel(x, y);
            return qAbs(qRed(pixel) - 0xd8) < 8 && qAbs(qGreen(pixel) - 0xe6) < 8 && qAbs(qBlue(pixel) - 0xf8) < 8;
        };
        const auto white = [&](int x, int y) { return picture.pixel(x, y) == qRgb(255, 255, 255); };
        for (int y = 0; y < picture.height(); y += 2) {
            int start = 0;
            while (start < picture.width() && !blue(start, y))
                ++start;
            int end = start;
            while (end < picture.width() && blue(end, y))
                ++end;
            if (end - start < 100)
                continue;
            // The page's white from its first to its last pixel on that row.
            int left = 0;
            while (left < start && !white(left, y))
                ++left;
            int right = picture.width() - 1;
            while (right >= end && !white(right, y))
                --right;
            return start - left > 4 && qAbs((start - left) - (right + 1 - end)) <= 4;
        }
        return false;
    }

    // The window at a size, pictured once it shows the page drawn at that size.
    void picture(const QString& name, int width, int height)
    {
        tool({ QStringLiteral("windowsize"), window, QString::number(width), QString::number(height) });
        const QString path = QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png");
        ASSERT_TRUE(test::waitUntil(
            [&] {
                QFile::remove(path);
                saveWindowPicture(name);
                const QImage picture(path);
                return picture.size() == QSize(width, height) && settled(picture);
            },
            30000))
            << "the window did not settle at " << width << "x" << height;
    }

    test::PageServer pages;
};

} // namespace

TEST_F(BrowserEndToEnd, ShowBrowserOpensTheProjectsPageAndATypedAddressOpensInANewTab)
{
    seedShop();
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("project"), QStringLiteral("shop")));
    focusWindow();
    keys(QStringLiteral("ctrl+shift+b"));
    const QString homePage = QStringLiteral("Shop home | ") + pages.address(QStringLiteral("/home"));
    ASSERT_TRUE(shows(QStringLiteral("browserPage"), homePage));
    ASSERT_TRUE(shows(QStringLiteral("browserTabs"), QStringLiteral("[Shop home]")));
    // The first web page shown made the window anew: the keyboard goes to the new one.
    focusWindow();

    // A new tab is selected at once; Open Location puts the keyboard in its address.
    keys(QStringLiteral("ctrl+t"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("browserTabs")).startsWith(QStringLiteral("Shop home [")); }, 30000))
        << contextLog().toStdString();
    keys(QStringLiteral("ctrl+l"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("browserPage")).endsWith(QStringLiteral(" | editing")); }, 30000))
        << contextLog().toStdString();
    type(pages.typed(QStringLiteral("/docs")));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(
        shows(QStringLiteral("browserPage"), QStringLiteral("Release notes | ") + pages.address(QStringLiteral("/docs"))));
    ASSERT_TRUE(shows(QStringLiteral("browserTabs"), QStringLiteral("Shop home [Release notes]")));
    EXPECT_TRUE(test::waitUntil(
        [&] { return storedProjects().contains(pages.address(QStringLiteral("/docs")).toUtf8()); }, 20000))
        << "the store keeps the tab's new address";

    // Back to the first tab by its chip.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.browserTab.Shop home"), [&] {
        return note(QStringLiteral("browserTabs")) == QLatin1String("[Shop home] Release notes");
    })) << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("browserPage"), homePage));
    ASSERT_NO_FATAL_FAILURE(picture(QStringLiteral("end-to-end-project-browser-wide-light"), 1500, 940));
    ASSERT_NO_FATAL_FAILURE(picture(QStringLiteral("end-to-end-project-browser-narrow-light"), 880, 640));

    // After a restart the project opens in its browser again, with both tabs.
    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(20000));
    program.reset();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("browserPage"), homePage));
    // The tab not shown has no page yet: its chip names its host.
    ASSERT_TRUE(shows(QStringLiteral("browserTabs"), QStringLiteral("[Shop home] 127.0.0.1")));
    // The first web page shown made the window anew: the keyboard goes to the new one.
    focusWindow();
    ASSERT_NO_FATAL_FAILURE(picture(QStringLiteral("end-to-end-project-browser-wide-dark"), 1500, 940));
    ASSERT_NO_FATAL_FAILURE(picture(QStringLiteral("end-to-end-project-browser-narrow-dark"), 880, 640));
}
