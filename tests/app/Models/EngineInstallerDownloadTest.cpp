// A whole installation on the installer's own road: the real curl fetches
// the script from a local HTTPS server whose certificate a test CA signed,
// the plan's shell runs it, and the availability service finds the program.

#include "core/Agent/ShellEnvironment.h"
#include "core/Host/LocalHost.h"
#include "core/System/ChildProcess.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Engines/EngineInstallStatus.h"
#include "app/Models/EngineInstaller.h"
#include "app/Views/Onboarding/EngineSetupCard.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

// Runs the installer with its own plan, apart from the script's address, against an HTTPS server
// started for each test. SetUp first makes the certificates, then points curl at the test CA and
// starts the server, which needs the certificate files and reports the port it listens on. A test
// writes the script to be served, builds an installer for that port, starts it and waits until
// hasTask() turns false. TearDown stops the server, removes the installed program and puts the
// signed-in engines back for later tests.
class InstallerDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(QStringLiteral("/usr/bin/curl")).isExecutable()) << "scripts/install-deps installs curl";
        // The login shell reports only the system's folders: the prefix is
        // found because the engine lookup searches ~/.local/bin.
        qputenv("SHELL", test::fake(QStringLiteral("login-shell")).toUtf8());
        qputenv("PATH", "/usr/bin:/bin");
        // The login shell's path is kept for the process: an earlier test's must not stand.
        ShellEnvironment::refreshPath();
        // A new service holds no finding of an earlier test, and it comes after the path refresh
        // so that its lookups use the narrowed path.
        EngineAvailability::install(std::make_unique<EngineAvailability>());
        // Every run starts without codex, whatever an earlier one installed in this home.
        QFile::remove(QDir::homePath() + QStringLiteral("/.local/bin/codex"));
        // An assertion that fails inside a helper leaves only that helper; this wrapper makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(makeCertificates());
        // curl reads its CA file from this variable, so the test certificate is accepted without a
        // change to the installer's arguments.
        qputenv("CURL_CA_BUNDLE", (dir.path() + QStringLiteral("/ca.pem")).toUtf8());
        QDir().mkpath(dir.path() + QStringLiteral("/site"));
        ASSERT_NO_FATAL_FAILURE(startServer());
    }

    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed early, when there is no server yet.
        if (server) {
            server->sendSignal(SIGKILL);
            server->waitForFinished(5000);
        }
        qunsetenv("CURL_CA_BUNDLE");
        // What the test installed would be found by the next test's lookups.
        QFile::remove(QDir::homePath() + QStringLiteral("/.local/bin/codex"));
        test::installSignedInEngines();
    }

    // A test CA and a certificate for 127.0.0.1 that it signed.
    void makeCertificates()
    {
        // The text after -ec is the script, "sh" becomes its $0 and the folder its $1. With -e the
        // first openssl command that fails ends it. The steps build on each other: the CA's key
        // and certificate, the server's key and request, then the signature, which adds the
        // address as subjectAltName so that curl can match 127.0.0.1.
        HostProcessSpec spec(QStringLiteral("/bin/sh"));
        spec.arguments = { QStringLiteral("-ec"), QStringLiteral(R"(cd "$1"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj /CN=Installer-Test-CA -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr \
  -subj /CN=127.0.0.1
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
  -extfile server.ext)"),
            QStringLiteral("sh"), dir.path() };
        // Puts openssl's error text into stdout, which the assertion below prints when a step
        // fails.
        spec.mergeStderr = true;
        spec.timeout = std::chrono::seconds(60);
        const HostProcessResult made = LocalHost::shared().runBlocking(spec);
        ASSERT_EQ(made.status.code, 0) << made.stdout.toStdString();
    }

    // Starts the server and blocks until it has printed its port as a line on stdout. That line is
    // also the sign that tests may connect.
    void startServer()
    {
        ChildProcess::Options options;
        options.executable = test::fake(QStringLiteral("https-file-server"));
        options.arguments = { dir.path() + QStringLiteral("/site"), dir.path() + QStringLiteral("/server.pem"),
            dir.path() + QStringLiteral("/server.key") };
        options.environment = ChildProcess::currentEnvironment();
        options.stdoutMode = ChildProcess::Stdio::pipe();
        server = ChildProcess::start(options);
        // The descriptor belongs to this method from here on, which is why it is closed by hand
        // after the read.
        const int out = server->takeStdout();
        QByteArray line;
        char c = 0;
        // Reads single bytes up to the line break. If the server dies, read() returns 0 at the end
        // of the pipe and the loop ends too.
        while (!line.endsWith('\n') && ::read(out, &c, 1) == 1)
            line += c;
        ::close(out);
        // "43211\n" gives 43211. An empty or unreadable line gives 0, which the assertion below
        // reports as a failed start.
        port = line.trimmed().toInt();
        ASSERT_GT(port, 0) << "the HTTPS server did not start";
    }

    // A script that installs a fake codex into CODEX_INSTALL_DIR, noting what it was given.
    void serveScript(const QByteArray& extra = {})
    {
        // The server's root is the site folder, so this file answers /install.sh.
        QFile script(dir.path() + QStringLiteral("/site/install.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The extra lines run after the note in "seen" and before anything is installed. In the
        // printf line the doubled backslashes leave \n in the script, and printf turns them into
        // line breaks: the installed codex is a small shell script that prints "codex-cli 9.9.9".
        script.write("echo \"interactive=$CODEX_NON_INTERACTIVE\" > '" + dir.path().toUtf8() + "/seen'\n" + extra
            + "mkdir -p \"$CODEX_INSTALL_DIR\"\n"
              "printf '#!/bin/sh\\necho \"codex-cli 9.9.9\"\\n' > \"$CODEX_INSTALL_DIR/codex\"\n"
              "chmod 755 \"$CODEX_INSTALL_DIR/codex\"\n"
              "echo installed codex\n");
    }

    std::unique_ptr<EngineInstaller> codexInstaller(const QString& address)
    {
        // Only the address differs from the real plan. No runner and no prefix are given, so the
        // installer uses its own.
        EngineInstallPlan plan = EngineInstallPlan::of(HarnessProvider::codex);
        plan.scriptAddress = address;
        return std::make_unique<EngineInstaller>(
            HarnessProvider::codex, [] { return engineInstallStatus(HarnessProvider::codex); },
            EngineInstaller::Options { .plan = plan });
    }

    QString address() const { return QStringLiteral("https://127.0.0.1:%1/install.sh").arg(port); }

    // Members are destroyed in reverse order, so the server object goes before the folder it
    // serves from.
    QTemporaryDir dir;
    std::unique_ptr<ChildProcess> server;
    int port = 0;
};

} // namespace

