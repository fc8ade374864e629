#include "TestEnvironment.h"

#include <QDir>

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

} // namespace mirovanti::test
