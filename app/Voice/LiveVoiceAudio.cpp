/*
 * Runs the default microphone and speaker for a live voice conversation. start() checks both
 * formats, then builds one Devices object that holds everything until stop(). Microphone data goes
 * from the audio source on the capture thread through the capture path into the chunk stream;
 * speech goes from play() into the playback queue, from which the sink pulls it through
 * PlaybackDevice. What was played is also handed to the capture path's canceller, so the two
 * directions are tied together and have to be taken down in a set order. Whether m_devices is set
 * tells the methods if audio is running.
 */
#include "app/Voice/LiveVoiceAudio.h"

#include "core/Voice/LiveVoiceAudioError.h"
#include "core/Voice/LiveVoiceChunkStream.h"
#include "core/Voice/LiveVoicePlayback.h"
#include "core/Voice/VoiceCapturePath.h"
#include "core/Voice/VoiceLog.h"
#include "core/Voice/VoiceMeter.h"

#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>
#include <QThread>

namespace mirovanti {

namespace {

constexpr int captureFrames = 1024;

// Gives nothing for a sample format without a counterpart, which start() then refuses.
std::optional<VoiceAudioFormat> voiceFormat(const QAudioFormat& format)
{
    VoiceAudioFormat::Sample sample;
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        sample = VoiceAudioFormat::Sample::uint8;
        break;
    case QAudioFormat::Int16:
        sample = VoiceAudioFormat::Sample::int16;
        break;
    case QAudioFormat::Int32:
        sample = VoiceAudioFormat::Sample::int32;
        break;
    case QAudioFormat::Float:
        sample = VoiceAudioFormat::Sample::float32;
        break;
    default:
        return std::nullopt;
    }
    return VoiceAudioFormat {format.sampleRate(), format.channelCount(), sample, quint32(format.channelConfig())};
}

// Throws, so the code after a failed check in a caller does not run.
void refuse()
{
    throw LiveVoiceAudioError(LiveVoiceAudioError::Failure::format);
}

// Lives on the capture thread: reads the microphone and cuts what it gives
// into capture buffers.
class CaptureWorker : public QObject {
public:
    // Only stores its arguments, since it runs on the caller's thread. The audio source is made in
    // begin(), on the capture thread whose event loop serves it.
    CaptureWorker(QAudioDevice device, QAudioFormat format, VoiceCapturePath& path,
                  std::shared_ptr<LiveVoiceChunkStream> stream)
        : m_device(std::move(device)), m_format(format), m_path(path), m_stream(std::move(stream))
    {
    }

    void begin()
    {
        m_source = new QAudioSource(m_device, m_format, this);
        // Room for four capture buffers, 4096 frames or about 85 ms at 48 kHz, so a short delay in
        // reading loses nothing.
        m_source->setBufferSize(m_format.bytesForFrames(captureFrames * 4));
        QIODevice* input = m_source->start();
        if (!input)
            return;
        connect(input, &QIODevice::readyRead, this, [this, input] {
            m_pending += input->readAll();
            const qsizetype buffer = m_format.bytesForFrames(captureFrames);
            // The device gives pieces of varying length, the path takes whole buffers. With 2500
            // frames pending, two buffers of 1024 are processed and 452 frames wait for the next
            // read. A buffer for which the path gives no chunk is still used up.
            while (m_pending.size() >= buffer) {
                if (std::optional<LiveVoiceDownsampler::Chunk> chunk =
                        m_path.process(QByteArrayView(m_pending.constData(), buffer)))
                    m_stream->yield(std::move(chunk->data));
                m_pending.remove(0, buffer);
            }
        });
    }

    // Has to run on the capture thread, where the source was made.
    void end()
    {
        if (m_source)
            m_source->stop();
        delete m_source;
        m_source = nullptr;
    }

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    VoiceCapturePath& m_path;
    std::shared_ptr<LiveVoiceChunkStream> m_stream;
    QAudioSource* m_source = nullptr;
    QByteArray m_pending;
};

// What the speaker pulls: the queued speech, then silence.
class PlaybackDevice : public QIODevice {
public:
    explicit PlaybackDevice(LiveVoicePlayback& playback) : m_playback(playback) {}
    bool isSequential() const override { return true; }
    // Reports plenty of data at all times, so the sink keeps pulling through pauses in the speech.
    qint64 bytesAvailable() const override { return std::numeric_limits<int>::max(); }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        m_playback.read(data, size);
        // The full size is reported even when less speech was queued, as the rest is silence; a
        // shorter count could look like the end of the data.
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    LiveVoicePlayback& m_playback;
};

} // namespace

// Members are destroyed in reverse order, and the order matters: the sink goes before the device
// it pulls from, that before the playback it reads, and the playback before the path whose
// canceller it calls.
struct LiveVoiceAudio::Devices {
    std::unique_ptr<VoiceCapturePath> path;
    std::shared_ptr<LiveVoiceChunkStream> stream;
    QThread captureThread;
    CaptureWorker* worker = nullptr;
    std::unique_ptr<LiveVoicePlayback> playback;
    std::unique_ptr<PlaybackDevice> speaker;
    std::unique_ptr<QAudioSink> sink;

