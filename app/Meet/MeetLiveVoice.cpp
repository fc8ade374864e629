/*
 * Connects a live voice session to the meeting's voice client interface. The session's separate
 * change signals all become one general signal, and its transcript rows are copied into the
 * client's own row form and handed to its callback.
 */
#include "app/Meet/MeetLiveVoice.h"

#include "app/Voice/LiveVoiceAudio.h"
#include "core/Voice/LiveVoiceKey.h"
#include "core/Voice/LiveVoiceWire.h"

namespace mirovanti {

MeetLiveVoice::MeetLiveVoice(LiveVoiceSession::KeyReader key, std::shared_ptr<LiveVoiceAudioIO> audio, QUrl endpoint,
    LiveVoiceToolset toolset)
    : m_session(std::move(key), std::move(audio), std::move(endpoint), std::move(toolset))
{
    // Listeners learn only that something changed and must read the getters again to see what.
    for (auto signal : {&LiveVoiceSession::activeChanged, &LiveVoiceSession::readyChanged, &LiveVoiceSession::speakingChanged,
             &LiveVoiceSession::latestAgentTextChanged, &LiveVoiceSession::latestUserTextChanged,
             &LiveVoiceSession::noticeChanged, &LiveVoiceSession::micMutedChanged})
        connect(&m_session, signal, this, &MeetVoiceClient::changed);
    // The callback is looked up for each row, so it may be set after construction; rows arriving
    // before that are dropped.
    m_session.onRow = [this](const LiveVoiceSession::Row& row) {
        if (onRow)
            onRow({row.id, row.speaker, row.text, row.finished});
    };
}

std::unique_ptr<MeetVoiceClient> MeetLiveVoice::standard(LiveVoiceToolset toolset)
{
    return std::make_unique<MeetLiveVoice>([] { return LiveVoiceKey().get(); }, std::make_shared<LiveVoiceAudio>(),
        LiveVoiceWire::endpoint(), std::move(toolset));
}

// The turn is sent, or the client stopped itself, before this returns.
QFuture<void> MeetLiveVoice::announceCompletion(const QString& text)
{
    m_session.announceCompletion(text);
    return QtFuture::makeReadyFuture();
}

} // namespace mirovanti
