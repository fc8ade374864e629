/*
 * Builds MeetSession objects whose outside contacts are closures into the fixture, so a test
 * decides when each step happens. make() wires a session but does not start it; start() then asks
 * for a brief, which stays pending in briefs until deliverBriefs() finishes it. The session goes
 * on to create its voice, and the fixture keeps a plain pointer to it in voices. From there a test
 * changes the FakeVoice, whose setters emit changed, and reads back what the session asked of it.
 * Time comes from the now member.
 */
#pragma once

// A meeting of a project in a temporary folder: its brief handed over when
// the test says, a voice client the test drives, work started through a
// recording command, the clock set by the test.

#include "app/Harness/Session/HarnessSession.h"
#include "app/Meet/MeetSession.h"
#include "app/Tasks/TaskStore.h"
#include "tests/support/AnsweredBoard.h"
#include "app/Web/BrowserPointer.h"
#include "core/Host/LocalHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QPromise>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace mirovanti::test {

// A tool's answer once it is given.
inline QString answerOf(QFuture<QString> future)
{
    // Asking an unfinished future for its result would block the test, so a timeout is recorded as
    // a failure and a marker text returned.
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return future.isFinished() ? future.result() : QStringLiteral("<unfinished>");
}

// Holds plain fields that the getters report. Writing a field directly is silent, while the
// matching setter also emits changed, which a session needs to notice the new value.
class FakeVoice : public MeetVoiceClient {
public:
    bool isReady = false;
    bool isActive = false;
    bool isSpeaking = false;
    bool muted = false;
    int interrupts = 0;
    QString agentText;
    QString noticeText;
    QString userText;
    int starts = 0;
    // When set, each start ends at once with this reason, as a key that is refused does.
    QString failsAtStart;
    QStringList stops;
    QStringList said;
    QStringList announced;
    LiveVoiceToolset toolset;

    bool ready() const override { return isReady; }
    bool active() const override { return isActive; }
    bool speaking() const override { return isSpeaking; }
    QString latestAgentText() const override { return agentText; }
    QString latestUserText() const override { return userText; }
    QString notice() const override { return noticeText; }
    bool micMuted() const override { return muted; }
    void setMicMuted(bool value) override { muted = value; }
    void start() override
    {
        ++starts;
        // The voice becomes active but not ready; a test grants readiness with setReady. A refused
        // start is therefore counted and active before stop() ends it.
        isActive = true;
        if (!failsAtStart.isEmpty())
            stop(failsAtStart);
    }
    void stop(const QString& reason) override
    {
        stops << reason;
        isReady = false;
        isActive = false;
        noticeText = reason;
        // Comes after the fields are set, so a listener already sees the stopped state and its
        // reason.
        Q_EMIT changed();
    }
    void interrupt() override { ++interrupts; }
    void say(const QString& text) override { said << text; }
    QFuture<void> announceCompletion(const QString& text) override
    {
        announced << text;
        return QtFuture::makeReadyFuture();
    }

    void setReady(bool value)
    {
        isReady = value;
        Q_EMIT changed();
    }
    void setSpeaking(bool value)
    {
        isSpeaking = value;
        Q_EMIT changed();
    }
    void setAgentText(const QString& text)
    {
        agentText = text;
        Q_EMIT changed();
    }
    void setNotice(const QString& text)
    {
        noticeText = text;
        Q_EMIT changed();
    }
    void setUserText(const QString& text)
    {
        userText = text;
        Q_EMIT changed();
    }
    void row(const QString& speaker, const QString& text, bool finished = true)
    {
        // A fresh id makes this a new row, so a second call does not continue an unfinished one.
        onRow({QUuid::createUuid(), speaker, text, finished});
    }
};

class MeetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        project.name = QStringLiteral("Demo");
        project.path = dir.path() + QStringLiteral("/demo");
        QDir().mkpath(project.path);
        meetings.root = dir.path() + QStringLiteral("/meetings");
        // Reads the member when called, so a test moves the clock by assigning now.
        meetings.now = [this] { return now; };
    }
    void TearDown() override
    {
        // Sessions go first, while the state they may use is still there. The task store, its
        // delays and the pointer are shared by the whole process and would leak into the next
        // test.
        sessions.clear();
        for (HarnessSession* session : HarnessSession::conversations(project.id))
            session->isClosed = true;
        TaskStore::forget(project.id);
        TaskStore::delays() = {};
        BrowserPointer::shared().set(std::nullopt);
    }

    MeetSession& make(const std::optional<QString>& title = std::nullopt, bool micOn = true)
    {
        auto session = std::make_unique<MeetSession>(project,
            LocalHost::sharedHost(), micOn, title, meetings,
            [this] { return now; });
        session->gatherBrief = [this] {
            auto promise = std::make_shared<QPromise<QString>>();
            promise->start();
            briefs.push_back(promise);
            return promise->future();
        };
        session->makeVoice = [this](LiveVoiceToolset toolset) {
            auto voice = std::make_unique<FakeVoice>();
            voice->toolset = std::move(toolset);
            // The session owns the voice, so this pointer is good only while the session keeps it.
            voices.push_back(voice.get());
            return voice;
        };
        session->startWorkCommand = [this](const Json& command) {
            commands.push_back(command);
            return QtFuture::makeReadyFuture(reply);
        };
        sessions.push_back(std::move(session));
        // The session lives on the heap, so the reference stays valid when later calls grow the
        // vector.
        return *sessions.back();
    }

    // Hands every waiting brief over and waits until a session's voice exists.
    void deliverBriefs()
    {
        // Delivered briefs stay in the list, so finished ones are skipped and the call can be
        // repeated.
        for (const auto& promise : briefs)
            if (!promise->future().isFinished()) {
                promise->addResult(QStringLiteral("## Brief"));
                promise->finish();
            }
    }
    // The session started, its brief given and its voice made.
    FakeVoice& started(MeetSession& session)
    {
        // Counted before the start, so a voice left from an earlier session does not end the wait.
        const size_t before = voices.size();
        session.start();
        deliverBriefs();
        EXPECT_TRUE(waitUntil([&] { return voices.size() > before; }));
        return *voices.back();
    }

    QTemporaryDir dir;
    Project project;
    MeetStore meetings;
    QDateTime now {QDate(2026, 3, 4), QTime(10, 0)};
    std::vector<std::shared_ptr<QPromise<QString>>> briefs;
    std::vector<FakeVoice*> voices;
    std::vector<Json> commands;
    Json reply = Json::object();
    std::vector<std::unique_ptr<MeetSession>> sessions;
};

} // namespace mirovanti::test
