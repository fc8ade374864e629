#pragma once

#include "app/Harness/Session/HarnessSession.h"

#include <QObject>

namespace mirovanti {

// Tells the composer when one of the conversation values it shows changed:
// draft, focus ticket, attachments, permission, model, main role, browsing
// profiles, busy, queued and uncertain turns, engine phase and the Codex and
// Gemini thread ids. Transcript, usage and tool changes of a working
// conversation pass without a word.
class HarnessComposerObservation : public QObject {
    Q_OBJECT
public:
    explicit HarnessComposerObservation(HarnessSession& session, QObject* parent = nullptr);

Q_SIGNALS:
    void changed();

private:
    struct Snapshot {
        QString draft;
        int focusTicket = 0;
        std::vector<QUuid> attachments;
        HarnessPermission permission = HarnessPermission::bypassPermissions;
        HarnessModel model = HarnessModel::opus;
        std::optional<ThreadRole> mainRole;
        QMap<QString, QUuid> browserProfiles;
        bool isBusy = false;
        std::vector<EngineTurn> queuedTurns;
        std::vector<EngineTurn> uncertainTurns;
        SessionEnginePhase enginePhase = SessionEnginePhase::idle;
        std::optional<QString> codexThreadID;
        std::optional<QString> geminiThreadID;

        bool operator==(const Snapshot&) const = default;
    };
    static Snapshot take(const HarnessSession& session);

    HarnessSession& m_session;
    Snapshot m_last;
};

} // namespace mirovanti
