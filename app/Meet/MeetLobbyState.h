#pragma once

#include "core/Foundation/NewestAnswer.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <memory>

namespace mirovanti {

class Defaults;
class LiveVoiceKeyStorage;

// One recent meeting as the lobby lists it.
struct MeetRecentRow {
    QString id;
    QString title;
    QDateTime date;
    double duration = 0; // seconds
    qint64 taskCount = 0;
    bool operator==(const MeetRecentRow&) const = default;
};

// What the lobby hands over when the person enters.
struct MeetLobbyChoice {
    bool micOn = true;
    bool operator==(const MeetLobbyChoice&) const = default;
};

// A project's lobby: whether a Gemini key is stored, the microphone choice
// (one for every project, kept in the defaults) and the recent meetings.
// Main thread; the key is read on the thread pool, as the keychain blocks.
class MeetLobbyState : public QObject {
    Q_OBJECT
public:
    static inline const QString micOnKey = QStringLiteral("meetMicOn");

    // Starts a first key read; no key is shown until it answers.
    MeetLobbyState(const QUuid& projectID, std::shared_ptr<const LiveVoiceKeyStorage> keyStorage,
        Defaults& defaults, QList<MeetRecentRow> recent = {}, QObject* parent = nullptr);

    const QUuid& projectID() const { return m_projectID; }
    bool hasGeminiKey() const { return m_hasGeminiKey; }
    bool micOn() const { return m_micOn; }
    // Also stores the choice, every time.
    void setMicOn(bool on);
    const QList<MeetRecentRow>& recent() const { return m_recent; }
    // Announces only a list that differs.
    void setRecent(const QList<MeetRecentRow>& rows);

    // Reads the key again; `hasGeminiKeyChanged` only when the answer changed.
    // The future ends once the answer is published, or dropped for a newer read's.
    QFuture<void> refreshKey();

    // A blank key, no key and a failing storage all count as none.
    static bool readKey(const LiveVoiceKeyStorage& storage);

Q_SIGNALS:
    void hasGeminiKeyChanged();
    void micOnChanged();
    void recentChanged();

private:
    QUuid m_projectID;
    std::shared_ptr<const LiveVoiceKeyStorage> m_keyStorage;
    Defaults& m_defaults;
    bool m_hasGeminiKey = false;
    NewestAnswer m_keyAnswers;
    bool m_micOn = true;
    QList<MeetRecentRow> m_recent;
};

} // namespace mirovanti
