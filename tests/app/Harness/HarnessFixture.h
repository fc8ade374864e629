#pragma once

#include "tests/support/FakeEngines.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Sessions/SessionArchive.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

// How long a turn over the fake engines may take before a test gives up: only a guard, since the waits end
// at the event; with every core busy a fake engine's start alone can take seconds.
constexpr int turnGuard = 60000;

// Conversations over the fake engines in tests/fakes, found on PATH through
// the shared broker, each scenario written by the test.
class HarnessFixture : public FakeEngines {
protected:
    void SetUp() override
    {
        useFakeEngines(BrisentaAgent::shared());
        QDir().mkpath(projectPath());
    }

    void TearDown() override
    {
        HarnessSession::closeAll();
        sessions.clear();
        stopEngines(BrisentaAgent::shared());
    }

    HarnessSession& make(const QUuid& id = QUuid::createUuid())
    {
        sessions.push_back(std::make_unique<HarnessSession>(projectID, projectPath(), id));
        return *sessions.back();
    }

    // The conversation object again, as after a restart of the program.
    HarnessSession& reopen(const HarnessSession& session)
    {
        const QUuid id = session.id;
        std::erase_if(sessions, [&](const auto& s) { return s.get() == &session; });
        return make(id);
    }

    QString projectPath() const { return dir.path() + "/project"; }

    // Puts rows into the conversation's archive as a compaction before this
    // run would have, without a record of it on the conversation.
    void archiveRows(HarnessSession& session, const std::vector<HarnessItem>& rows)
    {
        session.archiveSession(false);
        SessionArchive::store(session.projectID, session.projectPath).archiveCompacted(uuidText(session.id), rows, std::nullopt);
        session.dropEarlier(0);
    }

    // A live conversation of the project, found by the registry's lookups.
    HarnessSession& registered(const std::optional<QUuid>& openedBy = std::nullopt)
    {
        HarnessSession& session = HarnessSession::add(std::make_unique<HarnessSession>(projectID, projectPath()));
        session.openedBy = openedBy;
        return session;
    }

    // A turn handed to an engine, without one: the session core's host
    // calls then end it.
    static QUuid beginTurn(HarnessSession& session, const QString& prompt = "do it")
    {
        EngineTurnQueue& journal = session.queue();
        const EngineTurn turn = journal.enqueue(prompt, {}, false, std::nullopt, std::nullopt, false);
        journal.takeNext();
        journal.transition(turn.id, EngineTurn::State::sent);
        session.setBusy(true);
        return turn.id;
    }

    static HarnessItem assistant(const QString& id, const QString& text)
    {
        return HarnessItem(id, HarnessItem::Kind::assistant, text);
    }

    static bool idle(const HarnessSession& session)
    {
        return !session.isBusy() && session.queuedTurns().empty();
    }

    // Rows as "kind:text", the shape the assertions read best in.
    static QStringList rows(const HarnessSession& session)
    {
        QStringList out;
        for (const HarnessItem& row : session.items())
            out << toString(row.kind()) + ":" + row.text();
        return out;
    }

    static std::vector<EngineTurn::State> states(HarnessSession& session)
    {
        std::vector<EngineTurn::State> out;
        for (const EngineTurn& turn : session.queue().turns())
            out.push_back(turn.state);
        return out;
    }

    QUuid projectID = QUuid::createUuid();
    std::vector<std::unique_ptr<HarnessSession>> sessions;
};

} // namespace mirovanti::test
