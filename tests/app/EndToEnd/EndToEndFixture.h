#pragma once

// The built program under a virtual X display, driven from outside by
// xdotool as a person would drive it: real key presses and clicks. Every
// end-to-end run starts from this fixture: a temporary home, its own display,
// the fake engines, and the notes the program keeps on what it shows.

#include "core/Foundation/Json.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/LocalHost.h"
#include "core/System/ChildProcess.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <cstdio>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace mirovanti::test {

// A 24- or 32-bit ZPixmap dump of xwd as an image; null for any other form.
inline QImage readXwd(const QByteArray& dump)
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
    // A window's dump keeps a pixel in four bytes; the root window of Xvfb packs it in three.
    const quint32 bytesPerPixel = bitsPerPixel / 8;
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0
        || bytesPerLine < width * bytesPerPixel || dump.size() < pixels + qint64(bytesPerLine) * height)
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(dump.constData() + pixels + qint64(bytesPerLine) * y);
        for (quint32 x = 0; x < width; ++x) {
            const uchar* p = row + x * bytesPerPixel;
            // LSB first: blue, green, red; MSB first: the other way round, after a pad byte in four.
            const uchar* q = p + bytesPerPixel - 3;
            image.setPixel(int(x), int(y), byteOrder == 0 ? qRgb(p[2], p[1], p[0]) : qRgb(q[0], q[1], q[2]));
        }
    }
    return image;
}

constexpr const char* fakeReply = "The fake engine heard you.";

class EndToEndFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || xdotool.isEmpty())
            SKIP_MISSING("Xvfb and xdotool are needed (scripts/install-deps installs them)");
        ASSERT_TRUE(home.isValid());
        for (const char* folder : { ".config", ".local/share", ".local/state", ".cache", "run", "Developer" })
            QDir(home.path()).mkpath(QLatin1String(folder));
        QFile::setPermissions(
            home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        startDisplay();
        // The Google step of the first start is behind every home, unless a run is about it.
        QDir(home.path()).mkpath(QStringLiteral(".config"));
        QFile defaults(defaultsPath());
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        // The call worker is nobody on this machine, so nothing signed in reaches out.
        defaults.write(R"({"mirovanti.onboarding.googleStepDone":true,"phoneCall.workerURL":"http://127.0.0.1:9"})");
        defaults.close();
        // The engines are installed as npm installs them for one user: links
        // in ~/.local/bin, a folder the login shell's search path lacks.
        QDir(home.path()).mkpath(QStringLiteral(".local/bin"));
        for (const char* engine : { "claude", "codex" })
            ASSERT_TRUE(QFile::link(test::fake(QLatin1String(engine)),
                home.filePath(QStringLiteral(".local/bin/") + QLatin1String(engine))));
        QFile scenario(home.filePath(QStringLiteral("scenario.json")));
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
        // The reply follows the replayed request, as the real CLI answers.
        scenario.write(QByteArray(R"({"claude":{"onUser":[
            {"stdout":{"type":"user","message":{"role":"user","content":"{content}"}}},
            {"stdout":{"type":"assistant","message":{"id":"m1","role":"assistant","content":[{"type":"text","text":"REPLY"}]}}},
            {"stdout":{"type":"result","subtype":"success","is_error":false,"result":"REPLY","num_turns":1}}],
            "commands":{"auth status":[{"stdout":"{\"loggedIn\":true,\"email\":\"e2e@example.com\"}"}]}},
          "codex":{"commands":{"login status":[{"stdout":"Logged in using ChatGPT"}]}}})")
                           .replace("REPLY", fakeReply));
    }

    void TearDown() override
    {
        // A failed check says whether the program was still there, and what it last wrote.
        if (HasFailure())
            std::fprintf(stderr, "%s", qPrintable(programAccount()));
        if (program) {
            program->sendSignal(SIGKILL, !programLauncher.isEmpty());
            program->waitForFinished(5000);
        }
        if (display) {
            display->sendSignal(SIGTERM);
            display->waitForFinished(5000);
        }
        if (accessibility) {
            accessibility->sendSignal(SIGTERM, true);
            accessibility->waitForFinished(5000);
        }
        // Under the sanitizers (make asan) what they found in the program fails the run.
        const QString errors = programErrors();
        EXPECT_FALSE(errors.contains(QLatin1String("ERROR: AddressSanitizer"))
            || errors.contains(QLatin1String("runtime error:")))
            << errors.toStdString();
    }

    QMap<QString, QString> environment() const
    {
        return environment(test::fake("login-shell"));
    }

    // Runs one of the program's helper scripts as an agent does, in the program's environment.
    // It runs on a thread of its own: its answer may wait for a server of this process.
    HostProcessResult runAsAgent(const QString& script, const QStringList& arguments) const
    {
        HostProcessSpec spec(QStringLiteral("/bin/bash"));
        spec.arguments = QStringList {script} + arguments;
        spec.environment = environment();
        spec.inheritEnvironment = false;
        QFuture<HostProcessResult> ran = LocalHost::shared().run(spec);
        EXPECT_TRUE(test::waitUntil([&] { return ran.isFinished(); }, 60000));
        return ran.result();
    }

    QMap<QString, QString> environment(const QString& shell) const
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
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("SHELL"), shell);
        env.insert(QStringLiteral("FAKE_SCENARIO"), root + QStringLiteral("/scenario.json"));
        env.insert(QStringLiteral("FAKE_LOG"), root + QStringLiteral("/engine.log"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // The web engine's sandbox does not start for root, as the tests run.
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(test::programPorts());
        for (const char* sanitizer : { "ASAN_OPTIONS", "UBSAN_OPTIONS" })
            if (qEnvironmentVariableIsSet(sanitizer))
                env.insert(QLatin1String(sanitizer), qEnvironmentVariable(sanitizer));
        env.insert(extraEnvironment);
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
            QDir().mkpath(home.filePath(QStringLiteral("display")));
            options.arguments = { QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                // The screen as shown, kept in a file: see screen().
                QStringLiteral("-fbdir"), home.filePath(QStringLiteral("display")),
                // Else the server resets whenever its last client leaves, dropping a client
                // that is connecting just then: xdotool ending as the program starts.
                QStringLiteral("-noreset") };
            options.environment = ChildProcess::currentEnvironment();
            display = ChildProcess::start(options);
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            // A run that chose the same number at the same time has the socket too: the display is ours
            // only when the lock names our server, else ours ends on finding the display taken.
            const auto ours = [&] {
                QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
                return lock.open(QIODevice::ReadOnly) && lock.readAll().trimmed().toLongLong() == display->pid();
            };
            if (test::waitUntil([&] { return (QFile::exists(socket) && ours()) || display->waitForFinished(0); })
                && !display->exitStatus()) {
                displayName = QStringLiteral(":%1").arg(number);
                return;
            }
        }
        FAIL() << "no virtual display could be started";
    }

    // The program's user defaults.
    QString defaultsPath() const { return home.filePath(QStringLiteral(".config/dev.mirovanti.Mirovanti.json")); }

    // Sets one of the program's user defaults, keeping the others.
    void setDefault(const char* key, const Json& value)
    {
        QFile defaults(defaultsPath());
        Json values = Json::object();
        if (defaults.open(QIODevice::ReadOnly)) {
            values = Json::parse(defaults.readAll().toStdString(), nullptr, false);
            defaults.close();
        }
        if (!values.is_object())
            values = Json::object();
        values[key] = value;
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly | QIODevice::Truncate));
        defaults.write(QByteArray::fromStdString(values.dump()));
    }

    // The rail as the launcher leaves it: Work, Browser and one web app of the address.
    void seedPinnedApp(const QString& id, const QString& name, const QString& address)
    {
        const Json apps = Json::array({ { { "id", id.toStdString() }, { "name", name.toStdString() },
            { "address", address.toStdString() }, { "tint", "blue" } } });
        ASSERT_NO_FATAL_FAILURE(
            setDefault("customWebApps", { { "$data", QByteArray::fromStdString(apps.dump()).toBase64().toStdString() } }));
        ASSERT_NO_FATAL_FAILURE(
            setDefault("pinnedSections", Json::array({ "work", "browser", ("app:" + id).toStdString() })));
    }

    // The fake login shell answers only "-lic": a run that types into a shell starts with a real one.
    // For runs about what comes after the first start: engine set-up is behind this home already.
    void skipEngineSetup()
    {
        BrisentaStore(home.filePath(QStringLiteral(".local/share/Mirovanti/brisenta/app.db")))
            .setValue(QStringLiteral("1"), QStringLiteral("onboardingDone"));
    }

    void startProgram(const QString& shell = test::fake("login-shell"))
    {
        launchProgram(shell);
        ASSERT_FALSE(findWindow().isEmpty()) << "the main window never appeared; the program wrote:\n"
                                             << programErrors().toStdString();
        // Keys go to a window that has drawn itself.
        ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("firstWindowPaint")).isEmpty(); }, 20000));
    }

    // Quits from the menu's shortcut as a person does, Return taking the alert's "Quit", and waits for the end.
    void quitProgram()
    {
        focusWindow();
        keys(QStringLiteral("ctrl+q"));
        ASSERT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000))
            << "the quit alert did not appear";
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(program->waitForFinished(30000)) << "the program did not quit";
        program.reset();
    }

    // Starts the program and returns at once; what it wrote to stderr goes to programErrors().
    void launchProgram(const QString& shell = test::fake("login-shell"))
    {
        ChildProcess::Options options;
        options.executable = test::mirovantiExecutable();
        if (!programLauncher.isEmpty()) {
            options.arguments = programLauncher.mid(1) << options.executable;
            options.executable = programLauncher.first();
            // In a group of its own, which goes whole at the end: with the ssh masters it started.
            options.newProcessGroup = true;
        }
        options.environment = environment(shell);
        options.workingDirectory = home.path();
        const int errors = ::open(QFile::encodeName(programErrorsPath()).constData(),
            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        options.stderrMode = ChildProcess::Stdio::descriptor(errors);
        program = ChildProcess::start(options);
        ::close(errors);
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

    // Looked up again before the window is clicked, focused or pictured: the
    // first web view a window shows turns its drawing to GL, and the last one to
    // leave turns it back, each time under a new id.
    QString findWindow()
    {
        QString found;
        test::waitUntil(
            [&] {
                // Qt's client leader, an unmapped window, bears the title too: only the shown one is the window.
                // A section that names itself (Storage, the canvas) names the window while it shows.
                found = tool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QStringLiteral("^(Mirovanti|Storage|Brisenta Design)$") })
                            .section(u'\n', 0, 0);
                return !found.isEmpty();
            },
            30000);
        window = found;
        return found;
    }

    // The shown window of that title (a dialog of the program's); empty when none came.
    QString windowTitled(const QString& title)
    {
        QString found;
        test::waitUntil(
            [&] {
                found = tool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QStringLiteral("^") + title + QStringLiteral("$") })
                            .section(u'\n', 0, 0);
                return !found.isEmpty();
            },
            30000);
        return found;
    }

    // Whether the session pane's columns are still moving to a new arrangement: a place noted meanwhile is
    // passing. A window without the pane has nothing moving.
    bool arranging() const { return note(QStringLiteral("sessionPane")) == QLatin1String("moving"); }

    // Clicks where the program noted the control to be; the place clicked, empty when there was none.
    QString clickPlace(const QString& key)
    {
        // "off" (a control not on screen) is no place.
        QString place;
        if (!test::waitUntil([&] { return !arranging() && (place = note(key)).contains(u','); }, 20000)) {
            ADD_FAILURE() << key.toStdString() << " was never placed";
            return {};
        }
        findWindow();
        tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, place.section(u',', 0, 0),
            place.section(u',', 1, 1), QStringLiteral("click"), QStringLiteral("1") });
        return place;
    }

    // Waits for a click's effect. A control still where it was clicked took the click, however slowly it
    // answers with every core busy (clicking again would undo a toggle or add twice); one that moved since may
    // have been missed.
    bool clickTookEffect(const QString& key, const QString& place, const std::function<bool()>& condition)
    {
        return test::waitUntil(condition, 5000) || (note(key) == place && test::waitUntil(condition, 60000));
    }

    // Clicks the noted place until the condition holds: a place noted while the window was still
    // settling may have moved since.
    bool clickPlaceUntil(const QString& key, const std::function<bool()>& condition)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const QString place = clickPlace(key);
            if (place.isEmpty())
                return false;
            if (clickTookEffect(key, place, condition))
                return true;
        }
        return false;
    }

    // Clicks the noted field and types the text into it until the condition holds: a field noted while the
    // window was still settling may have moved since, and what was typed after a missed click went elsewhere.
    // Each attempt selects what the field holds first, so the text is typed over, not after.
    bool typeIntoPlaceUntil(const QString& key, const QString& text, const std::function<bool()>& condition)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const QString place = clickPlace(key);
            if (place.isEmpty())
                return false;
            keys(QStringLiteral("ctrl+a"));
            type(text);
            if (clickTookEffect(key, place, condition))
                return true;
        }
        return false;
    }

    // Makes the window wide enough for the session pane's left column beside the conversation (at its first
    // size the pane shows strips of cards), and waits for the columns and the card drawn in them: the strips'
    // cards go ("off") before the pane notes its columns, so a place noted after that is the column's.
    ::testing::AssertionResult widenForTheLeftColumn(const QString& card)
    {
        tool({ QStringLiteral("windowsize"), window, QStringLiteral("1800"), QStringLiteral("1000") });
        if (test::waitUntil(
                [&] {
                    return note(QStringLiteral("sessionPane")) == QLatin1String("columns")
                        && note(QStringLiteral("card ") + card).split(u' ').size() == 2;
                },
                20000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the left column was not laid out at the new size: "
                                             << contextLog().toStdString();
    }

    // Opens the Editor card beside the conversation, nothing open in it yet, and in it through "Open a file"
    // the file Quick Open finds first for what is typed.
    ::testing::AssertionResult openInTheEditorCard(const QString& typed, const QString& file)
    {
        if (::testing::AssertionResult wide = widenForTheLeftColumn(QStringLiteral("Editor")); !wide)
            return wide;
        if (!clickPlaceUntil(QStringLiteral("place.card.editor"),
                [&] { return note(QStringLiteral("editorCard")) == QStringLiteral("No file open"); }))
            return ::testing::AssertionFailure() << "the Editor card did not open: " << contextLog().toStdString();
        if (!clickPlaceUntil(QStringLiteral("place.editorCard.openFile"),
                [&] { return note(QStringLiteral("quickOpen")) == QStringLiteral("shown"); }))
            return ::testing::AssertionFailure() << "Quick Open did not show: " << contextLog().toStdString();
        type(typed);
        keys(QStringLiteral("Return"));
        if (!noteBecomes(QStringLiteral("editorCard"), file + QStringLiteral(" · saved")))
            return ::testing::AssertionFailure() << file.toStdString() << " did not open in the card: "
                                                 << contextLog().toStdString();
        return ::testing::AssertionSuccess();
    }

    // Clicks where the program last drew a control ("x y") until the condition holds: a control noted while
    // the window was still settling may have moved since. A control that went ("off") is not clicked again.
    ::testing::AssertionResult clickDrawnUntil(const QString& key, const std::function<bool()>& condition)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            QString place;
            if (!test::waitUntil(
                    [&] {
                        place = note(key);
                        return condition() || (!arranging() && place.split(u' ').size() == 2);
                    },
                    20000))
                return ::testing::AssertionFailure() << key.toStdString() << " was never drawn; notes:\n"
                                                     << contextLog().toStdString();
            if (condition())
                return ::testing::AssertionSuccess();
            findWindow();
            tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, place.section(u' ', 0, 0),
                place.section(u' ', 1, 1), QStringLiteral("click"), QStringLiteral("1") });
            if (clickTookEffect(key, place, condition))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "clicking " << key.toStdString() << " did nothing; notes:\n"
                                             << contextLog().toStdString();
    }
    ::testing::AssertionResult clickCardUntil(const QString& card, const std::function<bool()>& condition)
    {
        return clickDrawnUntil(QStringLiteral("card ") + card, condition);
    }

    void focusWindow()
    {
        findWindow();
        tool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window });
    }

    void keys(const QString& chord) { tool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord }); }
    void type(const QString& text)
    {
        tool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
    }

    // The notes the program keeps on what it shows. A value of several lines (what a terminal shows) goes on
    // until the line that starts the next note.
    QString note(const QString& key) const
    {
        // Keys may hold a project's name or an id, hyphens included.
        static const QRegularExpression noteStart(QStringLiteral("^[A-Za-z][A-Za-z0-9 ._-]*: "));
        const QStringList lines = contextLog().split(u'\n');
        for (qsizetype at = 0; at < lines.size(); ++at) {
            if (!lines[at].startsWith(key + QStringLiteral(": ")))
                continue;
            QStringList value { lines[at].mid(key.size() + 2) };
            while (++at < lines.size() && !lines[at].isEmpty() && !noteStart.match(lines[at]).hasMatch())
                value << lines[at];
            return value.join(u'\n');
        }
        return {};
    }

    // Waits until the note holds; the failure names what it said instead.
    ::testing::AssertionResult shows(const QString& key, const std::function<bool(const QString&)>& holds)
    {
        if (test::waitUntil([&] { return holds(note(key)); }, 60000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << key.toStdString() << " is \"" << note(key).toStdString()
                                             << "\"; notes:\n" << contextLog().toStdString();
    }

    // Runs git in the folder as a test author; it must succeed unless told otherwise (a merge stopped on
    // its conflict).
    void git(const QString& folder, const QStringList& arguments, bool mustSucceed = true)
    {
        QProcess run;
        run.setWorkingDirectory(folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Test"));
        environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("t@example.com"));
        environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Test"));
        environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("t@example.com"));
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral("/usr/bin/git"), arguments);
        ASSERT_TRUE(run.waitForFinished(30000));
        if (mustSucceed)
            ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }

    // Waits until the note says exactly the value; the failure names what it said instead.
    ::testing::AssertionResult noteBecomes(const QString& key, const QString& value, int guardMs = 20000)
    {
        if (test::waitUntil([&] { return note(key) == value; }, guardMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << key.toStdString() << " is \"" << note(key).toStdString()
                                             << "\", not \"" << value.toStdString() << "\"; notes:\n"
                                             << contextLog().toStdString();
    }

    // Clicks a point of the main window, given as "x,y".
    void click(const QString& at)
    {
        findWindow();
        tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, at.section(u',', 0, 0),
            at.section(u',', 1, 1), QStringLiteral("click"), QStringLiteral("1") });
    }

    // Waits for a note naming where a control is, and presses it.
    ::testing::AssertionResult press(const QString& control)
    {
        QString at;
        if (!test::waitUntil(
                [&] {
                    at = note(control);
                    return !arranging() && at.contains(u',');
                },
                20000))
            return ::testing::AssertionFailure() << control.toStdString() << " never showed: " << at.toStdString()
                                                 << "; notes:\n" << contextLog().toStdString();
        focusWindow();
        click(at);
        return ::testing::AssertionSuccess();
    }

    // The main window's size as the display has it.
    QSize windowSize()
    {
        const QString geometry = tool({ QStringLiteral("getwindowgeometry"), window });
        const QString size = geometry.section(QStringLiteral("Geometry: "), 1).section(u'\n', 0, 0);
        return { size.section(u'x', 0, 0).toInt(), size.section(u'x', 1, 1).toInt() };
    }

    // Clicks into the message box at the foot of the conversation, types a message and sends it.
    void sendMessage(const QString& text)
    {
        const QSize size = windowSize();
        ASSERT_GT(size.width(), 0);
        focusWindow();
        click(QStringLiteral("%1,%2").arg(size.width() * 2 / 3).arg(size.height() - 90));
        type(text);
        keys(QStringLiteral("Return"));
    }

    // The fake engines' log, one entry a line.
    std::vector<Json> engineLog() const
    {
        std::vector<Json> entries;
        QFile log(home.filePath(QStringLiteral("engine.log")));
        if (!log.open(QIODevice::ReadOnly))
            return entries;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (const Json entry = Json::parse(line.toStdString(), nullptr, false); entry.is_object())
                entries.push_back(entry);
        return entries;
    }

    // How many times an engine read a message holding the text.
    int engineReads(const std::string& text) const
    {
        const std::vector<Json> entries = engineLog();
        return int(std::count_if(entries.begin(), entries.end(), [&](const Json& entry) {
            return entry.value("event", "") == "stdin" && entry.value("line", "").find(text) != std::string::npos;
        }));
    }

    // The fake engines' recorded starts, as argument lists, of one program.
    std::vector<QStringList> engineStarts(const char* program) const
    {
        std::vector<QStringList> starts;
        for (const Json& entry : engineLog()) {
            if (entry.value("event", "") != "start" || entry.value("program", "") != program)
                continue;
            QStringList argv;
            for (const Json& word : entry.value("argv", Json::array()))
                argv << QString::fromStdString(word.get<std::string>());
            starts.push_back(argv);
        }
        return starts;
    }
    int engineRuns(const char* program, const QStringList& argv) const
    {
        const auto starts = engineStarts(program);
        return int(std::count(starts.begin(), starts.end(), argv));
    }
    int loginShellProbes() const
    {
        QFile counted(home.filePath(QStringLiteral("engine.log.login-shell")));
        return counted.open(QIODevice::ReadOnly) ? int(counted.readAll().count('\n')) : 0;
    }

    QString programErrorsPath() const { return home.filePath(QStringLiteral("program.err")); }
    QString programErrors() const
    {
        QFile file(programErrorsPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The program's state and the last lines of its stderr.
    QString programAccount() const
    {
        QString state = QStringLiteral("not running");
        if (program) {
            // Collected here if it ended unseen.
            program->waitForFinished(0);
            const std::optional<ChildProcess::ExitStatus> status = program->exitStatus();
            state = !status ? QStringLiteral("running")
                : status->signaled ? QStringLiteral("ended by signal %1").arg(status->code)
                                   : QStringLiteral("exited with status %1").arg(status->code);
        }
        const QStringList lines = programErrors().split(u'\n');
        return QStringLiteral("the program: %1; the last lines of its stderr:\n%2\n")
            .arg(state, lines.mid(std::max<qsizetype>(0, lines.size() - 30)).join(u'\n'));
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

    // The project's folder made a git checkout of main whose one commit, "base", holds its README.
    void commitReadme(const Project& project)
    {
        QFile readme(project.path + QStringLiteral("/README.md"));
        ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
        readme.write(project.name.toUtf8() + "\n");
        readme.close();
        ASSERT_NO_FATAL_FAILURE(git(project.path, { "init", "--quiet", "-b", "main" }));
        ASSERT_NO_FATAL_FAILURE(git(project.path, { "add", "." }));
        ASSERT_NO_FATAL_FAILURE(git(project.path, { "commit", "--quiet", "-m", "base" }));
    }

    QByteArray storedProjects() const
    {
        QFile file(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // One project in ~/Developer, stored and selected as the program finds it at its start.
    Project seedProject(const QString& name, const QString& browserAddress = {})
    {
        Project project;
        project.id = QUuid::createUuid();
        project.name = name;
        if (!browserAddress.isEmpty())
            project.browserAddress = browserAddress;
        project.path = home.filePath(QStringLiteral("Developer/") + name);
        QDir().mkpath(project.path);
        // The store's folder, which the program makes at its first start.
        QDir().mkpath(home.filePath(QStringLiteral(".local/share/Mirovanti")));
        ProjectStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        store.setProjects({ project });
        store.setSelectedProjectID(project.id);
        store.save();
        return project;
    }

    // Adds a project through the New Project card: its shortcut, its name, Return.
    void addProjectThroughTheCard(const QString& name, const QString& shortcut = QStringLiteral("ctrl+n"))
    {
        focusWindow();
        keys(shortcut);
        ASSERT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("sheet")) == QLatin1String("New Project"); }, 20000))
            << "the New Project card did not appear; notes:\n" << contextLog().toStdString();
        type(name);
        keys(QStringLiteral("Return"));
    }

    // The whole screen as the display shows it. A dump of the root window is no
    // such picture: where a window of another depth lies (a translucent one),
    // its whole rectangle comes back black, whatever the window's shape.
    QImage screen() const
    {
        QFile frames(home.filePath(QStringLiteral("display/Xvfb_screen0")));
        return frames.open(QIODevice::ReadOnly) ? readXwd(frames.readAll()) : QImage();
    }

    // Pictures from `capture` until two in a row are alike and the last is `whole`:
    // what the window shows has settled. The machine readouts are left out of the
    // comparison, since their figures change with every sample.
    ::testing::AssertionResult settles(const std::function<QImage()>& capture, QImage& shown,
        const std::function<bool(const QImage&)>& whole = {})
    {
        QImage previous;
        const bool settled = test::waitUntil(
            [&] {
                shown = capture();
                const QImage compared = withoutReadouts(shown);
                const bool same = !shown.isNull() && compared == previous && (!whole || whole(shown));
                previous = compared;
                return same;
            },
            60000);
        if (settled)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window did not settle";
    }

    QImage withoutReadouts(QImage picture) const
    {
        if (picture.isNull())
            return picture;
        QPainter painter(&picture);
        for (const char* key : { "area.stats.rail", "area.stats.sidebar" }) {
            const QStringList area = note(QLatin1String(key)).split(u',');
            if (area.size() == 4)
                painter.fillRect(area[0].toInt(), area[1].toInt(), area[2].toInt(), area[3].toInt(), Qt::black);
        }
        return picture;
    }

    // The window's picture once it has settled, saved as <build>/pictures/<name>.png.
    // With a size, the window is given that size first and the picture must have it.
    void saveSettledWindowPicture(
        const QString& name, const QSize& size = {}, const std::function<bool(const QImage&)>& whole = {})
    {
        if (size.isValid())
            tool({ QStringLiteral("windowsize"), window, QString::number(size.width()), QString::number(size.height()) });
        const QString path = QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png");
        QImage shown;
        ASSERT_TRUE(settles(
            [&] {
                QFile::remove(path);
                saveWindowPicture(name);
                return QImage(path);
            },
            shown, [&](const QImage& picture) { return (!size.isValid() || picture.size() == size) && (!whole || whole(picture)); }))
            << "at " << size.width() << "x" << size.height();
    }

    // The main window as it is on the display, saved as <build>/pictures/<name>.png.
    void saveWindowPicture(const QString& name)
    {
        const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
        if (xwd.isEmpty())
            return;
        findWindow();
        // The window itself; where its visual has no dump this reader takes, the whole screen.
        QImage picture;
        for (const QStringList& target : { QStringList { QStringLiteral("-id"), window }, QStringList { QStringLiteral("-root") } }) {
            ChildProcess::Options options;
            options.executable = xwd;
            options.arguments = QStringList { QStringLiteral("-silent") } + target
                + QStringList { QStringLiteral("-out"), home.filePath(QStringLiteral("window.xwd")) };
            options.environment = environment();
            std::unique_ptr<ChildProcess> dump = ChildProcess::start(options);
            ASSERT_TRUE(dump->waitForFinished(20000));
            QFile file(home.filePath(QStringLiteral("window.xwd")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            picture = readXwd(file.readAll());
            if (!picture.isNull())
                break;
        }
        savePicture(picture, name);
    }

    // The whole screen, with every window over the main one, saved as <build>/pictures/<name>.png.
    void saveScreenPicture(const QString& name) { savePicture(screen(), name); }

    // The keyring a desktop has, for a run about something else: without one the launch shows its
    // notice in the window, which moves the content under the places noted before it. Fails the
    // test under CI where gnome-keyring is missing; the bus's address, empty when it did not start.
    QString startDesktopKeyring()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
            ADD_FAILURE() << "gnome-keyring-daemon is needed (scripts/install-deps installs it)";
            return {};
        }
        return startSecretService();
    }

    // A session bus and an unlocked keyring of the run's own, on which the program then starts:
    // it keeps its secrets there. Answers the bus's address, empty when either failed.
    QString startSecretService()
    {
        const QString bus = startPrivateBus();
        if (bus.isEmpty())
            return {};
        QProcess keyring;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        env.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("keyring")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        QDir().mkpath(home.filePath(QStringLiteral("keyring")));
        keyring.setProcessEnvironment(env);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
            { QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--daemonize") });
        keyring.write("e2e\n");
        keyring.closeWriteChannel();
        if (!keyring.waitForFinished(20000))
            return {};
        extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        return bus;
    }

    // The desktop's accessibility on, as its settings turn it on, or a screen reader: the
    // accessibility bus launched on the run's keyring bus, as a desktop has both, and enabled.
    void turnAccessibilityOn()
    {
        const QString launcherPath = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
        if (!QFileInfo::exists(launcherPath))
            SKIP_MISSING("the accessibility bus is needed (at-spi2-core, which scripts/install-deps installs)");
        const QString bus = startDesktopKeyring();
        ASSERT_FALSE(bus.isEmpty()) << "dbus-daemon or the keyring did not start";
        ChildProcess::Options launcher;
        launcher.executable = launcherPath;
        launcher.arguments = { QStringLiteral("--launch-immediately") };
        launcher.environment = ChildProcess::currentEnvironment();
        launcher.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        // The launcher keeps its switch in GSettings: in memory here.
        launcher.environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        launcher.newProcessGroup = true;
        accessibility = ChildProcess::start(launcher);
        QDBusConnection session = QDBusConnection::connectToBus(bus, QStringLiteral("end-to-end-accessibility"));
        ASSERT_TRUE(test::waitUntil(
            [&] { return session.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value(); }))
            << "the accessibility bus did not start";
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set.setArguments({ QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true)) });
        ASSERT_EQ(session.call(set).type(), QDBusMessage::ReplyMessage);
        QDBusConnection::disconnectFromBus(QStringLiteral("end-to-end-accessibility"));
        extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    }

    // Saved as <build>/pictures/<name>.png. A picture is for people to look at, not a check: a display
    // that gave no readable dump (it happens on a busy one) is noted, not failed.
    static void savePicture(const QImage& picture, const QString& name)
    {
        if (picture.isNull()) {
            std::fprintf(stderr, "no picture %s: the display gave no readable dump\n", qPrintable(name));
            return;
        }
        QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
        EXPECT_TRUE(picture.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png")));
    }

    // Set before the start: more of the program's environment, and a command the program is started
    // through (its last argument the program).
    QMap<QString, QString> extraEnvironment;
    QStringList programLauncher;

    QString xvfb;
    QString xdotool;
    QString displayName;
    QString window;
    QTemporaryDir home { QDir::tempPath() + QStringLiteral("/mirovanti-e2e-XXXXXX") };
    std::unique_ptr<ChildProcess> display;
    std::unique_ptr<ChildProcess> program;
    std::unique_ptr<ChildProcess> accessibility;
};

} // namespace mirovanti::test
