#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>

namespace mirovanti {

// One finished or growing line of the meeting's conversation, as the voice
// client reports it; the person's lines carry the speaker "You".
struct MeetTranscriptRow {
    QUuid id;
    QString speaker;
    QString text;
    bool finished = false;
    bool operator==(const MeetTranscriptRow&) const = default;
};

// What a meeting calls and reads of its live voice client. Main thread.
class MeetVoiceClient : public QObject {
    Q_OBJECT
public:
    // The model's session is set up and audio flows.
    virtual bool ready() const = 0;
    // Started and not yet ended: connecting or ready.
    virtual bool active() const = 0;
    virtual bool speaking() const = 0;
    virtual QString latestAgentText() const = 0;
    virtual QString latestUserText() const = 0;
    virtual QString notice() const = 0;
    virtual bool micMuted() const = 0;
    virtual void setMicMuted(bool muted) = 0;

    // Also after an end: the client starts again.
    virtual void start() = 0;
    virtual void stop(const QString& reason) = 0;
    // Cuts the model's speech at once and tells it to wait.
    virtual void interrupt() = 0;
    // A user turn for the model; nothing while not ready.
    virtual void say(const QString& text) = 0;
    // Asks the model to summarise a finished work thread's reply.
    virtual QFuture<void> announceCompletion(const QString& text) = 0;

    // Called for a row that is added, grows or is finished.
    std::function<void(const MeetTranscriptRow&)> onRow;

Q_SIGNALS:
    // One of the published values changed.
    void changed();
};

} // namespace mirovanti
