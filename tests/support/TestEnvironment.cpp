#include "TestEnvironment.h"

#include "Foundation/Defaults.h"
#include "System/ProcessTable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>

namespace mirovanti::test {

QString sourceDir() { return QStringLiteral(MIROVANTI_TEST_SOURCE_DIR); }

QString fixture(const QString& relative) { return sourceDir() + QStringLiteral("/fixtures/") + relative; }

QString fake(const QString& name) { return sourceDir() + QStringLiteral("/fakes/") + name; }

QString mirovantiExecutable()
{
    const QString fromEnv = qEnvironmentVariable("MIROVANTI_EXECUTABLE");
    return fromEnv.isEmpty() ? QStringLiteral(MIROVANTI_BINARY_DIR "/mirovanti") : fromEnv;
}

QString home() { return QDir::homePath(); }

void clearDefaults(Defaults& defaults)
{
    for (const QString& key : defaults.keys())
        defaults.remove(key);
}

void clearStandardDefaults() { clearDefaults(Defaults::standard()); }

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // wakes the wait below when nothing else does
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

qsizetype openDescriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot).size();
}

bool processGone(qint32 pid)
{
    const auto info = ProcessTable::info(pid);
    return !info || info->state == 'Z';
}

} // namespace mirovanti::test
