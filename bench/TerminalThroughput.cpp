// Terminal output throughput: 50 MB of mixed text and escape sequences (plain
// lines, SGR colours, 256-colour and true-colour runs, cursor moves and line
// erases, wide and accented characters) fed to the headless screen directly
// (and plain ASCII lines too), and run through a pseudo-terminal by `cat` in
// a TerminalSession, beside a bare reader draining `cat` of the same file
// through a pty (the limit a session can reach) and `cat` to /dev/null.
// bytes_per_second is the figure; SessionCat / PtyDrain is the ratio. Beside
// them, the time of one rewrap of a full scrollback.

#include "core/System/ChildProcess.h"
#include "core/Terminal/TerminalSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <random>
#include <unistd.h>

using namespace mirovanti;

namespace {

constexpr qsizetype kBytes = 50 * 1024 * 1024;

const QString& mixedOutputFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const char* words[] = {"alpha", "beta", "src/main.cpp", "README.md", "-rw-r--r--", "1234", "drwxr-xr-x",
                               "\xce\xbbx", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "caf\xc3\xa9", "\xe2\x9c\x93"};
        std::mt19937 random(7);
        const auto word = [&] { return QByteArray(words[random() % std::size(words)]); };
        QByteArray bytes;
        bytes.reserve(kBytes + 4096);
        while (bytes.size() < kBytes) {
            const unsigned kind = random() % 100;
            QByteArray line;
            if (kind < 60) {
                for (unsigned n = 3 + random() % 12; n > 0; --n)
                    line += word() + ' ';
            } else if (kind < 85) {
                for (unsigned n = 2 + random() % 7; n > 0; --n)
                    line += "\x1b[" + QByteArray::number(int(random() % 2)) + ';'
                        + QByteArray::number(int(30 + random() % 8)) + 'm' + word() + "\x1b[0m ";
            } else if (kind < 95) {
                line = "\x1b[38;5;" + QByteArray::number(int(random() % 256)) + 'm' + word() + "\x1b[0m \x1b[38;2;10;200;"
                    + QByteArray::number(int(random() % 256)) + 'm' + word() + "\x1b[m";
            } else {
                line = "\x1b[2K\r\x1b[1A\x1b[" + QByteArray::number(int(random() % 20)) + 'C' + word() + "\x1b[K";
            }
            bytes += line + "\r\n";
        }
        const QString file = folder.filePath(QStringLiteral("mixed.txt"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return file;
    }();
    return path;
}

QByteArray mixedOutput()
{
    QFile file(mixedOutputFile());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray plainOutput()
{
    const char* words[] = {"alpha", "beta", "src/main.cpp", "README.md", "-rw-r--r--", "1234", "gamma", "delta"};
    std::mt19937 random(11);
    QByteArray bytes;
    bytes.reserve(kBytes + 4096);
    while (bytes.size() < kBytes) {
        for (unsigned n = 3 + random() % 12; n > 0; --n)
            bytes += QByteArray(words[random() % std::size(words)]) + ' ';
        bytes += "\r\n";
    }
    return bytes;
}

void feedScreen(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        TerminalScreen screen(60, 200);
        for (qsizetype offset = 0; offset < bytes.size(); offset += 65536)
            screen.feed(QByteArrayView(bytes).sliced(offset, std::min<qsizetype>(65536, bytes.size() - offset)));
        benchmark::DoNotOptimize(screen.historyCount());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The emulator alone: the bytes fed in 64 KiB reads, as the session reads them.
void ScreenFeed(benchmark::State& state)
{
    feedScreen(state, mixedOutput());
}

// Plain ASCII lines: the run path alone.
void ScreenFeedPlain(benchmark::State& state)
{
    feedScreen(state, plainOutput());
}

// The whole road: `cat` writes the file to a pseudo-terminal, the session
// reads it on the event loop and feeds the screen, until `cat` has ended.
void SessionCat(benchmark::State& state)
{
    const QString file = mixedOutputFile();
    const qint64 size = QFile(file).size();
    for (auto _ : state) {
        TerminalSession session(60, 200);
        QEventLoop loop;
        QObject::connect(&session, &TerminalSession::processEnded, &loop, &QEventLoop::quit);
        session.start({QStringLiteral("/bin/cat"), {file}, ChildProcess::currentEnvironment(), {}});
        loop.exec();
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// A width change lays the whole scrollback out again: one rewrap of a full
// scrollback of the mixed output, at 120 columns narrowed to 80 and widened
// back to 120 in turn (an iteration is one of them).
void ScreenRewrapFullScrollback(benchmark::State& state)
{
    const QByteArray bytes = mixedOutput().first(4 * 1024 * 1024);
    TerminalScreen screen(40, 120);
    screen.feed(bytes);
    if (screen.historyCount() < TerminalScreen::defaultScrollbackLimit)
        state.SkipWithError("the scrollback is not full");
    bool narrow = true;
    for (auto _ : state) {
        screen.resize(40, narrow ? 80 : 120);
        narrow = !narrow;
    }
    benchmark::DoNotOptimize(screen.historyCount());
}

// The baseline: `cat` of the same file to /dev/null.
void CatToDevNull(benchmark::State& state)
{
    const QString file = mixedOutputFile();
    const qint64 size = QFile(file).size();
    for (auto _ : state) {
        ChildProcess::Options options;
        options.executable = QStringLiteral("/bin/cat");
        options.arguments = {file};
        ChildProcess::start(options)->waitForFinished();
    }
    state.SetBytesProcessed(state.iterations() * size);
}


// The limit: a reader that only drains `cat` of the same file through a
// pseudo-terminal with its default (cooked) settings.
void PtyDrain(benchmark::State& state)
{
    const QString file = mixedOutputFile();
    const qint64 size = QFile(file).size();
    std::vector<char> buffer(256 * 1024);
    for (auto _ : state) {
        ChildProcess::Options options;
        options.executable = QStringLiteral("/bin/cat");
        options.arguments = {file};
        options.pty = ChildProcess::PtySize {200, 60};
        const std::unique_ptr<ChildProcess> child = ChildProcess::start(options);
        const int master = child->takePty();
        qint64 total = 0;
        for (;;) {
            const ssize_t count = ::read(master, buffer.data(), buffer.size());
            if (count > 0)
                total += count;
            else if (!(count < 0 && errno == EINTR))
                break; // EIO: cat has ended and closed its side
        }
        ::close(master);
        child->waitForFinished();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

} // namespace

BENCHMARK(ScreenFeed)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(ScreenFeedPlain)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(PtyDrain)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(SessionCat)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(ScreenRewrapFullScrollback)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CatToDevNull)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN); // as the application does
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