TEST_F(InstallerDownload, TheScriptFetchedOverHttpsInstallsTheEngine)
{
    serveScript();
    const auto codex = codexInstaller(address());
    codex->install();
    ASSERT_TRUE(test::waitUntil([&] { return !codex->hasTask(); }, 60000));
    // The state is Installed and not LoggedIn, as the new codex has no confirmed sign-in. On
    // failure the installer's message and its collected output are printed.
    ASSERT_EQ(codex->state(), EngineInstaller::State { EngineInstaller::Installed {} })
        << (std::holds_alternative<EngineInstaller::Failed>(codex->state())
                   ? std::get<EngineInstaller::Failed>(codex->state()).message.toStdString()
                   : std::string())
        << "\noutput: " << codex->output().toStdString();
    EXPECT_EQ(codex->status().executable, QDir::homePath() + QStringLiteral("/.local/bin/codex"));
    EXPECT_EQ(codex->status().version, "codex-cli 9.9.9");
    // The first 27 characters are exactly the expected text; what the label may add after them is
    // not tested.
    EXPECT_EQ(codex->status().label().left(27), "Installed · codex-cli 9.9.9");
    EXPECT_TRUE(codex->output().contains(QLatin1String("installed codex")));
    QFile seen(dir.path() + QStringLiteral("/seen"));
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    // The script writes the value of CODEX_NON_INTERACTIVE after "interactive=", so "true" here
    // means that the variable reached it.
    EXPECT_EQ(seen.readAll().trimmed(), "interactive=true");
    EXPECT_TRUE(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                    .entryList({ QStringLiteral("mirovanti-install-*") }, QDir::AllEntries)
                    .isEmpty());
}

