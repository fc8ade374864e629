/*
 * Runs one live voice conversation over a web socket. start() reads the key and connects; the
 * server's setupComplete starts the microphone, whose chunks drainCapture uploads. Incoming
 * messages wait in m_inbox and pump() handles them one by one, pausing while tool calls are being
 * answered. start() and stop() each set a new m_generation, and callbacks carry the token of their
 * own conversation, so late ones can be told apart and ignored. Failures during a conversation end
 * in stop(), which takes everything down and leaves a notice.
 */
#include "app/Voice/LiveVoiceSession.h"

#include "app/Voice/LiveVoiceAudioIO.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/HostFutures.h"
#include "core/Voice/LiveVoiceAudioError.h"
#include "core/Voice/LiveVoiceChunkStream.h"
#include "core/Voice/LiveVoiceStatistics.h"
#include "core/Voice/LiveVoiceWire.h"
#include "core/Voice/VoiceLog.h"
#include "core/Voice/VoiceMeter.h"

#include <QWebSocket>

namespace mirovanti {

namespace {

// Both the label of a row and the mark by which appendTranscript and finishRow recognise the
// user's speech.
const QString you = QStringLiteral("You");
const QString gemini = QStringLiteral("Gemini");
const QString unreachable = QStringLiteral("Could not reach Gemini. Try again.");
const QString connectionEnded =
    QStringLiteral("Voice connection ended. Check microphone access, network and Gemini API key, then try Talk again.");
constexpr std::chrono::seconds connectLimit {15};
constexpr qsizetype callTextLimit = 32000;

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

LiveVoiceSession::LiveVoiceSession(KeyReader key, std::shared_ptr<LiveVoiceAudioIO> audio, QUrl endpoint,
                                   LiveVoiceToolset toolset, TimerClock clock, QObject* parent)
    : QObject(parent),
      m_key(std::move(key)),
      m_audio(std::move(audio)),
      m_endpoint(std::move(endpoint)),
      m_toolset(std::move(toolset)),
      m_clock(std::move(clock)),
      m_meter(VoiceMeter::shared())
{
    // The audio end is shared and may outlive the session, hence the guarded pointer. Several
    // pieces queued in a row give one speakingChanged, not one each.
    m_audio->onPlaybackChanged = [self = QPointer(this)](bool playing) {
        if (self && self->m_speaking != playing) {
            self->m_speaking = playing;
            Q_EMIT self->speakingChanged();
        }
    };
}

// Passes an empty tool set to the main constructor and fills it afterwards, because the chat tools
// need a pointer to the finished object. sendToChat is looked up at each call, so a later
// replacement is used.
LiveVoiceSession::LiveVoiceSession(KeyReader key, std::shared_ptr<LiveVoiceAudioIO> audio, QUrl endpoint,
                                   std::function<QString(const QString&)> sendToChat,
                                   std::function<QString()> chatStatus, TimerClock clock, QObject* parent)
    : LiveVoiceSession(std::move(key), std::move(audio), std::move(endpoint), {}, std::move(clock), parent)
{
    this->sendToChat = std::move(sendToChat);
    // A tool set kept past the session must not reach a session that is gone.
    m_toolset = LiveVoiceToolset::chat(
        [self = QPointer(this)](const QString& text) {
            return self ? self->sendToChat(text) : QStringLiteral("Voice conversation ended.");
        },
        std::move(chatStatus));
}

LiveVoiceSession::~LiveVoiceSession()
{
    m_audio->onPlaybackChanged = nullptr;
    if (m_active)
        m_audio->stop();
    // The socket is a child and is deleted after this body, by the QObject part. Cut off now, its
    // signals cannot reach members that are already gone.
    if (m_socket)
        m_socket->disconnect(this);
}

void LiveVoiceSession::setActive(bool value)
{
    // Signals are sent on a real change only, so setting the same value twice is harmless; the
    // setters below do the same.
    if (std::exchange(m_active, value) != value)
        Q_EMIT activeChanged();
}

void LiveVoiceSession::setReady(bool value)
{
    if (std::exchange(m_ready, value) != value)
        Q_EMIT readyChanged();
}

void LiveVoiceSession::setNotice(const QString& value)
{
    if (m_notice != value) {
        m_notice = value;
        Q_EMIT noticeChanged();
    }
}

void LiveVoiceSession::setMicMuted(bool muted)
{
    if (std::exchange(m_micMuted, muted) != muted)
        Q_EMIT micMutedChanged();
}

// Does nothing while a conversation is active. A missing or unreadable key changes the notice and
// nothing else, as the state is touched only after both checks.
void LiveVoiceSession::start()
{
    if (m_active)
        return;
    std::optional<QString> key;
    try {
        key = m_key();
    } catch (const std::exception&) {
        setNotice(QStringLiteral("Could not read the Gemini API key from Keychain."));
        return;
    }
    if (!key || key->isEmpty()) {
        setNotice(QStringLiteral("Add your Gemini API key in Settings → Voice."));
        return;
    }
    // Kept for the connection request and for removing the key from texts that are passed on or
    // shown; stop() clears it.
    m_secret = *key;
    setActive(true);
    setNotice(QStringLiteral("Connecting to Gemini Live…"));
    m_handledCalls.clear();
    // Without an open row, the first transcript of this conversation starts a row of its own
    // instead of continuing an old one.
    m_inputRow.reset();
    m_outputRow.reset();
    resetVoiceOnly();
    // Each text is paired with its signal, and a text that is already empty sends none.
    for (auto [text, signal] : {std::pair {&m_latestAgentText, &LiveVoiceSession::latestAgentTextChanged},
                                std::pair {&m_latestUserText, &LiveVoiceSession::latestUserTextChanged}})
        if (!text->isEmpty()) {
            text->clear();
            Q_EMIT(this->*signal)();
        }
    // Set before the timers and the socket are made, as they take this token with them.
    m_generation = QUuid::createUuid();
    m_meter.reset();
    VoiceLog::write(QStringLiteral("start mode=%1 languages=%2 vocabulary=%3 micMuted=%4")
                        .arg(m_toolset.voiceOnly ? QStringLiteral("voice-only") : QStringLiteral("tools"))
                        .arg(m_toolset.languageCodes.size())
                        .arg(m_toolset.vocabulary.size())
                        .arg(yesNo(m_micMuted)));
    startStats(m_generation);
    connectSocket(m_generation);
}

void LiveVoiceSession::connectSocket(QUuid token)
{
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    // Text and binary messages both end up as UTF-8 bytes on one path.
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) { receive(text.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, &LiveVoiceSession::receive);
    connect(socket, &QWebSocket::connected, this, [this, token] {
        if (current(token) && !send(LiveVoiceWire::setup(m_toolset)))
            failReceive(token, false);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, token] { failReceive(token, false); });
    // One failure can raise both error and disconnected. The first ends the conversation and makes
    // the token stale, so the second does nothing.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, token] { failReceive(token, false); });
    // Covers a connection that opens but is not answered with setupComplete within 15 seconds.
    m_timeout = m_clock.after(connectLimit, [self = QPointer(this), token] {
        if (self && self->current(token) && !self->m_ready)
            self->stop(QStringLiteral("Gemini did not finish connecting. Check the key, model access and network."));
    });
    // Opened last, with the handlers in place, so no early signal is missed.
    socket->open(LiveVoiceWire::request(m_endpoint, m_secret));
}

void LiveVoiceSession::failReceive(QUuid token, bool microphoneRefused)
{
    // A report from an earlier conversation, or a second one for the same failure, must not
    // replace the notice already shown.
    if (!current(token) || !m_active)
        return;
    stop(microphoneRefused
             ? QStringLiteral("Microphone access was denied. Enable it in Settings → Privacy → Microphone.")
             : connectionEnded);
}

void LiveVoiceSession::receive(QByteArray bytes)
{
    m_inbox.push_back(std::move(bytes));
    pump();
}

// Handles waiting messages in the order they came. While m_handling is set the loop stops and
// messages collect in m_inbox; runCalls clears the flag and calls this again. A stop() during
// handling ends the loop too, as it clears m_active and the inbox.
void LiveVoiceSession::pump()
{
    while (!m_handling && !m_inbox.empty() && m_active) {
        const QByteArray bytes = std::move(m_inbox.front());
        m_inbox.pop_front();
        // Taken before handling: if the message itself ended the conversation, an exception after
        // that carries a stale token and is ignored.
        const QUuid token = m_generation;
        try {
            if (std::optional<Json> message = LiveVoiceWire::parse(bytes))
                handle(*message, token);
        } catch (const LiveVoiceAudioError& error) {
            // A refused microphone gets its own notice, since the user has to change a setting;
            // other failures get the general one.
            failReceive(token, error.failure() == LiveVoiceAudioError::Failure::permission);
        } catch (const std::exception&) {
            failReceive(token, false);
        }
    }
}

// Looks at the parts of one message in a fixed order. An error or goAway ends the conversation and
// the rest is skipped. After steps that can end it, the token is checked again before the next
// part is touched.
void LiveVoiceSession::handle(const Json& message, QUuid token)
{
    LiveVoiceStatistics::count(message, m_meter);
    if (const auto error = message.find("error"); error != message.end()) {
        // The code is logged only if it is an integer; a missing or odd one is written as "-".
        const auto code = error->is_object() ? error->find("code") : error->end();
        VoiceLog::write(QStringLiteral("server error code=")
                        + (error->is_object() && code != error->end() && code->is_number_integer()
                               ? QString::number(code->get<qint64>())
                               : QStringLiteral("-")));
        stop(QStringLiteral("Gemini rejected the voice session. Check your API key, quota and model access."));
        return;
    }
    if (message.contains("goAway")) {
        VoiceLog::write(QStringLiteral("server goAway"));
        stop(QStringLiteral(
            "Gemini's connection time limit was reached. Press Talk to start a new voice conversation."));
        return;
    }
    if (message.contains("setupComplete") && !m_ready) {
        setupComplete(token);
        if (!current(token) || !m_active)
            return;
    }
    if (const Json* content = LiveVoiceWire::object(message, "serverContent")) {
        if (m_toolset.voiceOnly)
            handleVoiceOnly(*content, token);
        else
            handleContent(*content);
        if (!current(token))
            return;
    }
    // Cancelled ids count as handled, so runCalls skips them. As this comes before the calls
    // below, it also covers calls in the same message.
    if (const Json* cancellation = LiveVoiceWire::object(message, "toolCallCancellation"))
        if (std::optional<QStringList> ids = stringArray(cancellation->value("ids", Json())))
            for (const QString& id : *ids)
                m_handledCalls.insert(id);
    if (const Json* toolCall = LiveVoiceWire::object(message, "toolCall")) {
        const auto calls = toolCall->find("functionCalls");
        // One entry that is not an object makes the whole list ignored, because runCalls reads
        // members of each.
        if (calls != toolCall->end() && calls->is_array()
            && std::all_of(calls->begin(), calls->end(), [](const Json& c) { return c.is_object(); })) {
            // Set before the first call, so messages that arrive during an answer wait. The calls
            // are copied to the heap because the message is gone by the time a later answer comes.
            m_handling = true;
            runCalls(std::make_shared<Json>(*calls), 0, token);
        }
    }
}

void LiveVoiceSession::setupComplete(QUuid token)
{
    // Cancels the connection time limit.
    m_timeout.reset();
    // A failure here throws up to pump(), which picks the notice by its kind.
    std::shared_ptr<LiveVoiceChunkStream> stream = m_audio->start();
    // If the conversation ended during the start, the audio just started has no user and is
    // stopped again.
    if (!current(token) || !m_active) {
        m_audio->stop();
        return;
    }
    setReady(true);
    setNotice(QString());
    VoiceLog::write(QStringLiteral("setupComplete; microphone started micMuted=%1 queuedReads=%2")
                        .arg(yesNo(m_micMuted))
                        .arg(m_readQueue.size()));
    flushReads();
    m_capture = stream;
    connect(stream.get(), &LiveVoiceChunkStream::available, this, [this, token] { drainCapture(token); });
    // Chunks that came in before the signal was connected would otherwise wait for the next one.
    drainCapture(token);
}

// Sends chunks until the stream has none left. The condition is checked before each chunk, since
// the conversation can end between two of them.
void LiveVoiceSession::drainCapture(QUuid token)
{
    while (current(token) && m_capture) {
        std::optional<QByteArray> chunk = m_capture->next();
        if (!chunk)
            return;
        // Muted chunks are taken out and dropped rather than left in the stream, so unmuting does
        // not send what was said while muted.
        if (m_micMuted) {
            m_meter.muted();
            continue;
        }
        if (!send(LiveVoiceWire::realtimeAudio(*chunk))) {
            stop(QStringLiteral("Voice upload stopped. Check your connection and try Talk again."));
            return;
        }
        m_meter.uploaded(chunk->size());
    }
}

// Returns how many pieces were queued. Pieces that are not valid Base64 or are refused for their
// format are counted and skipped; other audio failures pass up to pump() and end the conversation.
int LiveVoiceSession::playModelAudio(const Json& content)
{
    int played = 0;
    for (const std::optional<QByteArray>& audio : LiveVoiceWire::modelAudio(content)) {
        // A piece that cannot be played is dropped; the conversation goes on.
        if (!audio) {
            m_meter.count(QStringLiteral("badAudio"));
            VoiceLog::write(QStringLiteral("model audio skipped: not Base64"));
            continue;
        }
        try {
            m_audio->play(*audio);
            ++played;
        } catch (const LiveVoiceAudioError& error) {
            if (error.failure() != LiveVoiceAudioError::Failure::format)
                throw;
            m_meter.count(QStringLiteral("badAudio"));
            VoiceLog::write(QStringLiteral("model audio skipped: bytes=%1").arg(audio->size()));
        }
    }
    return played;
}

void LiveVoiceSession::handleContent(const Json& content)
{
    const bool interrupted = LiveVoiceWire::flag(content, "interrupted");
    // The old speech is dropped and its row closed before the transcripts below are read, so text
    // in the same message starts a new row. Audio in an interrupted message is not played.
    if (interrupted) {
        m_audio->interrupt();
        finishRow(m_outputRow);
    }
    if (const auto input = content.find("inputTranscription"); input != content.end())
        appendTranscript(*input, you, m_inputRow);
    if (const auto output = content.find("outputTranscription"); output != content.end())
        appendTranscript(*output, gemini, m_outputRow);
    if (!interrupted)
        playModelAudio(content);
    if (LiveVoiceWire::flag(content, "turnComplete")) {
        finishRow(m_inputRow);
        finishRow(m_outputRow);
    }
}

// Answers the calls one after another. A started call returns from here with m_handling still set,
// and its continuation goes on at the next index. With calls a, b and c, where b was handled
// before, a is run, the continuation starts at 1, skips b and runs c; after c the index is 3 and
// the inbox is taken up again.
void LiveVoiceSession::runCalls(std::shared_ptr<Json> calls, std::size_t index, QUuid token)
{
    for (; index < calls->size(); ++index) {
        const Json& call = (*calls)[index];
        const std::optional<QString> id = LiveVoiceWire::string(call, "id");
        const std::optional<QString> name = LiveVoiceWire::string(call, "name");
        // A call without id or name cannot be answered, and a repeated id must not run its tool
        // twice.
        if (!id || !name || m_handledCalls.contains(*id))
            continue;
        m_handledCalls.insert(*id);
        Json arguments = call.contains("args") && call["args"].is_object() ? call["args"] : Json::object();
        const std::optional<QString> text = LiveVoiceWire::string(arguments, "text");
        // Exactly 32000 characters still pass; a longer text is answered at once without reaching
        // the tool.
        if (text && text::characterCount(*text) > callTextLimit) {
            respond(*id, *name, liveVoiceTextRequired, token);
            if (!current(token))
                return;
            continue;
        }
        // The key is taken out of the string arguments before a tool sees them. This covers the
        // top level, not strings nested in arrays or objects.
        for (auto& [member, value] : arguments.items())
            if (value.is_string())
                value = LiveVoiceWire::redacted(value.get<QString>(), m_secret);
        // Without a handler the model still gets an answer, through the same path as a real one.
        QFuture<QString> answer = m_toolset.handle ? m_toolset.handle(*name, arguments)
                                                   : QtFuture::makeReadyFuture(QStringLiteral("Unknown tool."));
        receivedBy(this, answer).then(this, [this, calls, index, token, id = *id, name = *name](QFuture<QString> done) {
            // m_handling is left alone here: stop() has already cleared it, and by now it may
            // belong to a newer conversation.
            if (!current(token))
                return;
            QString result;
            try {
                // Rethrows a failure of the tool, which ends the conversation below.
                result = LiveVoiceWire::redacted(awaitHostResult(done), m_secret);
            } catch (const std::exception&) {
                m_handling = false;
                failReceive(token, false);
                return;
            }
            respond(id, name, result, token);
            // A failed send in respond() ends the conversation, and then the remaining calls must
            // not run.
            if (!current(token))
                return;
            runCalls(calls, index + 1, token);
        });
        return;
    }
    m_handling = false;
    pump();
}

void LiveVoiceSession::respond(const QString& id, const QString& name, const QString& result, QUuid token)
{
    // The result is reported to onToolResult only after the socket took it. On failure the flag is
    // cleared and the conversation ends.
    if (!send(LiveVoiceWire::toolResponse(id, name, result))) {
        m_handling = false;
        failReceive(token, false);
        return;
    }
    if (onToolResult)
        onToolResult(name, result);
}

// False means there is no connected socket or it took no bytes. Nothing is queued for later, so
// the callers decide whether the conversation ends.
bool LiveVoiceSession::send(const Json& message)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return m_socket->sendTextMessage(QString::fromUtf8(LiveVoiceWire::encode(message))) > 0;
}

bool LiveVoiceSession::sendUserTurn(const QString& text)
{
    return send(LiveVoiceWire::clientContent(text, m_secret));
}

void LiveVoiceSession::sendTurn(const QString& text, const QString& failure)
{
    // Remembered before sending, so a failure does not stop a conversation that began in the
    // meantime.
    const QUuid token = m_generation;
    if (!sendUserTurn(text) && current(token))
        stop(failure);
}

void LiveVoiceSession::say(const QString& text)
{
    // Ignored before the setup is complete; longer texts are cut to their first 4000 characters.
    if (m_ready)
        sendTurn(text::leadingCharacters(text, 4000), unreachable);
}

void LiveVoiceSession::setAgentBusy(bool busy)
{
    if (busy == m_agentBusy)
        return;
    m_agentBusy = busy;
    Q_EMIT agentBusyChanged();
}

// Hands the model the first 2000 characters of a chat reply to sum up aloud, with the key taken
// out. Does nothing unless the conversation is ready.
void LiveVoiceSession::announceCompletion(const QString& text)
{
    if (!m_ready)
        return;
    const QUuid token = m_generation;
    const QString excerpt = LiveVoiceWire::redacted(text::leadingCharacters(text, 2000), m_secret);
    if (!sendUserTurn(QStringLiteral("The chat agent finished. Briefly summarize this reply in the user's language. "
                                     "Reply data:\n")
                      + excerpt)
        && current(token))
        stop(QStringLiteral("Could not deliver the chat reply to Gemini. Try Talk again."));
}

void LiveVoiceSession::interrupt()
{
    if (m_toolset.voiceOnly) {
        interruptReading();
        return;
    }
    // Local playback falls silent first, without waiting for the server. The model is told only
    // once the conversation is ready.
    m_audio->interrupt();
    finishRow(m_outputRow);
    if (m_ready)
        sendTurn(QStringLiteral("Stop — the user interrupted you. Wait for them."), unreachable);
}

// Ends the conversation and shows the text as the notice; an empty text clears it. Called while
// inactive, it still resets the state and the notice but writes no log line and leaves the audio
// alone.
void LiveVoiceSession::stop(const QString& text)
{
    // Has to come before m_secret is cleared below, or the key could not be found in the text.
    const QString notice = LiveVoiceWire::redacted(text, m_secret);
    if (m_active)
        VoiceLog::write(VoiceMeter::line(QStringLiteral("stop reason=\"") + notice + QStringLiteral("\" totals"),
                                         m_meter.runningTotals(), std::nullopt));
    m_stats.reset();
    // Changed early, so callbacks set off by the steps below already find their token stale.
    m_generation = QUuid::createUuid();
    // Remembered because the next line overwrites it and the audio is stopped only further down.
    const bool wasActive = m_active;
    setActive(false);
    setReady(false);
    m_timeout.reset();
    if (m_capture) {
        m_capture->disconnect(this);
        m_capture.reset();
    }
    m_inbox.clear();
    m_handling = false;
    resetVoiceOnly();
    if (QWebSocket* socket = m_socket) {
        // Disconnected before closing, or the socket's own disconnected signal would come back as
        // a failure. It is deleted later because this may be running inside one of its signals.
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeNormal);
        socket->deleteLater();
        m_socket = nullptr;
    }
    if (wasActive)
        m_audio->stop();
    m_secret.clear();
    setNotice(notice);
}

