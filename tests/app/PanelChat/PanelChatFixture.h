/*
 * Resets the state that outlives a single test: the live chats, the archive file, the shared
 * pinned apps and the installed engines. A test gets its chat through scripted(), which attaches
 * the turn recorder before handing the chat over. It reads what was stored through savedFile(),
 * which first waits for the save timer to run out.
 */
#pragma once

// A panel chat test's world: a project store with one project on disk, a
// pinned web app, no saved chats, and the engines the test installs.

#include "app/Engines/EngineAvailability.h"
#include "app/PanelChat/AgentChat.h"
#include "app/PanelChat/AgentChatArchive.h"
#include "app/Store/ProjectStore.h"
#include "app/System/WebAppStore.h"
#include "tests/support/ScriptedPanelChat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

class PanelChatFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AgentChat::forgetAll();
        QFile::remove(AgentChatArchive::path());
        // The set-aside copies of the archive end in a varying suffix, hence the pattern.
        // entryList gives bare names, so the folder is joined on again.
        for (const QString& aside : QDir(QFileInfo(AgentChatArchive::path()).path())
                                        .entryList({QStringLiteral("agent-chats.json.unreadable-*")}))
            QFile::remove(QFileInfo(AgentChatArchive::path()).path() + QLatin1Char('/') + aside);
        QDir().mkpath(dir.filePath(QStringLiteral("orbit")));
        store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("projects.json")));
        project = store->addProject(dir.filePath(QStringLiteral("orbit")));
        pinned = WebApp {QUuid::createUuid(), QStringLiteral("Linear"), QStringLiteral("https://linear.app"), {}};
        WebAppStore::shared().setPinned({pinned});
        EngineAvailability::install(panelChatEngines({HarnessProvider::claude}));
    }

    void TearDown() override
    {
        AgentChat::forgetAll();
        WebAppStore::shared().setPinned({});
        EngineAvailability::install(panelChatEngines({HarnessProvider::claude, HarnessProvider::codex,
                                                      HarnessProvider::gemini}));
        // Events already posted run here, with the store gone, instead of during the next test.
        store.reset();
        QCoreApplication::processEvents();
    }

    // The chat with its session's starts recorded.
    AgentChat& scripted(const AgentChat::Context& context)
    {
        AgentChat& chat = AgentChat::chat(context);
        turns.attach(chat);
        return chat;
    }

    // What the store file holds once the pending write is done.
    Json savedFile()
    {
        // EXPECT, because ASSERT can't return from a function with a value. A file that won't open
        // gives a null Json, malformed text a discarded one instead of an exception.
        EXPECT_TRUE(waitUntil([] { return !AgentChatArchive::saveTimer().isActive(); }));
        QFile file(AgentChatArchive::path());
        return file.open(QIODevice::ReadOnly) ? Json::parse(file.readAll().toStdString(), nullptr, false) : Json();
    }

    QTemporaryDir dir;
    std::unique_ptr<ProjectStore> store;
    Project project;
    WebApp pinned;
    ScriptedTurns turns;
};

} // namespace mirovanti::test
