#pragma once

#include "core/Harness/CLIEvents/CLIEvent.h"
#include "core/Harness/CLIEvents/LineReader.h"

#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace mirovanti {

// Reads the standard output and standard error pipes of one engine process,
// splits them into lines, decodes every standard-output line on the serial
// queue "Mirovanti.engine-output", and hands the lines, in the order their
// reads were queued, to a receiver on the thread of a context object (the
// main thread in the app).
//
// A hop carries at most 64 lines and about 2 ms of decoding, and ends early
// after a control event, so the receiver's thread is never flooded. Empty
// lines and lines that are not UTF-8 are dropped. While the receiver runs
// for a standard-output line, CLIEvent::decode of that line returns the
// decoding made here.
class AgentProcessOutput : public std::enable_shared_from_this<AgentProcessOutput> {
public:
    // The line's text, and true for a standard-error line.
    using Receiver = std::function<void(const QString& line, bool error)>;

    // Takes the read ends of the two pipes (duplicated: the caller keeps and
    // closes its own; a negative descriptor is a pipe that is not there) and
    // switches them to non-blocking reads. Lines are delivered on the thread
    // of `context`, and no longer once it is gone.
    static std::shared_ptr<AgentProcessOutput> create(int output, int errors, QObject* context, Receiver receive);
    ~AgentProcessOutput();

    AgentProcessOutput(const AgentProcessOutput&) = delete;
    AgentProcessOutput& operator=(const AgentProcessOutput&) = delete;

    // The first call stops watching, reads what the pipes still hold, adds
    // the unterminated last line of each (standard output first), and runs
    // `completion` on the context's thread after every line read so far.
    // Later calls do nothing and never run their completion.
    void finish(std::function<void()> completion);

private:
    enum class Pipe { output, errors };
    struct Pending {
        QByteArray data;
        bool error;
    };
    struct Delivery {
        QString line;
        bool error;
        std::optional<CLIEvent::Decoded> decoded; // standard-output lines only
    };

    AgentProcessOutput(int output, int errors, QObject* context, Receiver receive);

    // Under m_lock.
    bool drain(Pipe pipe); // false at end of file
    void enqueue(QList<QByteArray> lines, bool error);

    // On the decoding queue.
    void watch();
    void readable(Pipe pipe);
    void deliverNext();
    void stopWatching();

    // On the context's thread.
    void handOut(std::vector<Delivery>& batch);

    int m_output;
    int m_errors;
    QPointer<QObject> m_context;
    QObject* m_deliverer; // lives on the context's thread; hops are queued to it
    Receiver m_receive;

    std::mutex m_lock;
    LineReader m_stdout;
    LineReader m_stderr;
    bool m_finished = false;
    QByteArray m_readBuffer;

    // Touched only on the decoding queue.
    QSocketNotifier* m_outputNotifier = nullptr;
    QSocketNotifier* m_errorsNotifier = nullptr;
    std::deque<Pending> m_pending;
    bool m_delivering = false;
    std::function<void()> m_completion;
};

} // namespace mirovanti
