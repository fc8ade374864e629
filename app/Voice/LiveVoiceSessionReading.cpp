// Voice-only mode: the model's own replies stay unheard, the person's
// utterances go to the owner, and queued texts are read aloud one at a time
// under watchdogs.

#include "app/Voice/LiveVoiceAudioIO.h"
#include "app/Voice/LiveVoiceSession.h"
#include "core/Voice/LiveVoiceWire.h"
#include "core/Voice/VoiceLog.h"
#include "core/Voice/VoiceMeter.h"

namespace mirovanti {

// A text that can't go out yet stays queued: flushReads leaves it there while the session isn't
// ready, another read is running or the model is still generating.
void LiveVoiceSession::readAloud(const QString& text)
{
    m_readQueue << text;
    flushReads();
}

// Transcripts and audio are handled before the end-of-turn flags, so audio arriving in the same
// message as turnComplete is still played before the read ends.
void LiveVoiceSession::handleVoiceOnly(const Json& content, QUuid token)
{
    const bool interrupted = LiveVoiceWire::flag(content, "interrupted");
    const bool turnComplete = LiveVoiceWire::flag(content, "turnComplete");
    const bool generationComplete = LiveVoiceWire::flag(content, "generationComplete");

    if (const Json* input = LiveVoiceWire::object(content, "inputTranscription")) {
        const std::optional<QString> text = LiveVoiceWire::string(*input, "text");
        if (text && !text->isEmpty()) {
            appendTranscript(*input, QStringLiteral("You"), m_inputRow);
            // Each non-empty piece starts the silence wait anew: with the default 1800 ms, pieces
            // at 0 and 1 s finish the row at 2.8 s, unless the model's turn ends first.
            scheduleUtteranceEnd(token);
        }
    }
    if (!m_reading)
        if (const Json* output = LiveVoiceWire::object(content, "outputTranscription"); output && output->contains("text"))
            m_generating = true;
    if (!interrupted)
        if (const Json* turn = LiveVoiceWire::object(content, "modelTurn")) {
            const auto parts = turn->find("parts");
            if (parts != turn->end() && parts->is_array()
                && std::all_of(parts->begin(), parts->end(), [](const Json& p) { return p.is_object(); })) {
                if (!m_reading) {
                    // An empty array passes the all_of test too, and must not mark the model as
                    // generating.
                    if (!parts->empty()) {
                        m_generating = true;
                        m_meter.count(QStringLiteral("modelAudioMuted"), int(parts->size()));
                    }
                } else if (const int played = playModelAudio(content); played > 0) {
                    // exchange returns the old value, so readPlayed counts once per read. The flag
                    // turns true only when audio was really played, which is how the turn-end code
                    // below tells this read from an earlier reply.
                    if (!std::exchange(m_readStarted, true))
                        m_meter.count(QStringLiteral("readPlayed"));
                    m_meter.count(QStringLiteral("readAudioPlayed"), played);
                    armReadWatchdog(readIdleTimeout);
                }
            }
        }
    if (generationComplete || turnComplete)
        finishRow(m_inputRow);
    // Finishing a row can reach the owner's hooks; if the run changed meanwhile, the read state
    // below no longer belongs to this message.
    if (!current(token))
        return;
    if (m_reading && m_readStarted) {
        if (interrupted) {
            m_audio->interrupt();
            m_meter.count(QStringLiteral("readInterrupted"));
            endRead();
        } else if (turnComplete) {
            endRead();
        }
    } else if (m_reading) {
        // No audio of this read has played yet, so the turn end is taken for an earlier reply's;
        // it is counted and the read goes on waiting.
        if (turnComplete || interrupted)
            m_meter.count(QStringLiteral("readStaleTurnEnd"));
    } else if (turnComplete || interrupted || generationComplete) {
        m_generating = false;
        flushReads();
    }
}

void LiveVoiceSession::flushReads()
{
    if (!m_toolset.voiceOnly || !m_ready || m_reading || m_readQueue.isEmpty())
        return;
    if (m_generating) {
        // Armed once per wait, so texts queued meanwhile don't push the deadline back: with 3000
        // ms, one queued at 0 s and another at 2 s still let the first go at 3 s.
        if (!m_readTimer)
            m_readTimer = m_clock.after(readWait, [self = QPointer(this), token = m_generation] {
                if (!self || !self->current(token))
                    return;
                // Cleared before flushing, because flushReads may return early and a leftover
                // handle would keep later waits from being armed.
                self->m_readTimer.reset();
                self->m_generating = false;
                self->flushReads();
            });
        return;
    }
    m_readTimer.reset();
    // Set before sending, so a flush arriving during the send stops at the guard above. The text
    // leaves the queue here and a timeout does not put it back.
    m_reading = true;
    m_readStarted = false;
    m_meter.count(QStringLiteral("readSent"));
    armReadWatchdog(readStartTimeout);
    sendTurn(QStringLiteral("READ ALOUD:\n") + m_readQueue.takeFirst(), QStringLiteral("Could not reach Gemini. Try again."));
}

void LiveVoiceSession::armReadWatchdog(std::chrono::milliseconds after)
{
    m_readWatchdog = m_clock.after(after, [self = QPointer(this), token = m_generation] {
        if (!self || !self->current(token) || !self->m_reading)
            return;
        self->m_meter.count(self->m_readStarted ? QStringLiteral("readIdleTimeout") : QStringLiteral("readStartTimeout"));
        VoiceLog::write(QStringLiteral("read timeout started=")
                        + (self->m_readStarted ? QStringLiteral("true") : QStringLiteral("false")));
        // The model may still be answering the read given up on, so the next text waits for a turn
        // end or readWait. By default, a read silent for 8 s lets the next one out at 11 s at the
        // latest.
        self->m_generating = true;
        self->m_readWatchdog.reset();
        self->endRead();
    });
}

void LiveVoiceSession::endRead()
{
    // Must be cleared before flushReads, which sends nothing while a read is marked as running.
    m_reading = false;
    m_readStarted = false;
    m_readWatchdog.reset();
    flushReads();
}

void LiveVoiceSession::interruptReading()
{
    m_audio->interrupt();
    // Taken before m_reading is cleared: a cancelled read leaves the model generating, and a text
    // queued next has to wait for that.
    m_generating = m_generating || m_reading;
    m_reading = false;
    m_readStarted = false;
    m_readWatchdog.reset();
    m_meter.count(QStringLiteral("readCancelledByPerson"), int(m_readQueue.size()));
    m_readQueue.clear();
}

void LiveVoiceSession::scheduleUtteranceEnd(QUuid token)
{
    m_utteranceTimer = m_clock.after(utteranceSilence, [self = QPointer(this), token] {
        if (self && self->current(token))
            self->finishRow(self->m_inputRow);
    });
}

// Unlike interruptReading, this also forgets m_generating and the wait timer. A timer from an old
// run returns without clearing its handle, which would block the next run's wait.
void LiveVoiceSession::resetVoiceOnly()
{
    m_reading = false;
    m_readStarted = false;
    m_readWatchdog.reset();
    m_generating = false;
    m_readQueue.clear();
    m_utteranceTimer.reset();
    m_readTimer.reset();
}

} // namespace mirovanti
