#pragma once

// What a benchmark of the application's views runs in: the offscreen
// platform, and a home of its own (HOME and the XDG folders in a temporary
// folder), so nothing is written into the real one. Web pages need the GL
// contexts shared, and their schemes registered before the application
// object (`beforeApplication`).

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>

// Runs the event loop until `condition` holds, sleeping between events as
// the program does: a spinning wait takes a core from the pages measured.
inline bool waitForEvents(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // wakes the wait when nothing else does
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline int runAppBenchmarks(int argc, char** argv, const std::function<void()>& beforeApplication = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QTemporaryDir home;
    const QByteArray path = home.path().toUtf8();
    qputenv("HOME", path);
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_STATE_HOME", path + "/state");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (beforeApplication)
        beforeApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
