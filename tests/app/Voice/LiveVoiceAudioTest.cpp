#include "app/Voice/LiveVoiceAudio.h"
#include "core/Voice/LiveVoiceAudioError.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The machines the tests run on have no sound card: the audio end says so
// with its format failure, and its other operations are harmless.
TEST(LiveVoiceAudioTest, withoutSoundDevicesStartFailsAndTheRestIsHarmless)
{
    LiveVoiceAudio audio;
    std::vector<bool> changes;
    audio.onPlaybackChanged = [&](bool playing) { changes.push_back(playing); };
    EXPECT_THROW(audio.play(QByteArray(2, '\0')), LiveVoiceAudioError);
    audio.interrupt();
    audio.stop();
    audio.stop();
    EXPECT_EQ(changes, (std::vector<bool> {false, false, false}));
    try {
        audio.start();
        audio.stop();
        GTEST_SKIP() << "this machine has sound devices";
    } catch (const LiveVoiceAudioError& error) {
        EXPECT_EQ(error.failure(), LiveVoiceAudioError::Failure::format);
    }
}

} // namespace