TEST_F(InstallerDownload, PlainHttpIsRefusedWithCurlsOwnWords)
{
    serveScript();
    // Same server and port, with only the scheme changed. curl turns the protocol down itself, and
    // the number in brackets is its exit code.
    const auto codex = codexInstaller(QStringLiteral("http://127.0.0.1:%1/install.sh").arg(port));
    codex->install();
    ASSERT_TRUE(test::waitUntil([&] { return !codex->hasTask(); }, 60000));
    ASSERT_TRUE(std::holds_alternative<EngineInstaller::Failed>(codex->state()));
    const EngineInstaller::Failed failed = std::get<EngineInstaller::Failed>(codex->state());
    EXPECT_TRUE(failed.message.startsWith(QLatin1String("curl: (1) Protocol \"http\" not supported")))
        << failed.message.toStdString();
    EXPECT_TRUE(failed.retry);
    // The served script writes this file first of all, so its absence shows that the script was
    // never run.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/seen"))) << "nothing ran";
}

TEST_F(InstallerDownload, ACancelledScriptIsKilledWithWhatItStarted)
{
    const QString pid = dir.path() + QStringLiteral("/sleep.pid");
    // The script starts a background sleep, records its process id and waits. These lines come
    // before the install commands, so the attempt stays in its script step until it is cancelled.
    serveScript("sleep 60 & echo $! > '" + pid.toUtf8() + "'; wait\n");
    const auto codex = codexInstaller(address());
    codex->install();
    // Waits for content and not just for the file, because the shell creates the file before echo
    // has written the id.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(pid).size() > 0; }, 60000)) << codex->output().toStdString();
    EXPECT_EQ(codex->state(), EngineInstaller::State { EngineInstaller::Installing { "Installing Codex…" } });
    QFile recorded(pid);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const qint32 sleeper = recorded.readAll().trimmed().toInt();
    // cancel() does not end the attempt at once. The install() that follows meets a task still
    // held and starts nothing, so the final state is the cancelled one.
    codex->cancel();
    codex->install();
    EXPECT_TRUE(codex->hasTask()) << "the cancelled attempt is still held until it ends";
    ASSERT_TRUE(test::waitUntil([&] { return !codex->hasTask(); }, 30000));
    EXPECT_EQ(codex->state(), EngineInstaller::State(EngineInstaller::Failed { EngineInstaller::cancelledMessage(), true }));
    // The sleep is a child of the script's shell and not of the installer, so its end shows that
    // the kill reached more than the shell.
    EXPECT_TRUE(test::waitUntil([&] { return test::processGone(sleeper); }));
}

TEST_F(InstallerDownload, InstallOnTheCodexCardGoesThroughItsProgressRowToLogin)
{
    serveScript();
    const auto codex = codexInstaller(address());
    EngineSetupCard card(*codex, [] { return true; }, [](bool) {}, false);
    card.resize(560, 260);
    // The card must be shown, since isVisible() on its rows is false while their window is hidden.
    card.show();
    ASSERT_EQ(card.action(), QStringLiteral("Install"));
    QTest::mouseClick(card.actionButton(), Qt::LeftButton);
    QStringList progress;
    QObject::connect(codex.get(), &EngineInstaller::changed, &card, [&] {
        // Takes the text only while the row is visible, and each text once, as changed may fire
        // several times within one step.
        if (card.progressRow()->isVisible() && !progress.contains(card.progressText()->text()))
            progress << card.progressText()->text();
    });
    ASSERT_TRUE(test::waitUntil([&] { return !codex->hasTask(); }, 60000));
    // The engine is there now but not signed in, so the card's next offer is the login.
    EXPECT_EQ(card.action(), QStringLiteral("Login")) << codex->output().toStdString();
    EXPECT_FALSE(card.progressRow()->isVisible());
    EXPECT_TRUE(progress.contains(QStringLiteral("Checking installation and permissions…")))
        << progress.join(u'|').toStdString();
    EXPECT_TRUE(progress.contains(QStringLiteral("Installing Codex…"))) << progress.join(u'|').toStdString();
    EXPECT_TRUE(progress.contains(QStringLiteral("Verifying installation…"))) << progress.join(u'|').toStdString();
    ASSERT_TRUE(card.outputToggle()->isVisible());
    EXPECT_TRUE(card.outputView()->toPlainText().contains(QLatin1String("installed codex")));
}
