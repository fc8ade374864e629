// A project on a server whose host is not connected, opened in the built
// program: its session pane shows the full-size notice in place of the
// conversation, and the notice's Retry connects the host, whose failure the
// notice then tells. With the host reachable, its conversations are the
// project's, and a new session is made on the host.

#include "tests/app/EndToEnd/ServerProjectFixture.h"
#include "tests/support/FakeHostDaemon.h"

#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdRoute.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class RemoteSessionsEndToEnd : public test::ServerProjectFixture {
protected:
    const Project& billing = serverProject;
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

TEST_F(RemoteSessionsEndToEnd, NewSessionOnAServerProjectIsMadeOnTheHostAndSelected)
{
    ASSERT_NO_FATAL_FAILURE(reachTheDaemonThroughSsh());
    if (IsSkipped())
        return;
    test::FakeHostDaemon daemon;
    daemon.capabilities(QStringList {});
    daemon.greetEvents();
    ASSERT_NO_FATAL_FAILURE(seedServerProject(22, daemon.address().port()));
    // The host's one conversation, with words in it.
    const QUuid onHost = QUuid::createUuid();
    daemon.answer(HostdRoutes::sessions(billing.id),
                  {{200, QStringLiteral(R"([{"conversation":"%1","engine":"claude","title":"Invoices","items":2}])")
                             .arg(uuidText(onHost))
                             .toUtf8()}});
    daemon.answer(HostdRoutes::items(onHost, std::nullopt, 200),
                  {{200, R"({"items":[{"id":"u1","kind":"user","text":"Why do invoices round down?"},)"
                         R"({"id":"a1","kind":"assistant","text":"They round half to even."}]})"}});
    // A conversation is created in a project the host knows.
    daemon.answer(HostdRoutes::registerProject(billing.id, {billing.path, billing.name, QStringLiteral("project")}),
                  {{200, "{}"}});
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("billing"); }, 60000))
        << contextLog().toStdString();

    // The host is connected as a person connects it, and its conversation is shown.
    focusWindow();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("remoteNoticeRetry"), [&] {
        return note(QStringLiteral("session")) == uuidText(onHost).left(8);
    })) << contextLog().toStdString() << programErrors().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("remoteNotice")) == QLatin1String("none"); }, 60000))
        << contextLog().toStdString();

    const QString createTarget = HostdRoutes::sessions(billing.id).target();
    focusWindow();
    keys(QStringLiteral("ctrl+t"));
    QString shown;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            shown = note(QStringLiteral("session"));
            return !shown.isEmpty() && shown != uuidText(onHost).left(8);
        },
        60000))
        << "Ctrl+T selected no new conversation; notes:\n" << contextLog().toStdString();
    saveWindowPicture(QStringLiteral("e2e-remote-new-session"));

    // Its first message creates it on the host, under the id the window shows.
    sendMessage(QStringLiteral("Round half up instead"));
    const auto created = [&] {
        for (const test::FakeHostDaemon::Received& received : daemon.requestsFor(createTarget))
            if (received.request.method == QLatin1String("POST"))
                return Json::parse(received.request.body.toStdString(), nullptr, false);
        return Json();
    };
    ASSERT_TRUE(test::waitUntil([&] { return !created().is_null(); }, 60000))
        << "the host was asked to create nothing; notes:\n" << contextLog().toStdString();
    EXPECT_TRUE(QString::fromStdString(created().value("id", std::string())).startsWith(shown, Qt::CaseInsensitive))
        << created().dump();
}
