// Shared main of every test executable. Each ctest entry runs one test in its
// own process, so a private HOME and XDG folders here give every test a clean
// home that the real one never sees.
#include <gtest/gtest.h>

#include "core/Foundation/Defaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>

#ifdef MIROVANTI_TEST_WIDGETS
#include "app/Design/DesignRuntime.h"
#include "app/Style/AppPalette.h"
#include "app/Web/WebRegistry.h"
#include "tests/support/SignedInEngines.h"
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mirovanti-test-XXXXXX"));
    // A test that restarts the program runs its second half in a new process
    // over the first one's home.
    const QByteArray root = qEnvironmentVariableIsSet("MIROVANTI_TEST_HOME") ? qgetenv("MIROVANTI_TEST_HOME")
                                                                             : home.path().toLocal8Bit();
    for (const auto& [name, sub] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/.config"},
                                    {"XDG_DATA_HOME", "/.local/share"}, {"XDG_CACHE_HOME", "/.cache"},
                                    {"XDG_STATE_HOME", "/.local/state"}}) {
        const QByteArray path = root + sub;
        QDir().mkpath(QString::fromLocal8Bit(path));
        setenv(name, path.constData(), 1);
    }
    // What a test's shells read and the locale its views format in are the test's, not this
    // computer's: its shell reads no machine start files (tests/fakes/home-bash), and numbers,
    // dates and messages follow the C locale, as on a fresh machine.
    setenv("SHELL", MIROVANTI_TEST_SOURCE_DIR "/fakes/home-bash", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    for (const char* category : {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
                                 "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                                 "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        unsetenv(category);
    // The single-instance guard and other per-user sockets live here.
    const QByteArray runtime = root + "/run";
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    QFile::setPermissions(QString::fromLocal8Bit(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    // Engines started by tests reach the real program's server modes, never the test itself.
    if (!qEnvironmentVariableIsSet("MIROVANTI_EXECUTABLE"))
        setenv("MIROVANTI_EXECUTABLE", MIROVANTI_BINARY_DIR "/mirovanti", 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Web views run as whoever runs the tests, root on CI machines included.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

#ifdef MIROVANTI_TEST_WIDGETS
    // Web views reach the fixture servers by a name, as a person types one.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP site.test 127.0.0.1\"", 1);
    // Web views share one GL context; this must precede the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    mirovanti::DesignRuntime::registerScheme();
#endif
    TestApplication app(argc, argv);
#ifdef MIROVANTI_TEST_WIDGETS
    // Views are drawn the way the program draws them, whatever the machine's style.
    mirovanti::applyColorScheme(mirovanti::ColorScheme::light);
    mirovanti::test::installSignedInEngines();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The defaults write what is left unsaved when they are destroyed, after
    // the temporary home has gone, and would leave a folder behind for it.
    mirovanti::Defaults::standard().sync();
#ifdef MIROVANTI_TEST_WIDGETS
    // Web views and their website data cannot outlive the application.
    mirovanti::WebRegistry::shutDownShared();
#endif
    return result;
}
