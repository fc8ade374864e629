// A project on a server whose host is not connected, opened in the built
// program: its session pane shows the full-size notice in place of the
// conversation, and the notice's Retry connects the host, whose failure the
// notice then tells.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include "app/Host/HostRecordFile.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class RemoteSessionsEndToEnd : public test::EndToEndFixture {
protected:
    // The server "Lab" (its ssh port refuses at once) and a project of it, selected.
    void seedServerProject()
    {
        const QString support = home.filePath(QStringLiteral(".local/share/Mirovanti"));
        QDir().mkpath(support);
        HostRecord lab {QStringLiteral("lab"), QStringLiteral("Lab"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("dev")};
        lab.sshPort = 1;
        ASSERT_FALSE(HostRecordFile::save(support + QStringLiteral("/hosts.json"), {lab}));
        Project billing;
        billing.id = QUuid::createUuid();
        billing.name = QStringLiteral("billing");
        billing.path = QStringLiteral("/srv/billing");
        billing.hostID = QStringLiteral("lab");
        ProjectStore store(support + QStringLiteral("/projects.json"));
        store.setProjects({billing});
        store.setSelectedProjectID(billing.id);
        store.save();
    }
};

} // namespace

TEST_F(RemoteSessionsEndToEnd, AServerProjectShowsTheNoticeAndItsRetryTriesTheHost)
{
    ASSERT_NO_FATAL_FAILURE(seedServerProject());
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("billing"); }, 60000))
        << contextLog().toStdString();

    const QString offline = QStringLiteral("Couldn’t load sessions from Lab | Host offline. Retry to reconnect.");
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("remoteNotice")) == offline; }, 60000))
        << contextLog().toStdString();

    focusWindow();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("remoteNoticeRetry"),
                                [&] { return note(QStringLiteral("remoteNotice")) != offline; }))
        << contextLog().toStdString();
    // The host is tried: the notice tells why it could not be reached.
    QString shown;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            shown = note(QStringLiteral("remoteNotice"));
            // With Retry offered again.
            return shown != offline && shown.startsWith(QStringLiteral("Couldn’t load sessions from Lab | "))
                && note(QStringLiteral("remoteNoticeRetry")).contains(u',');
        },
        60000))
        << contextLog().toStdString();
    EXPECT_GT(shown.size(), QStringLiteral("Couldn’t load sessions from Lab | ").size()) << "a reason is given";
    saveWindowPicture(QStringLiteral("remote-notice-failed"));
}
