#include "tests/support/TestEnvironment.h"

#include "core/Foundation/Defaults.h"
#include "core/System/ProcessTable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace mirovanti::test {

QString sourceDir() { return QStringLiteral(MIROVANTI_TEST_SOURCE_DIR); }

QString fixture(const QString& relative) { return sourceDir() + QStringLiteral("/fixtures/") + relative; }

QStringList fixtureLines(const QString& relative)
{
    QFile file(fixture(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read the fixture " << relative.toStdString();
        return {};
    }
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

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

void clearStandardDefaults()
{
    clearDefaults(Defaults::standard());
    Defaults::standard().setValue(QStringLiteral("mirovanti.onboarding.googleStepDone"), true);
}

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

bool onCI() { return qgetenv("CI").compare("true", Qt::CaseInsensitive) == 0; }

} // namespace mirovanti::test
