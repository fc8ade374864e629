#pragma once

#include "core/Foundation/Json.h"
#include "core/Foundation/TimerClock.h"
#include "core/Voice/LiveVoiceToolset.h"
#include "core/Voice/LiveVoiceTranscript.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace mirovanti {

class LiveVoiceAudioIO;
class LiveVoiceChunkStream;
class VoiceMeter;

// One spoken conversation with a Gemini Live model: the key read when it
// starts, the websocket, the microphone going up and the model's speech
// coming down, the transcript, the model's function calls answered through
// the tool set, text turns for the owner, and a short text for the person
// whenever it ends. Everything runs on the main thread.
class LiveVoiceSession : public QObject {
    Q_OBJECT
public:
    using Row = LiveVoiceRow;
    // The saved key, none when there is none; throws when the store fails.
    using KeyReader = std::function<std::optional<QString>()>;

    LiveVoiceSession(KeyReader key, std::shared_ptr<LiveVoiceAudioIO> audio, QUrl endpoint, LiveVoiceToolset toolset,
                     TimerClock clock = TimerClock::system(), QObject* parent = nullptr);
    // The voice front end of an agent chat: the chat tool set, whose requests
    // go to whatever `sendToChat` holds when they arrive.
    LiveVoiceSession(KeyReader key, std::shared_ptr<LiveVoiceAudioIO> audio, QUrl endpoint,
                     std::function<QString(const QString&)> sendToChat, std::function<QString()> chatStatus,
                     TimerClock clock = TimerClock::system(), QObject* parent = nullptr);
    ~LiveVoiceSession() override;

    // Published state.
    bool active() const { return m_active; }
    bool ready() const { return m_ready; }
    bool speaking() const { return m_speaking; }
    const QString& notice() const { return m_notice; }
    const std::vector<Row>& rows() const { return m_transcript.rows(); }
    const QString& latestAgentText() const { return m_latestAgentText; }
    const QString& latestUserText() const { return m_latestUserText; }
    // The watched agent chat is working.
    bool agentBusy() const { return m_agentBusy; }
    void setAgentBusy(bool busy);
    const LiveVoiceToolset& toolset() const { return m_toolset; }
    // Set by the owner: while true, captured audio is dropped, not sent.
    bool micMuted() const { return m_micMuted; }
    void setMicMuted(bool muted);

    // Owner hooks and settings.
    std::function<void(const QString& name, const QString& result)> onToolResult;
    // A row opened or finished.
    std::function<void(const Row&)> onRow;
    // Voice-only mode: each finished utterance of the person.
    std::function<void(const QString&)> onUtterance;
    // Where the chat tool set's requests go.
    std::function<QString(const QString&)> sendToChat = [](const QString&) { return QStringLiteral("Unknown tool."); };
    std::chrono::milliseconds utteranceSilence {1800};
    std::chrono::milliseconds readWait {3000};
    std::chrono::milliseconds readStartTimeout {8000};
    std::chrono::milliseconds readIdleTimeout {10000};
    std::chrono::milliseconds statsInterval {5000};

    void start();
    // Ends the run, if any, and shows `notice`; safe at any time.
    void stop(const QString& notice);
    // When ready: the first 4000 characters as a user turn.
    void say(const QString& text);
    // When ready: asks the model to summarize a finished chat reply.
    void announceCompletion(const QString& text);
    void interrupt();
    // Voice-only mode: queues a text for the model to read aloud.
    void readAloud(const QString& text);
    qsizetype queuedReads() const { return m_readQueue.size(); }

Q_SIGNALS:
    void activeChanged();
    void readyChanged();
    void speakingChanged();
    void noticeChanged();
    void rowsChanged();
    void latestAgentTextChanged();
    void latestUserTextChanged();
    void micMutedChanged();
    void agentBusyChanged();

private:
    bool current(const QUuid& token) const { return token == m_generation; }
    void setActive(bool value);
    void setReady(bool value);
    void setNotice(const QString& value);

    void connectSocket(QUuid token);
    void failReceive(QUuid token, bool microphoneRefused);
    void receive(QByteArray bytes);
    void pump();
    // A message with function calls holds the next one back until they are answered.
    void handle(const Json& message, QUuid token);
    void setupComplete(QUuid token);
    void drainCapture(QUuid token);
    void handleContent(const Json& content);
    int playModelAudio(const Json& content);
    void runCalls(std::shared_ptr<Json> calls, std::size_t index, QUuid token);
    void respond(const QString& id, const QString& name, const QString& result, QUuid token);
    bool send(const Json& message);
    bool sendUserTurn(const QString& text);
    void sendTurn(const QString& text, const QString& failure);

    void appendTranscript(const Json& value, const QString& speaker, std::optional<QUuid>& rowID);
    void finishRow(std::optional<QUuid>& rowID);
    void startStats(QUuid token);

    // Voice-only mode.
    void handleVoiceOnly(const Json& content, QUuid token);
    void flushReads();
    void armReadWatchdog(std::chrono::milliseconds after);
    void endRead();
    void interruptReading();
    void scheduleUtteranceEnd(QUuid token);
    void resetVoiceOnly();

    KeyReader m_key;
    std::shared_ptr<LiveVoiceAudioIO> m_audio;
    QUrl m_endpoint;
    LiveVoiceToolset m_toolset;
    TimerClock m_clock;
    VoiceMeter& m_meter;

    bool m_active = false;
    bool m_ready = false;
    bool m_speaking = false;
    bool m_micMuted = false;
    bool m_agentBusy = false;
    QString m_notice;
    QString m_latestAgentText;
    QString m_latestUserText;
    LiveVoiceTranscript m_transcript;

    QPointer<QWebSocket> m_socket;
    std::shared_ptr<LiveVoiceChunkStream> m_capture;
    std::shared_ptr<void> m_timeout;
    std::shared_ptr<void> m_stats;
    QDateTime m_statsNoted;
    QUuid m_generation = QUuid::createUuid();
    QString m_secret;
    std::optional<QUuid> m_inputRow;
    std::optional<QUuid> m_outputRow;
    QSet<QString> m_handledCalls;
    std::deque<QByteArray> m_inbox;
    bool m_handling = false;

    QStringList m_readQueue;
    bool m_reading = false;
    bool m_readStarted = false;
    bool m_generating = false;
    std::shared_ptr<void> m_readWatchdog;
    std::shared_ptr<void> m_readTimer;
    std::shared_ptr<void> m_utteranceTimer;
};

} // namespace mirovanti