    ~Devices()
    {
        // Waits until the source is stopped and deleted on its own thread. The thread must still
        // be running for this, and the caller must not be that thread, or the wait would not end.
        if (worker)
            QMetaObject::invokeMethod(worker, [w = worker] { w->end(); }, Qt::BlockingQueuedConnection);
        captureThread.quit();
        captureThread.wait();
        // No thread runs the worker any more, so it can be deleted from here, before the path it
        // refers to.
        delete worker;
        if (sink)
            sink->stop();
        // Finished after capture has ended, so no chunk follows the end of the stream.
        if (stream)
            stream->finish();
    }
};

LiveVoiceAudio::LiveVoiceAudio(QObject* parent) : QObject(parent) {}

// Defined here because Devices is incomplete in the header; destroying m_devices takes the audio
// down.
LiveVoiceAudio::~LiveVoiceAudio() = default;

std::shared_ptr<LiveVoiceChunkStream> LiveVoiceAudio::start()
{
    // This desktop asks no permission of its own for the microphone.
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (input.isNull() || output.isNull())
        refuse();
    const QAudioFormat inputFormat = input.preferredFormat();
    const std::optional<VoiceAudioFormat> microphone = voiceFormat(inputFormat);
    QAudioFormat speech;
    speech.setSampleRate(LiveVoicePlayback::inputRate);
    speech.setChannelCount(1);
    speech.setSampleFormat(QAudioFormat::Int16);
    // Prefers the speech's own format, mono 16-bit, and falls back to the speaker's preferred one
    // if the device does not take it.
    const QAudioFormat outputFormat = output.isFormatSupported(speech) ? speech : output.preferredFormat();
    const std::optional<VoiceAudioFormat> speaker = voiceFormat(outputFormat);
    if (!microphone || !speaker)
        refuse();
    auto devices = std::make_unique<Devices>();
    devices->path = VoiceCapturePath::make(*microphone, VoiceMeter::shared());
    // The downsampler made here is thrown away; it only tests whether the speaker's format can be
    // converted.
    if (!devices->path || !LiveVoiceDownsampler::make(*speaker))
        refuse();
    VoiceLog::write(devices->path->inputLine());

    devices->playback = std::make_unique<LiveVoicePlayback>(*speaker);
    devices->playback->onPlaybackChanged = [this](bool playing) {
        if (onPlaybackChanged)
            onPlaybackChanged(playing);
    };
    // The pointer stays valid because the path outlives the playback in Devices.
    devices->playback->onPlayed = [canceller = &devices->path->canceller()](QByteArrayView pcm) { canceller->played(pcm); };
    devices->speaker = std::make_unique<PlaybackDevice>(*devices->playback);
    devices->speaker->open(QIODevice::ReadOnly);
    devices->sink = std::make_unique<QAudioSink>(output, outputFormat);
    // The duration is in microseconds, so this is 100 ms: 4800 bytes for 24 kHz mono 16-bit. A
    // small buffer keeps the delay before new speech short.
    devices->sink->setBufferSize(outputFormat.bytesForDuration(100000));
    devices->sink->start(devices->speaker.get());

    devices->stream = std::make_shared<LiveVoiceChunkStream>();
    devices->worker = new CaptureWorker(input, inputFormat, *devices->path, devices->stream);
    devices->captureThread.setObjectName(QStringLiteral("LiveVoice.capture"));
    // Possible because the worker has no parent; it is deleted by hand in ~Devices.
    devices->worker->moveToThread(&devices->captureThread);
    devices->captureThread.start();
    // Blocks until begin() has run, so the thread has to be started first. On return the capture
    // has been set up.
    QMetaObject::invokeMethod(devices->worker, [w = devices->worker] { w->begin(); }, Qt::BlockingQueuedConnection);

    // Copied out before the move below empties devices. As m_devices is set last, a refusal
    // further up leaves it untouched.
    std::shared_ptr<LiveVoiceChunkStream> stream = devices->stream;
    m_devices = std::move(devices);
    return stream;
}

// Without running devices this throws the same format failure as an unusable device.
void LiveVoiceAudio::play(const QByteArray& pcm)
{
    if (!m_devices)
        refuse();
    m_devices->playback->play(pcm);
}

void LiveVoiceAudio::interrupt()
{
    // Reports false even without devices, so a listener that still believes speech is playing is
    // put right.
    if (!m_devices) {
        if (onPlaybackChanged)
            onPlaybackChanged(false);
        return;
    }
    m_devices->playback->interrupt();
    // What the sound server already holds goes too.
    m_devices->sink->stop();
    // Started again on the same device, so the next piece given to play() is heard.
    m_devices->sink->start(m_devices->speaker.get());
}

void LiveVoiceAudio::stop()
{
    if (!m_devices) {
        interrupt();
        return;
    }
    // Interrupted while the playback and its callback still exist; the reset then stops capture
    // and ends the stream.
    m_devices->playback->interrupt();
    m_devices.reset();
}

} // namespace mirovanti
