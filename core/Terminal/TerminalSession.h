#pragma once

// A program on a pseudo-terminal feeding a TerminalScreen: the headless
// terminal. Views draw its screen and turn key presses into its input; code
// without a view reads the screen's text. It lives on the thread that created
// it (the main thread in the program), where the screen takes in what its
// reader thread drains from the terminal and the program's end is reported.

#include "core/Foundation/Environment.h"
#include "core/System/ChildProcess.h"
#include "core/System/UniqueFd.h"
#include "core/Terminal/TerminalReader.h"
#include "core/Terminal/TerminalScreen.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace mirovanti {

class TerminalSession : public QObject {
    Q_OBJECT
public:
    struct Launch {
        QString executable;
        QStringList arguments;
        Environment environment;
        QString workingDirectory;
    };

    explicit TerminalSession(int rows = 24, int columns = 80, QObject* parent = nullptr);
    // Closes the terminal; a program still running is reaped once it ends.
    ~TerminalSession() override;

    TerminalScreen& screen() { return m_screen; }
    const TerminalScreen& screen() const { return m_screen; }

    // Starts the program on a new pseudo-terminal of the screen's size. A
    // program terminated before is waited for first (two seconds at most), so
    // its late end is never taken for this one's. A program that cannot be
    // started prints why on the screen and ends with status 127.
    void start(const Launch& launch);
    // Closes the terminal, so the program's session is hung up, and sends the
    // program SIGTERM. Its end is not reported.
    void terminate();
    // From start() until the program ends or is terminated.
    bool isRunning() const { return m_running; }
    // The program's process id; 0 while none runs.
    qint32 processID() const;

    // Puts the screen in its initial state: both screens and the scrollback cleared.
    void reset();

    // The screen's size and the terminal's (TIOCSWINSZ), so the program is
    // told; `line` is followed as TerminalScreen::resize follows it.
    void resize(int rows, int columns, int* line = nullptr);
    // Bytes for the program, in order; what the terminal cannot take now
    // waits for it. Ctrl+C, Ctrl+Z or Ctrl+\ alone drops what a paste has
    // left waiting, and what of it the program has not read, so it is not
    // held up behind the paste.
    void write(QByteArrayView bytes);

    // How long a terminated program may take to end before the next one starts anyway.
    static constexpr int retireTimeoutMs = 2000;

Q_SIGNALS:
    // After output has been fed to the screen: at once when the terminal
    // was quiet, then at most once a frame while output keeps coming, so a
    // view repaints once a frame however fast the program writes.
    void outputArrived();
    // Each piece of output as it reaches the screen, unchanged: the bytes of
    // each read, and the message of a launch that failed.
    void outputRead(QByteArrayView bytes);
    void titleChanged(const QString& title);
    void directoryChanged(const QString& path);
    // The program ended by itself: its exit code, 128 + the signal's number
    // when a signal ended it, none when the status was lost.
    void processEnded(std::optional<int> exitStatus);
    void sizeChanged(int rows, int columns);
    void bell();
    // After reset(): nothing shown before stays.
    void screenReset();

private:
    void launchNow(const Launch& launch);
    void failLaunch(const QString& message);
    void startReader();
    // Feeds the screen what the reader has read; answers how many bytes.
    qsizetype takeOutput();
    // Feeds the screen what the terminal holds now, read here; answers how many bytes.
    qsizetype readRemaining();
    void feed(QByteArrayView bytes);
    void announceOutput();
    void queueInput(QByteArrayView bytes, bool pasted);
    // Answers whether a paste was waiting.
    bool dropPaste();
    void flushInput();
    void closeTerminal();
    void childFinished(ChildProcess::ExitStatus status);
    void retired();

    TerminalScreen m_screen;
    std::unique_ptr<ChildProcess> m_child;
    std::unique_ptr<ChildProcess> m_retiring; // terminated, not yet ended
    std::optional<Launch> m_pendingLaunch;    // waits for m_retiring
    QTimer m_retireTimer;
    bool m_running = false;

    UniqueFd m_master;
    std::unique_ptr<TerminalReader> m_reader;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    struct Input {
        QByteArray bytes;
        bool pasted;
    };
    std::deque<Input> m_input; // bytes not yet taken by the terminal, in order
    QTimer m_frameTimer;            // running: outputArrived was told within this frame
    bool m_outputPending = false;   // output fed since, not yet told
};

} // namespace mirovanti
