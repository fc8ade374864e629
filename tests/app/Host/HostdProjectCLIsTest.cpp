// A remote project's tool requests against a daemon on a real loopback
// socket: the exact request lines and bodies, and how replies decode.

#include "app/Host/HostdHttpClient.h"
#include "core/Host/HostError.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Written in lower case here and in upper case in cliBase: the client puts the id into the path in
// upper case, and the targets match only that form.
const QUuid cliProject = QUuid::fromString(u"0f3c1a52-3b1e-4c4f-9a51-6f1d2e3c4b5a");
const QString cliBase = QStringLiteral("/projects/0F3C1A52-3B1E-4C4F-9A51-6F1D2E3C4B5A/clis");

// The error text of a failed call, or "" when it succeeded.
template <typename T>
QString callFailure(QFuture<T> call)
{
    EXPECT_TRUE(waitUntil([&] { return call.isFinished(); }));
    try {
        // Throws the stored exception of a failed call. Only HostError is turned into text;
        // another type passes through and fails the test.
        call.waitForFinished();
        return {};
    } catch (const HostError& error) {
        return QStringLiteral("[%1] %2").arg(error.code(), error.message());
    }
}

} // namespace

TEST(HostdProjectCLIs, EachRequestAsTheDaemonReceivesIt)
{
    FakeHostDaemon daemon;
    HostdHttpClient client(daemon.address(), QStringLiteral("tok"));
    struct Case {
        // Holds the call back until the loop runs it, because the daemon's answer for the target
        // has to be set first.
        std::function<QFuture<void>()> call;
        const char* method;
        QString target;
        QByteArray body;
    };
    // Bodies are compared byte for byte, so keys must be in alphabetical order, "agents" before
    // "id". A record made from an id alone has agents true, and the empty second field of "op" is
    // not written. The action "remove" turns into DELETE on the tool's own path, while "signout"
    // and "capture" are a POST with the action as last segment. The blank in "a b" is escaped as
    // %20.
    const Case cases[] = {
        {[&] { return client.setProjectCLIs(cliProject, {ProjectCLIRecord {"gh"}, ProjectCLIRecord {"op", {}, false}}); },
         "PUT", cliBase, R"({"records":[{"agents":true,"id":"gh"},{"agents":false,"id":"op"}]})"},
        {[&] { return client.projectCLIToken(cliProject, QStringLiteral("sentry-cli"), QStringLiteral("T")); }, "PUT",
         cliBase + "/sentry-cli/token", R"({"token":"T"})"},
        {[&] { return client.projectCLIAction(cliProject, QStringLiteral("gh"), QStringLiteral("remove")); }, "DELETE",
         cliBase + "/gh", ""},
        {[&] { return client.projectCLIAction(cliProject, QStringLiteral("gh"), QStringLiteral("signout")); }, "POST",
         cliBase + "/gh/signout", ""},
        {[&] { return client.projectCLIAction(cliProject, QStringLiteral("a b"), QStringLiteral("capture")); }, "POST",
         cliBase + "/a%20b/capture", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        daemon.answer(c.target, {{200, "{}"}});
        EXPECT_EQ(callFailure(c.call()), "");
        const auto requests = daemon.requestsFor(c.target);
        // Each case has a target of its own, so exactly one request is expected, and requests[0]
        // is the one just made.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].request.method, c.method);
        EXPECT_EQ(requests[0].request.header("authorization"), "Bearer tok");
        EXPECT_EQ(requests[0].request.body, c.body);
    }

    daemon.answer(cliBase + "/status", {{200, R"({"gh":{"signedIn":{"account":"octo"}}})"}});
    QFuture<QHash<QString, ProjectCLIStatus>> status = client.projectCLIStatus(cliProject);
    // The future is passed by value, but copies share one result, so status can still be read
    // after callFailure has waited on its copy.
    ASSERT_EQ(callFailure(status), "");
    // The reply names only the account; the second field of SignedIn is then nullopt and no error.
    EXPECT_EQ(status.result().value("gh"), (ProjectCLIStatus {ProjectCLIStatus::SignedIn {"octo", std::nullopt}}));
    EXPECT_EQ(daemon.requestsFor(cliBase + "/status").at(0).request.method, "GET");

    // The flag travels only in the query, as 1 or 0, and the PUT has an empty body. The query is
    // part of the target, so the two turns have separate answers and request counts.
    for (const bool agents : {true, false}) {
        const QString target = cliBase + (agents ? "/env-file?agents=1" : "/env-file?agents=0");
        daemon.answer(target, {{200, R"({"path":"/home/dev/.mirovanti/cli.env"})"}});
        QFuture<HostdCLIEnvironmentFile> file = client.projectCLIEnvironmentFile(cliProject, agents);
        ASSERT_EQ(callFailure(file), "");
        EXPECT_EQ(file.result().path, "/home/dev/.mirovanti/cli.env");
        const auto requests = daemon.requestsFor(target);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].request.method, "PUT");
        EXPECT_TRUE(requests[0].request.body.isEmpty());
    }
}

TEST(HostdProjectCLIs, RepliesThatDoNotDecodeOrFail)
{
    FakeHostDaemon daemon;
    HostdHttpClient client(daemon.address(), QStringLiteral("tok"));
    // Given out in order: an empty object is a valid reply with no tools, while the unknown state
    // "nope" of one tool makes the whole reply fail.
    daemon.answer(cliBase + "/status", {{200, "{}"}, {200, R"({"gh":{"nope":{}}})"}});
    QFuture<QHash<QString, ProjectCLIStatus>> empty = client.projectCLIStatus(cliProject);
    ASSERT_EQ(callFailure(empty), "");
    EXPECT_TRUE(empty.result().isEmpty());
    EXPECT_TRUE(callFailure(client.projectCLIStatus(cliProject))
                    .startsWith("[bad_response] could not decode Dictionary<String, ProjectCLIStatus>: "));

    // The object has "file" but no "path", so it fails to decode although the status is 200.
    daemon.answer(cliBase + "/env-file?agents=1", {{200, R"({"file":"x"})"}});
    EXPECT_TRUE(callFailure(client.projectCLIEnvironmentFile(cliProject, true))
                    .startsWith("[bad_response] could not decode HostdCLIEnvironmentFile: "));

    // A daemon without the routes answers 404: an error, never a silent success.
    EXPECT_NE(callFailure(client.setProjectCLIs(cliProject, {})), "");
}
