// The built program under a virtual X display, driven from outside by
// xdotool as a person would drive it: real key presses and clicks.

#include "app/Brisenta/BrisentaStore.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

constexpr const char* fakeReply = "The fake engine heard you.";

class MainWindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || xdotool.isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps installs them)";
        ASSERT_TRUE(home.isValid());
        for (const char* folder : { ".config", ".local/share", ".local/state", ".cache", "run", "Developer" })
            QDir(home.path()).mkpath(QLatin1String(folder));
        QFile::setPermissions(
            home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        startDisplay();
        // First-run engine setup is behind this home already.
        BrisentaStore(home.filePath(QStringLiteral(".local/share/Mirovanti/brisenta/app.db")))
            .setValue(QStringLiteral("1"), QStringLiteral("onboardingDone"));
        QFile scenario(home.filePath(QStringLiteral("scenario.json")));
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
        // The reply follows the replayed request, as the real CLI answers.
        scenario.write(QByteArray(R"({"claude":{"onUser":[
            {"stdout":{"type":"user","message":{"role":"user","content":"{content}"}}},
            {"stdout":{"type":"assistant","message":{"id":"m1","role":"assistant","content":[{"type":"text","text":"REPLY"}]}}},
            {"stdout":{"type":"result","subtype":"success","is_error":false,"result":"REPLY","num_turns":1}}]}})")
                           .replace("REPLY", fakeReply));
    }

    void TearDown() override
    {
        if (program) {
            program->sendSignal(SIGKILL);
            program->waitForFinished(5000);
        }
        if (display) {
            display->sendSignal(SIGTERM);
            display->waitForFinished(5000);
        }
    }

    QMap<QString, QString> environment() const
    {
        QMap<QString, QString> env;
        const QString root = home.path();
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env.insert(QStringLiteral("DISPLAY"), displayName);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("PATH"), QFileInfo(test::fake("claude")).path() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("SHELL"), test::fake("login-shell"));
        env.insert(QStringLiteral("FAKE_SCENARIO"), root + QStringLiteral("/scenario.json"));
        env.insert(QStringLiteral("FAKE_LOG"), root + QStringLiteral("/engine.log"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        return env;
    }

    // A free display of its own, so tests running side by side never meet.
    void startDisplay()
    {
        for (int number = 90 + int(getpid() % 200); number < 500; number += 7) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            ChildProcess::Options options;
            options.executable = xvfb;
            options.arguments = { QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                // Else the server resets whenever its last client leaves, dropping a client
                // that is connecting just then: xdotool ending as the program starts.
                QStringLiteral("-noreset") };
            options.environment = ChildProcess::currentEnvironment();
            display = ChildProcess::start(options);
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (test::waitUntil([&] { return QFile::exists(socket) || display->waitForFinished(0); }, 10000)
                && !display->exitStatus()) {
                displayName = QStringLiteral(":%1").arg(number);
                return;
            }
        }
        FAIL() << "no virtual display could be started";
    }

    void startProgram()
    {
        ChildProcess::Options options;
        options.executable = test::mirovantiExecutable();
        options.environment = environment();
        options.workingDirectory = home.path();
        const int errors = ::open(QFile::encodeName(programErrorsPath()).constData(),
            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        options.stderrMode = ChildProcess::Stdio::descriptor(errors);
        program = ChildProcess::start(options);
        ::close(errors);
        ASSERT_FALSE(findWindow().isEmpty()) << "the main window never appeared; the program wrote:\n"
                                             << programErrors().toStdString();
        // Keys go to a window that has drawn itself.
        ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("firstWindowPaint")).isEmpty(); }, 20000));
    }

    // Runs xdotool with the arguments; its output, trimmed.
    QString tool(const QStringList& arguments, int timeoutMs = 20000)
    {
        ChildProcess::Options options;
        options.executable = xdotool;
        options.arguments = arguments;
        options.environment = environment();
        options.stdoutMode = ChildProcess::Stdio::pipe();
        std::unique_ptr<ChildProcess> run = ChildProcess::start(options);
        const int out = run->takeStdout();
        run->waitForFinished(timeoutMs);
        QByteArray text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(out, buffer, sizeof buffer)) > 0)
            text.append(buffer, got);
        ::close(out);
        return QString::fromUtf8(text).trimmed();
    }

    QString findWindow()
    {
        QString found;
        test::waitUntil(
            [&] {
                found = tool({ QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Mirovanti$") })
                            .section(u'\n', 0, 0);
                return !found.isEmpty();
            },
            30000);
        window = found;
        return found;
    }

    void focusWindow() { tool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window }); }

    void keys(const QString& chord) { tool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord }); }
    void type(const QString& text)
    {
        tool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
    }

    // The notes the program keeps on what it shows.
    QString note(const QString& key) const
    {
        QFile log(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.startsWith(key.toUtf8() + ": "))
                return QString::fromUtf8(line.mid(key.toUtf8().size() + 2));
        return {};
    }

    QString programErrorsPath() const { return home.filePath(QStringLiteral("program.err")); }
    QString programErrors() const
    {
        QFile file(programErrorsPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString contextLog() const
    {
        QFile log(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // The transcript copies the session archive keeps, joined.
    QByteArray archivedTranscripts() const
    {
        QByteArray all;
        QDirIterator copies(home.filePath(QStringLiteral(".local/share/Mirovanti/sessions")),
            { QStringLiteral("*.json") }, QDir::Files, QDirIterator::Subdirectories);
        while (copies.hasNext()) {
            QFile copy(copies.next());
            if (copy.open(QIODevice::ReadOnly) && copy.fileName().contains(QLatin1String("/copies/")))
                all += copy.readAll();
        }
        return all;
    }

    QByteArray storedProjects() const
    {
        QFile file(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Adds a project through the New Project card: Ctrl+N, its name, Return.
    void addProjectThroughTheCard(const QString& name)
    {
        focusWindow();
        keys(QStringLiteral("ctrl+n"));
        ASSERT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("sheet")) == QLatin1String("New Project"); }, 20000))
            << "the New Project card did not appear";
        type(name);
        keys(QStringLiteral("Return"));
    }

    QString xvfb;
    QString xdotool;
    QString displayName;
    QString window;
    QTemporaryDir home { QDir::tempPath() + QStringLiteral("/mirovanti-e2e-XXXXXX") };
    std::unique_ptr<ChildProcess> display;
    std::unique_ptr<ChildProcess> program;
};

} // namespace

