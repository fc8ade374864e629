#pragma once

#include "tests/core/RealPeer/CoreConversation.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

// One real CLI in a private home, a project folder and, once a test scripts
// it, a model API stand-in; skips when the CLI is not installed and checks
// that nothing it started outlives the test.
class RealPeerFixture : public ::testing::Test {
protected:
    RealPeerFixture(QString engine, HarnessProvider provider)
        : m_engine(std::move(engine))
        , m_provider(provider)
    {
    }

    void SetUp() override
    {
        cli = realPeerCLI(m_engine);
        if (cli.isEmpty())
            SKIP_MISSING(realPeerMissing(m_engine));
        isolateRealPeers();
        project = home() + QStringLiteral("/project");
        QDir().mkpath(project);
        conversation = std::make_unique<CoreConversation>(m_provider);
    }

    void TearDown() override
    {
        if (conversation) {
            // Every line the real CLI printed was one the decoders know.
            const SessionCore& core = conversation->core;
            const QStringList unknown = (core.claudeDiagnostics() + core.codexDiagnostics()).values();
            EXPECT_TRUE(unknown.isEmpty()) << unknown.join(QLatin1Char('\n')).toStdString();
        }
        conversation.reset();
        standIn.reset();
        EXPECT_TRUE(leftoversGone()) << leftoverProcesses().size() << " processes outlived the test";
    }

    // Starts the stand-in with these replies; false when it did not come up.
    [[nodiscard]] bool script(const Json& replies)
    {
        standIn = std::make_unique<ModelStandIn>(replies);
        return standIn->port() != 0;
    }

    // The rows, described one per line.
    QStringList rows() const { return describe(conversation->host.rows); }

    QString cli;
    QString project;
    std::unique_ptr<ModelStandIn> standIn;
    std::unique_ptr<CoreConversation> conversation;

private:
    QString m_engine;
    HarnessProvider m_provider;
};

} // namespace mirovanti::test
