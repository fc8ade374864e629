#include "core/Harness/CLIEvents/AgentProcessOutput.h"

#include "core/Foundation/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mirovanti {

namespace {

constexpr qsizetype kReadSize = 65536;
constexpr std::size_t kMaxBatch = 64;
constexpr qint64 kMaxBatchNanoseconds = 2'000'000;

// Every engine process shares this one queue. It stops with the application
// object (a queue left for static destruction would wait forever for a quit
// that can no longer be delivered); work posted after that is dropped.
std::mutex g_queueLock;
SerialQueue* g_queue = nullptr;
bool g_queueStopped = false;

// False when the queue has stopped and the work was dropped.
bool onDecodingQueue(std::function<void()> work)
{
    std::unique_lock lock(g_queueLock);
    if (!g_queue && !g_queueStopped) {
        g_queue = new SerialQueue(QStringLiteral("Mirovanti.engine-output"));
        qAddPostRoutine([] {
            std::unique_lock lock(g_queueLock);
            SerialQueue* queue = std::exchange(g_queue, nullptr);
            g_queueStopped = true;
            lock.unlock();
            delete queue; // runs what is posted already
        });
    }
    if (!g_queue)
        return false;
    g_queue->post(std::move(work));
    return true;
}

int takeDescriptor(int fd)
{
    if (fd < 0)
        return -1;
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own >= 0)
        fcntl(own, F_SETFL, fcntl(own, F_GETFL) | O_NONBLOCK);
    return own;
}

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    // The initial byte order mark is kept: the text is the bytes, read as UTF-8.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::shared_ptr<AgentProcessOutput> AgentProcessOutput::create(int output, int errors, QObject* context,
                                                               Receiver receive)
{
    std::shared_ptr<AgentProcessOutput> self(new AgentProcessOutput(output, errors, context, std::move(receive)));
    onDecodingQueue([weak = std::weak_ptr(self)] {
        if (const auto self = weak.lock())
            self->watch();
    });
    return self;
}

AgentProcessOutput::AgentProcessOutput(int output, int errors, QObject* context, Receiver receive)
    : m_output(takeDescriptor(output))
    , m_errors(takeDescriptor(errors))
    , m_context(context)
    , m_deliverer(new QObject)
    , m_receive(std::move(receive))
{
    Q_ASSERT(context);
    m_readBuffer.resize(kReadSize);
    m_deliverer->moveToThread(context->thread());
}

AgentProcessOutput::~AgentProcessOutput()
{
    // The last owner can be a hop still queued when the application object
    // goes: it deletes queued events while holding the lock that posting
    // takes, so nothing may be posted then, and no loop would run it anyway.
    if (QCoreApplication::instance())
        m_deliverer->deleteLater();
    const auto close = [output = m_output, errors = m_errors] {
        for (int fd : {output, errors})
            if (fd >= 0)
                ::close(fd);
    };
    // The notifiers belong to the queue's thread and are deleted there,
    // before their descriptors close.
    const bool posted = onDecodingQueue([outputNotifier = m_outputNotifier, errorsNotifier = m_errorsNotifier, close] {
        delete outputNotifier;
        delete errorsNotifier;
        close();
    });
    if (!posted)
        close();
}

void AgentProcessOutput::watch()
{
    std::lock_guard lock(m_lock);
    if (m_finished)
        return;
    const auto notifier = [this](int fd, Pipe pipe) -> QSocketNotifier* {
        if (fd < 0)
            return nullptr;
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(n, &QSocketNotifier::activated, n, [weak = weak_from_this(), pipe] {
            if (const auto self = weak.lock())
                self->readable(pipe);
        });
        return n;
    };
    m_outputNotifier = notifier(m_output, Pipe::output);
    m_errorsNotifier = notifier(m_errors, Pipe::errors);
}

void AgentProcessOutput::readable(Pipe pipe)
{
    std::lock_guard lock(m_lock);
    QSocketNotifier* notifier = pipe == Pipe::output ? m_outputNotifier : m_errorsNotifier;
    // After finish the pipe is no longer read; at its end it has nothing more.
    if (m_finished || !drain(pipe))
        notifier->setEnabled(false);
}

