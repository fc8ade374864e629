#include "app/Meet/MeetLobbyState.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Voice/LiveVoiceKey.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent>

namespace mirovanti {

MeetLobbyState::MeetLobbyState(const QUuid& projectID, std::shared_ptr<const LiveVoiceKeyStorage> keyStorage,
    Defaults& defaults, QList<MeetRecentRow> recent, QObject* parent)
    : QObject(parent)
    , m_projectID(projectID)
    , m_keyStorage(std::move(keyStorage))
    , m_defaults(defaults)
    , m_micOn(defaults.storedBool(micOnKey).value_or(true))
    , m_recent(std::move(recent))
{
    refreshKey();
}

bool MeetLobbyState::readKey(const LiveVoiceKeyStorage& storage)
{
    try {
        const std::optional<QString> key = storage.get();
        return key && !key->trimmed().isEmpty();
    } catch (...) {
        return false;
    }
}

QFuture<void> MeetLobbyState::refreshKey()
{
    // The storage outlives the read, whatever becomes of the state. The pool's thread hands the answer
    // to the application object: a state deleted meanwhile on this thread is not safe to post to.
    // An earlier read that answers later (a key saved meanwhile) is older than the answer shown.
    const NewestAnswer::Ticket ticket = m_keyAnswers.ask();
    return receivedBy(QCoreApplication::instance(),
        QtConcurrent::run([storage = m_keyStorage] { return readKey(*storage); }))
        .then(QCoreApplication::instance(), [self = QPointer(this), ticket](bool has) {
            if (!self || !self->m_keyAnswers.isCurrent(ticket) || has == self->m_hasGeminiKey)
                return;
            self->m_hasGeminiKey = has;
            Q_EMIT self->hasGeminiKeyChanged();
        });
}

void MeetLobbyState::setMicOn(bool on)
{
    const bool changed = on != m_micOn;
    m_micOn = on;
    if (changed)
        Q_EMIT micOnChanged();
    m_defaults.setValue(micOnKey, on);
}

void MeetLobbyState::setRecent(const QList<MeetRecentRow>& rows)
{
    if (rows == m_recent)
        return;
    m_recent = rows;
    Q_EMIT recentChanged();
}

} // namespace mirovanti
