// The ssh command line a terminal on this computer runs on a host: a
// destination the connection itself would refuse gives none.

#include "app/Host/SSHConnection.h"
#include "app/Host/SSHTerminalCommand.h"

#include <gtest/gtest.h>

using namespace mirovanti;

// A command has to exist exactly when SSHConnection accepts the same host record, so the table
// checks the text of the command and the agreement of the two rules in one pass.
TEST(SSHTerminalCommand, RefusesWhatTheConnectionRefusesAndQuotesTheRest)
{
    struct Case {
        QString user;
        QString address;
        std::optional<QString> command;
    };
    // A leading dash on either part, an empty address, or whitespace or a control character gives
    // no command, while an empty user still does. "m\x01" and "e" are separate literals because a
    // hex escape takes every hex digit that follows, and "\x01e" would be the single character
    // 0x1e.
    const std::vector<Case> cases {
        {"me", "box.example", R"(ssh -t -p 2222 me@box.example 'claude login')"},
        {"me;rm", "box", R"(ssh -t -p 2222 'me;rm@box' 'claude login')"},
        {"", "box", R"(ssh -t -p 2222 @box 'claude login')"},
        {"-oProxyCommand=x", "box", std::nullopt},
        {"me", "-box", std::nullopt},
        {"me", "", std::nullopt},
        {"me x", "box", std::nullopt},
        {"me", "box x", std::nullopt},
        {"me", "box\n", std::nullopt},
        {"me", "bo\tx", std::nullopt},
        {"m\x01" "e", "box", std::nullopt},
        {"me", "box\x7f", std::nullopt},
        {"me", QStringLiteral("box\u00a0x"), std::nullopt},
    };
    for (const Case& c : cases) {
        const HostRecord host {QStringLiteral("box"), QStringLiteral("Box"), c.address, c.user, 2222};
        const std::optional<QString> command = sshTerminalCommand(host, QStringLiteral("claude login"));
        EXPECT_EQ(command, c.command) << c.user.toStdString() << " @ " << c.address.toStdString();
        // Ties the two rules together: when only one of them changes, a row fails here even if its
        // expected text still matches.
        EXPECT_EQ(!command, SSHConnection::destinationProblem(host).has_value()) << c.address.toStdString();
    }
}
