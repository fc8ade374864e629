#pragma once

// What the phone alerts and the call queue need of the agent conversations,
// which live in a higher folder: the conversations install their reader here
// at launch. Main thread.

#include "core/Harness/EngineWorkerReport.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace mirovanti {

struct Project;

// One conversation as an alert reads it, at the moment it is read.
struct PhoneConversation {
    QUuid id;
    std::optional<QUuid> parentID; // set for a thread another conversation opened
    QUuid projectID;
    QString projectPath;
    bool isHiddenBrowserSession = false;
    QString title;
    // The open question at the end of the last reply.
    std::optional<QString> question;
    bool asksUser = false; // the engine is asking the person something
    int refusedByPermissions = 0;
    std::optional<EngineWorkerReport> latestWorkerReport;
    std::optional<QString> startupError;
    // The text of the newest assistant row that has text.
    std::optional<QString> lastReply;

    bool isBlocked() const
    {
        return latestWorkerReport && latestWorkerReport->status == EngineWorkerReport::Status::blocked;
    }
};

class PhoneConversationAccess {
public:
    virtual ~PhoneConversationAccess() = default;

    // None once the conversation is gone.
    virtual std::optional<PhoneConversation> conversation(const QUuid& id) const = 0;
    // Hands a phone's message to the project's main conversation as the
    // person's turn; false when it cannot take one now (none, or busy).
    virtual bool sendToMain(const Project& project, const QString& text) = 0;
    // Puts an error note in the project's main conversation; false without one.
    virtual bool noteInMain(const Project& project, const QString& text) = 0;

    // The reader the launch installed; none before (and in tests that install none).
    static PhoneConversationAccess* installed();
    static void install(std::shared_ptr<PhoneConversationAccess> conversations);
};

} // namespace mirovanti
