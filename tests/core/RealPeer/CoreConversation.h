#pragma once

// A conversation as the production pieces below the conversation object run
// it: an engine started through the broker, every line it delivers fed into a
// session core whose host records rows and turn ends. It does by hand the two
// things the conversation object adds: the user row of each sent turn and
// the stop request of an interrupt.

#include "core/Brisenta/BrisentaAgent.h"
#include "tests/support/FakeSessionHost.h"
#include "core/Session/SessionCore.h"

namespace mirovanti::test {

class CoreConversation {
public:
    explicit CoreConversation(HarnessProvider provider);
    // Stops the engine and everything it started.
    ~CoreConversation();

    // Starts the engine; throws BrisentaError when it cannot.
    void start(const SpawnArgs& args);
    // Appends the user row and hands the text to the engine as a new turn.
    bool send(const QString& text);
    // Asks the engine to end the running turn, as the person's stop does.
    void interrupt();

    // Waits until the core has ended `count` turns in all.
    bool waitForTurnEnds(int count, int timeoutMs = 30000);
    // The states of the ended turns ("completed", "failed", ...), in order.
    QStringList turnEnds() const;
    // Everything the broker delivered, one line each, for failure messages.
    std::string printed() const { return lines.join(QLatin1Char('\n')).toStdString(); }

    BrisentaAgent broker;
    FakeSessionHost host;
    SessionCore core;
    QUuid process;
    // The id of each sent turn, in order.
    std::vector<QUuid> turns;
    // Every line the broker delivered, in order.
    QStringList lines;
};

} // namespace mirovanti::test
