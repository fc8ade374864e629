// The version probe against the real claude and codex.

#include "core/Host/LocalHost.h"
#include "app/Models/EngineStatus.h"
#include "tests/support/RealPeer.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

TEST(VersionPeer, TheRealCLIsTellTheirVersionLine)
{
    const struct {
        const char* name;
        const char* pinned;
    } clis[] = { { "claude", "2.1.349" }, { "codex", "0.177.3" } };
    // codex prints a warning before its version when its home lies under the
    // system temporary folder, as the suite's home does: the temporary folder
    // moves inside the home, as for the real turns.
    const QString temporary = QDir::homePath() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.toUtf8());
    const auto restore = qScopeGuard([&] {
        if (previous.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previous);
    });
    for (const auto& cli : clis) {
        const QString path = realPeerCLI(QLatin1String(cli.name));
        if (path.isEmpty())
            SKIP_MISSING(realPeerMissing(QLatin1String(cli.name)));
        // A generous limit: node starts slowly on a machine busy with the whole suite.
        const std::optional<QString> version = EngineStatus::probeVersion(path, 30, LocalHost::shared()).version;
        ASSERT_TRUE(version) << cli.name;
        EXPECT_TRUE(version->contains(QLatin1String(cli.pinned))) << version->toStdString();
        EXPECT_FALSE(version->contains(QLatin1Char('\n')));
    }
}
