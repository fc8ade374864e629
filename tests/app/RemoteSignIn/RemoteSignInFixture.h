/*
 * Points the app's shared account lookup at a client of a fake daemon for the length of a test,
 * and supplies the pieces to script that daemon. A test pairs the routes from start, read(),
 * stop() and input() with bodies from state(), runs the sign-in, and reads back what arrived
 * through bodiesFor() and methodsFor(). One fixed id stands in both the states and the routes, so
 * a model that takes the id from a start's answer then asks for the routes that were scripted.
 */
#pragma once

// A host daemon on a real loopback socket that runs one scripted engine
// sign-in, and the client the sign-in reaches it through.

#include "core/Engines/HostdEngineSignIn.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/HostdWire.h"
#include "app/Harness/Remote/RemoteEngineSignIn.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace mirovanti::test {

class RemoteSignInFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoteEngineAccounts::shared().reset();
        RemoteEngineAccounts::shared().client = [this](const QString& host) -> HostdClient* {
            return host == QLatin1String("box") ? &client : nullptr;
        };
    }
    void TearDown() override
    {
        // The lookup from SetUp captures this fixture and the shared object outlives it, so it is
        // replaced before the daemon and client go.
        RemoteEngineAccounts::shared().client = [](const QString&) { return nullptr; };
        RemoteEngineAccounts::shared().reset();
        HostRegistry::shared().hosts.clear();
    }

    static RemoteEngineSignInTarget target(HarnessProvider provider = HarnessProvider::claude,
                                           std::optional<QString> fallback = std::nullopt)
    {
        RemoteEngineSignInTarget made;
        made.provider = provider;
        made.hostID = QStringLiteral("box");
        made.hostName = QStringLiteral("box");
        made.fallbackCommand = std::move(fallback);
        return made;
    }

    // A state of the scripted sign-in, as the daemon writes it.
    static QByteArray state(HostdEngineSignInState::Phase phase, qint64 offset,
                            const std::function<void(HostdEngineSignInState&)>& more = {})
    {
        HostdEngineSignInState made;
        made.id = signInID;
        made.engine = QStringLiteral("claude");
        made.phase = phase;
        made.offset = offset;
        // Runs last, so a test can override the defaults above, such as the engine, as well as add
        // fields.
        if (more)
            more(made);
        return HostdWire::encode(made.toJson());
    }
    static QString read(qint64 offset) { return HostdRoutes::signInState(signInID, offset).target(); }
    static QString stop() { return HostdRoutes::cancelSignIn(signInID).target(); }
    static QString input()
    {
        // The input made here serves only to build the route; the tests use the same route for
        // codes and for typed bytes.
        return HostdRoutes::signInInput(signInID, HostdEngineSignInInput {QByteArray("x"), std::nullopt}).target();
    }
    std::vector<QByteArray> bodiesFor(const QString& route) const
    {
        std::vector<QByteArray> bodies;
        for (const auto& received : daemon.requestsFor(route))
            bodies.push_back(received.request.body);
        return bodies;
    }
    std::vector<QString> methodsFor(const QString& route) const
    {
        std::vector<QString> methods;
        for (const auto& received : daemon.requestsFor(route))
            methods.push_back(received.request.method);
        return methods;
    }

    static inline const QUuid signInID = QUuid::fromString(u"11111111-2222-4333-8444-555555555555");
    static inline const QString start = QStringLiteral("/host/signin");

    FakeHostDaemon daemon;
    // Declared after the daemon because it needs its address; it is also destroyed before it.
    HostdHttpClient client {daemon.address(), QStringLiteral("t")};
};

} // namespace mirovanti::test