bool AgentProcessOutput::drain(Pipe pipe)
{
    const int fd = pipe == Pipe::output ? m_output : m_errors;
    LineReader& reader = pipe == Pipe::output ? m_stdout : m_stderr;
    if (fd < 0)
        return false;
    for (;;) {
        const ssize_t count = ::read(fd, m_readBuffer.data(), std::size_t(kReadSize));
        if (count > 0) {
            enqueue(reader.lines(QByteArrayView(m_readBuffer.constData(), count)), pipe == Pipe::errors);
        } else if (count == 0) {
            return false;
        } else if (errno != EINTR) {
            // Nothing more for now (or a failure): the next readiness resumes.
            return true;
        }
    }
}

void AgentProcessOutput::enqueue(QList<QByteArray> lines, bool error)
{
    if (lines.isEmpty())
        return;
    onDecodingQueue([self = shared_from_this(), lines = std::move(lines), error] {
        for (const QByteArray& line : lines)
            self->m_pending.push_back({line, error});
        self->deliverNext();
    });
}

void AgentProcessOutput::finish(std::function<void()> completion)
{
    std::lock_guard lock(m_lock);
    if (m_finished)
        return;
    drain(Pipe::output);
    drain(Pipe::errors);
    enqueue(m_stdout.finish(), false);
    enqueue(m_stderr.finish(), true);
    m_finished = true;
    onDecodingQueue([self = shared_from_this(), completion = std::move(completion)]() mutable {
        self->stopWatching();
        self->m_completion = std::move(completion);
        self->deliverNext();
    });
}

void AgentProcessOutput::stopWatching()
{
    delete m_outputNotifier;
    delete m_errorsNotifier;
    m_outputNotifier = nullptr;
    m_errorsNotifier = nullptr;
}

void AgentProcessOutput::deliverNext()
{
    if (m_delivering)
        return;
    QElapsedTimer clock;
    clock.start();
    std::vector<Delivery> batch;
    while (!m_pending.empty() && batch.size() < kMaxBatch) {
        Pending pending = std::move(m_pending.front());
        m_pending.pop_front();
        if (pending.data.isEmpty())
            continue;
        auto text = utf8Text(pending.data);
        if (!text)
            continue;
        std::optional<CLIEvent::Decoded> decoded;
        if (!pending.error)
            decoded = CLIEvent::decode(pending.data);
        const bool control = decoded && decoded->event.kind() == CLIEvent::Case::control;
        batch.push_back({std::move(*text), pending.error, std::move(decoded)});
        // A control line may change what the receiver does with the next ones.
        if (control || clock.nsecsElapsed() >= kMaxBatchNanoseconds)
            break;
    }
    if (!batch.empty()) {
        m_delivering = true;
        QMetaObject::invokeMethod(
            m_deliverer,
            [self = shared_from_this(), batch = std::move(batch)]() mutable {
                self->handOut(batch);
                onDecodingQueue([self] {
                    self->m_delivering = false;
                    self->deliverNext();
                });
            },
            Qt::QueuedConnection);
    } else if (m_completion) {
        QMetaObject::invokeMethod(
            m_deliverer,
            [self = shared_from_this(), completion = std::exchange(m_completion, nullptr)] {
                if (self->m_context)
                    completion();
            },
            Qt::QueuedConnection);
    }
}

void AgentProcessOutput::handOut(std::vector<Delivery>& batch)
{
    auto& delivering = CLIEvent::deliveringLine();
    for (Delivery& delivery : batch) {
        if (!m_context)
            return;
        std::optional<CLIEvent::DeliveringLine> saved = std::move(delivering);
        delivering.reset();
        if (delivery.decoded)
            delivering = CLIEvent::DeliveringLine {delivery.line, std::move(*delivery.decoded)};
        struct Restore {
            std::optional<CLIEvent::DeliveringLine>& slot;
            std::optional<CLIEvent::DeliveringLine>& saved;
            ~Restore() { slot = std::move(saved); }
        } restore {delivering, saved};
        m_receive(delivery.line, delivery.error);
    }
}

} // namespace mirovanti
