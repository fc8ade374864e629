// A pinned web app in the built program: its home has one app pinned to the
// rail, whose page a loopback server serves. Clicking the app's rail button
// shows its name, its reload button and its loaded page. Pictured light and,
// after a restart, dark.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/app/Web/PageServer.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const QString teamMailID = QStringLiteral("0C6F2B3A-7E41-4D8B-A5C2-93F1E0D4B7A6");

class PinnedAppEndToEnd : public test::EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        pages.pages.insert(QStringLiteral("/mail"),
            "<title>(2) Team Mail</title><body style='font: 15px sans-serif; margin: 0; color: #222'>"
            "<div style='background: #1f6feb; color: white; padding: 14px 24px; font-size: 18px'>Team Mail</div>"
            "<div style='padding: 18px 24px'><h2 style='margin-top: 0'>Inbox</h2>"
            "<p><b>Design review</b> &mdash; Notes from Tuesday's review are in the shared folder.</p>"
            "<p><b>Release 4.2</b> &mdash; The build passed; tagging this afternoon.</p>"
            "<p style='color: #777'>Lunch on Friday &mdash; Who is in?</p></div></body>");
        ASSERT_TRUE(pages.listen());
    }

    ::testing::AssertionResult shows(const QString& key, const QString& value)
    {
        if (test::waitUntil([&] { return note(key) == value; }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << key.toStdString() << " is \"" << note(key).toStdString()
                                             << "\"; notes:\n" << contextLog().toStdString();
    }

    void openTheApp(const QString& appearance)
    {
        const QString railButton = QStringLiteral("control.rail.app:") + teamMailID;
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.hideSidebar"),
            [&] { return note(railButton).contains(u','); }))
            << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(railButton, [&] { return note(QStringLiteral("section")) == QStringLiteral("app:") + teamMailID; }))
            << contextLog().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("pinnedApp"), QStringLiteral("Team Mail | (2) Team Mail")));
        // The first web page shown made the window anew: the picture's resize goes to the new one.
        focusWindow();
        EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("control.pinnedReload")).contains(u','); }, 20000))
            << contextLog().toStdString();
        EXPECT_EQ(pages.requestsFor(QStringLiteral("/mail")), 1) << "the page loaded at launch is the one shown";
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-pinned-app-") + appearance, QSize(1300, 820)));
    }

    test::PageServer pages;
};

} // namespace

TEST_F(PinnedAppEndToEnd, TheRailButtonShowsTheAppsLoadedPage)
{
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(seedPinnedApp(teamMailID, QStringLiteral("Team Mail"), pages.address(QStringLiteral("/mail"))));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openTheApp(QStringLiteral("light")));

    program->sendSignal(SIGKILL);
    ASSERT_TRUE(program->waitForFinished(20000));
    program.reset();
    pages.seen.clear();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    ASSERT_NO_FATAL_FAILURE(setDefault("appSection", "work"));
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openTheApp(QStringLiteral("dark")));
}
