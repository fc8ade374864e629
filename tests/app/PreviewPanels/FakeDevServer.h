/*
 * Answers a panel's questions from public fields the test fills in, with no process behind them.
 * Starting, stopping and adopting move the state at once and emit the change signal, while the
 * counters record the requests. The command lookup returns an already finished future, so nothing
 * has to be waited for.
 */
#pragma once

// A development server the test sets by hand, counting what the panel asks of it.

#include "app/Phone/DevServer.h"

namespace mirovanti::test {

class FakeDevServer : public DevServer {
public:
    std::optional<DevCommand> fakeCommand;
    State fakeState;
    std::optional<QString> fakeFix;
    bool external = false;
    QStringList lines;
    int starts = 0;
    int restarts = 0;
    int stops = 0;

    std::optional<DevCommand> command() const override { return fakeCommand; }
    QFuture<std::optional<DevCommand>> resolveCommand() override { return QtFuture::makeReadyFuture(fakeCommand); }
    State state() const override { return fakeState; }
    std::optional<QString> fix() const override { return fakeFix; }
    bool isExternal() const override { return external; }
    QStringList log() const override { return lines; }
    std::optional<QString> lastCommand() const override { return std::nullopt; }

    void start() override
    {
        ++starts;
        set(State::starting());
    }
    // Counts the request and leaves the state as it was; a test that wants the restart to show
    // must call set() itself.
    void restart() override { ++restarts; }
    void stop() override
    {
        ++stops;
        set(State::idle());
    }
    void adopt(const QString& address) override { set(State::running(address)); }

    void set(const State& state)
    {
        // Stored before the signal, so a slot that reads state() sees the new value. Assigning
        // fakeState directly changes it without a signal.
        fakeState = state;
        Q_EMIT changed();
    }

    static DevCommand expo()
    {
        return {QStringLiteral("npx expo start --web"), QStringLiteral("expo start --web"), std::nullopt,
                QStringLiteral("/tmp"), true};
    }
    static DevCommand vite()
    {
        return {QStringLiteral("npm run dev"), QStringLiteral("npm run dev"), QStringLiteral("http://localhost:5173"),
                QStringLiteral("/tmp"), false};
    }
};

} // namespace mirovanti::test
