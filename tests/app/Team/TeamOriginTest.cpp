// Where the team service is: the environment's address only when the token
// cannot travel in clear text.

#include "app/Team/TeamPresence.h"

#include <gtest/gtest.h>

#include <QtGlobal>

using namespace mirovanti;

namespace {

// Checks which values of the environment variable TeamPresence::origin() takes as the service
// address. The fallback is read first with the variable unset, and refused values must give that
// same address. Warnings are gathered in this global because a Qt message handler is a plain
// function that cannot carry state.
QStringList originWarnings;

// Nothing is passed on to the previous handler, so messages are not printed while this one is
// installed.
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("MIROVANTI_TEAM_ORIGIN")))
        originWarnings << message;
}

} // namespace

TEST(TeamOrigin, OnlySafeAddressesAreTaken)
{
    struct Case {
        const char* value; // nullptr: unset
        bool taken;
    };
    // Plain http passes for the three loopback hosts and is refused for a named one.
    const Case cases[] = {
        {nullptr, false},
        {"https://team.test", true},
        {"http://127.0.0.1:9", true},
        {"http://[::1]:9/api", true},
        {"http://localhost:8080", true},
        {"http://team.test", false},
        {"team.test/api", false},
        {"ftp://team.test", false},
    };
    qunsetenv("MIROVANTI_TEAM_ORIGIN");
    const QUrl fallback = TeamPresence::origin();
    EXPECT_EQ(fallback.scheme(), "https");
    EXPECT_FALSE(fallback.host().isEmpty());
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    for (const Case& c : cases) {
        if (c.value)
            qputenv("MIROVANTI_TEAM_ORIGIN", c.value);
        else
            qunsetenv("MIROVANTI_TEAM_ORIGIN");
        const QUrl origin = TeamPresence::origin();
        EXPECT_EQ(origin, c.taken ? QUrl(QString::fromUtf8(c.value)) : fallback) << (c.value ? c.value : "unset");
    }
    originWarnings.clear();
    qputenv("MIROVANTI_TEAM_ORIGIN", "http://team.test");
    TeamPresence::origin();
    TeamPresence::origin();
    qInstallMessageHandler(previous);
    qunsetenv("MIROVANTI_TEAM_ORIGIN");
    EXPECT_EQ(originWarnings.size(), 1) << "a refused value is said once";
}