TEST_F(MainWindowEndToEnd, AProjectAndAConversationThroughTheKeyboardSurviveARestart)
{
    startProgram();
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("demo")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("demo"); }, 20000))
        << "the new project was not shown";
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Developer/demo/.git"))).isDir());

    // Into the message box at the foot of the conversation, then a message.
    const QString geometry = tool({ QStringLiteral("getwindowgeometry"), window });
    const QString size = geometry.section(QStringLiteral("Geometry: "), 1).section(u'\n', 0, 0);
    const int width = size.section(u'x', 0, 0).toInt();
    const int height = size.section(u'x', 1, 1).toInt();
    ASSERT_GT(width, 0) << geometry.toStdString();
    tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(width * 2 / 3),
        QString::number(height - 90), QStringLiteral("click"), QStringLiteral("1") });
    type(QStringLiteral("hello from the keyboard"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("transcript")) == QLatin1String(fakeReply); }, 30000))
        << "last transcript row: " << note(QStringLiteral("transcript")).toStdString();
    QFile engineLog(home.filePath(QStringLiteral("engine.log")));
    ASSERT_TRUE(engineLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(engineLog.readAll().contains("hello from the keyboard"));

    // Quit from the menu's shortcut; Return takes the alert's default, "Quit".
    focusWindow();
    keys(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000))
        << "the quit alert did not appear";
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(program->waitForFinished(30000)) << "the program did not quit";
    EXPECT_EQ(program->exitStatus()->code, 0);
    EXPECT_TRUE(storedProjects().contains("\"demo\""));
    // The conversation is kept in the project's session archive.
    const QByteArray transcripts = archivedTranscripts();
    EXPECT_TRUE(transcripts.contains("hello from the keyboard"));
    EXPECT_TRUE(transcripts.contains(fakeReply));

    // Started again, it shows the project it had.
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    startProgram();
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("demo"); }, 20000));

    // SIGTERM right after adding a project: the program ends at once, cleanly, with the project kept.
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("second")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("second"); }, 20000))
        << contextLog().toStdString();
    program->sendSignal(SIGTERM);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus()->code, 0);
    EXPECT_FALSE(program->exitStatus()->signaled);
    EXPECT_TRUE(storedProjects().contains("\"second\""));
}

