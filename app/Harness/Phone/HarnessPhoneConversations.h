#pragma once

// The conversations as the phone alerts and the call queue read them: a
// conversation by id, and the main conversation of a project that takes a
// phone's message. Installed at launch. Main thread.

#include "app/Remote/PhoneConversationAccess.h"

namespace mirovanti {

class HarnessSession;

class HarnessPhoneConversations : public PhoneConversationAccess {
public:
    static void install();
    static PhoneConversation read(const HarnessSession& session);

    std::optional<PhoneConversation> conversation(const QUuid& id) const override;
    bool sendToMain(const Project& project, const QString& text) override;
    bool noteInMain(const Project& project, const QString& text) override;
};

} // namespace mirovanti