// Adds a piece of speech to the speaker's open row or opens a new one. onRow hears of a row when
// it opens and again from finishRow; the growth in between is told by rowsChanged alone. If
// nothing was written, no signal is sent.
void LiveVoiceSession::appendTranscript(const Json& value, const QString& speaker, std::optional<QUuid>& rowID)
{
    const std::optional<LiveVoiceTranscript::Written> written = m_transcript.append(value, speaker, rowID, m_secret);
    if (!written)
        return;
    Q_EMIT rowsChanged();
    if (written->opened && onRow)
        onRow(written->row);
    if (speaker == you) {
        m_latestUserText = written->row.text;
        Q_EMIT latestUserTextChanged();
    } else {
        m_latestAgentText = written->row.text;
        Q_EMIT latestAgentTextChanged();
    }
    if (LiveVoiceWire::flag(value, "finished"))
        finishRow(rowID);
}

// Closes the row, if one is open; otherwise nothing is sent, so calling it twice does no harm.
void LiveVoiceSession::finishRow(std::optional<QUuid>& rowID)
{
    const std::optional<Row> row = m_transcript.finish(rowID);
    if (!row)
        return;
    Q_EMIT rowsChanged();
    if (onRow)
        onRow(*row);
    // In voice-only mode a finished row of the user is also a command: " open the log " goes out
    // as "open the log", and a blank one is dropped. The pending utterance timer is cancelled, as
    // the row is already closed.
    if (m_toolset.voiceOnly && row->speaker == you) {
        m_utteranceTimer.reset();
        const QString utterance = row->text.trimmed();
        if (!utterance.isEmpty()) {
            m_meter.count(QStringLiteral("utteranceForwarded"));
            if (onUtterance)
                onUtterance(utterance);
        }
    }
}

// Writes one log line per interval. The timer fires once and starts the next itself, so the chain
// ends when stop() resets m_stats or the token is stale.
void LiveVoiceSession::startStats(QUuid token)
{
    m_statsNoted = m_clock.now();
    m_stats = m_clock.after(statsInterval, [self = QPointer(this), token] {
        if (!self || !self->current(token))
            return;
        const QDateTime now = self->m_clock.now();
        // Measured by the clock instead of taken from the interval, since a timer can fire late:
        // 10500 ms gives 10.5 seconds.
        const double seconds = double(self->m_statsNoted.msecsTo(now)) / 1000.0;
        VoiceLog::write(VoiceMeter::line(
            LiveVoiceStatistics::label(self->m_ready, self->m_reading, self->m_generating, self->m_readQueue.size()),
            self->m_meter.snapshot(), seconds));
        self->startStats(token);
    });
}

} // namespace mirovanti
