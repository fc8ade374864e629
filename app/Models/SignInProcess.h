#pragma once

// An engine's sign-in command as a child process: its input a pipe held
// open, its output and errors one pipe read on the main thread as they
// arrive, decoded as UTF-8 across reads (a character split between two reads
// is kept; only invalid bytes become U+FFFD). The child leads a process group
// of its own, so stopping it reaches what it started.

#include "core/Foundation/Environment.h"

#include <QObject>
#include <QStringDecoder>
#include <QStringList>
#include <memory>

class QSocketNotifier;

namespace mirovanti {

class ChildProcess;

class SignInProcess : public QObject {
    Q_OBJECT
public:
    // Throws ChildProcessError when the program cannot be started.
    SignInProcess(const QString& executable, const QStringList& arguments, const Environment& environment,
                  QObject* parent = nullptr);
    // Stops reading; a child still running is not killed.
    ~SignInProcess() override;

    qint32 pid() const;
    bool isRunning() const;
    // Bytes for the program's input; a failed write is ignored.
    void write(const QByteArray& bytes);
    // Ends the program's input; errors are ignored.
    void closeInput();
    // SIGTERM to the child's own process group (never this program's), then to the child.
    void terminate();

Q_SIGNALS:
    // Decoded output, in the order it was read.
    void output(const QString& text);
    // The program ended; all of its output read so far came first.
    void ended();

private:
    void readAvailable();

    std::unique_ptr<ChildProcess> m_child;
    int m_output = -1;
    QSocketNotifier* m_notifier = nullptr;
    QStringDecoder m_decoder {QStringDecoder::Utf8};
};

} // namespace mirovanti
