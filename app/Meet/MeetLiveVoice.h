/*
 * Adapts a live voice session to the interface the meeting uses. The session is owned by value and
 * holds the state: getters read straight from it and commands go straight to it, so nothing is
 * cached here that could fall out of step. Changes come back through the base class's signal and
 * row callback.
 */
#pragma once

#include "app/Meet/MeetVoiceClient.h"
#include "app/Voice/LiveVoiceSession.h"

#include <memory>

namespace mirovanti {

// The meeting's voice client over a live Gemini conversation. Main thread.
class MeetLiveVoice final : public MeetVoiceClient {
    Q_OBJECT
public:
    // Key reader, audio and endpoint are passed in, so a caller can supply others than the
    // standard ones.
    MeetLiveVoice(LiveVoiceSession::KeyReader key, std::shared_ptr<LiveVoiceAudioIO> audio, QUrl endpoint,
        LiveVoiceToolset toolset);
    // With the keychain's Gemini key, the sound devices and Gemini's own endpoint.
    static std::unique_ptr<MeetVoiceClient> standard(LiveVoiceToolset toolset);

    bool ready() const override { return m_session.ready(); }
    bool active() const override { return m_session.active(); }
    bool speaking() const override { return m_session.speaking(); }
    QString latestAgentText() const override { return m_session.latestAgentText(); }
    QString latestUserText() const override { return m_session.latestUserText(); }
    QString notice() const override { return m_session.notice(); }
    bool micMuted() const override { return m_session.micMuted(); }
    void setMicMuted(bool muted) override { m_session.setMicMuted(muted); }

    void start() override { m_session.start(); }
    void stop(const QString& reason) override { m_session.stop(reason); }
    void interrupt() override { m_session.interrupt(); }
    void say(const QString& text) override { m_session.say(text); }
    QFuture<void> announceCompletion(const QString& text) override;

    // Read-only, so that changes to the session go through the client's own methods.
    const LiveVoiceSession& session() const { return m_session; }

private:
    LiveVoiceSession m_session;
};

} // namespace mirovanti