namespace {

// A 24- or 32-bit ZPixmap dump of xwd as an image; null for any other form.
QImage readXwd(const QByteArray& dump)
{
    const auto field = [&](int index) -> quint32 {
        const int at = index * 4;
        if (dump.size() < at + 4)
            return 0;
        const auto* bytes = reinterpret_cast<const uchar*>(dump.constData() + at);
        return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
    };
    const quint32 headerSize = field(0), format = field(2), width = field(4), height = field(5),
                  byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
    if (format != 2 || bitsPerPixel != 32 || width == 0 || height == 0
        || dump.size() < pixels + qint64(bytesPerLine) * height)
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(dump.constData() + pixels + qint64(bytesPerLine) * y);
        for (quint32 x = 0; x < width; ++x) {
            const uchar* p = row + x * 4;
            // LSB first: blue, green, red; MSB first: the other way round.
            image.setPixel(int(x), int(y), byteOrder == 0 ? qRgb(p[2], p[1], p[0]) : qRgb(p[1], p[2], p[3]));
        }
    }
    return image;
}

} // namespace

TEST_F(MainWindowEndToEnd, TheThreadPanelsOpenFromTheirCardsAndASideThreadAnswersInItsChat)
{
    startProgram();
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("demo")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("demo"); }, 20000));
    const auto clickAt = [&](const QString& place) {
        ASSERT_EQ(place.split(u' ').size(), 2) << place.toStdString();
        tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, place.section(u' ', 0, 0),
            place.section(u' ', 1, 1), QStringLiteral("click"), QStringLiteral("1") });
    };

    // A window wide enough for the left column with both panels open beside the conversation
    // (at its first size the pane shows strips of cards).
    const QString before = note(QStringLiteral("card Threads"));
    tool({ QStringLiteral("windowsize"), window, QStringLiteral("1800"), QStringLiteral("1000") });
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QString now = note(QStringLiteral("card Threads"));
            return !now.isEmpty() && now != before;
        },
        20000))
        << "the left column was not laid out at the new size: " << contextLog().toStdString();

    // The orchestrator's card in the left column opens its real panel.
    clickAt(note(QStringLiteral("card Orchestrator")));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("panel Orchestrator")) == QLatin1String("shown"); }, 20000))
        << contextLog().toStdString();

    // Then the side threads' card.
    clickAt(note(QStringLiteral("card Threads")));
    ASSERT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("panel Threads")) == QLatin1String("shown"); }, 20000))
        << contextLog().toStdString();
    EXPECT_EQ(note(QStringLiteral("panel Orchestrator")), QLatin1String("shown")) << "both stay open";

    // "+", the first entry, a message and Return: the fake engine's reply shows in the panel's chat.
    ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("new thread button")).isEmpty(); }, 20000));
    clickAt(note(QStringLiteral("new thread button")));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Return"));
    type(QStringLiteral("a question on the side"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("thread chat")) == QLatin1String(fakeReply); }, 30000))
        << contextLog().toStdString();
    QFile engineLog(home.filePath(QStringLiteral("engine.log")));
    ASSERT_TRUE(engineLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(engineLog.readAll().contains("a question on the side"));

    // The window with the panels open, as a picture.
    const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
    if (!xwd.isEmpty()) {
        ChildProcess::Options options;
        options.executable = xwd;
        options.arguments = { QStringLiteral("-silent"), QStringLiteral("-id"), window, QStringLiteral("-out"),
            home.filePath(QStringLiteral("window.xwd")) };
        options.environment = environment();
        std::unique_ptr<ChildProcess> dump = ChildProcess::start(options);
        ASSERT_TRUE(dump->waitForFinished(20000));
        QFile file(home.filePath(QStringLiteral("window.xwd")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QImage picture = readXwd(file.readAll());
        ASSERT_FALSE(picture.isNull());
        QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
        EXPECT_TRUE(picture.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-thread-panels.png")));
    }
}
