// An image job of the real codex, pointed at the model stand-in through its
// own home's configuration: the scripted shell call copies a PNG to the
// job's destination, and the runner records it.

#include "app/Agent/DesignTeamRunner.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Design/DesignFiles.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

TEST(DesignTeamPeer, ACodexJobEndsDoneWithTheImageItsShellCallCopied)
{
    const QString cli = realPeerCLI(QStringLiteral("codex"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("codex")));
    isolateRealPeers();
    QTemporaryDir folder;
    // canonicalPath resolves symbolic links in the temporary path, so the root is spelled the way
    // a process sees its own working directory.
    const QString root = QDir(folder.path()).canonicalPath() + QStringLiteral("/design");
    const DesignFiles files(root);
    files.writeText(QStringLiteral("{}"), QStringLiteral("theme.json"));
    const QString fixturePNG = folder.path() + QStringLiteral("/made.png");
    // The sides are unequal, so a swap of width and height would show in the checks at the end.
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(fixturePNG, "PNG"));

    // The assets paths are relative, so the copy lands in the design only if codex runs in its
    // root. The last reply names the copied file as JSON inside a string.
    ModelStandIn standIn(Json::array(
        {{{"tool", {{"name", "exec_command"},
                    {"input", {{"cmd", ("mkdir -p assets && cp -n " + fixturePNG + " assets/hero.png").toStdString()}}}}}},
         {{"text", "{\"files\":[\"assets\\/hero.png\"]}"}}}));
    ASSERT_NE(standIn.port(), 0);
    QTemporaryDir codexHome(QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer/codex-home-XXXXXX"));
    QFile config(codexHome.path() + QStringLiteral("/config.toml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // env_key names the variable codex reads its key from; STANDIN_KEY is set below, before the
    // job starts.
    config.write(("model_provider = \"standin\"\n[model_providers.standin]\nname = \"standin\"\nbase_url = \""
                  + standIn.url() + "/v1\"\nwire_api = \"responses\"\nenv_key = \"STANDIN_KEY\"\n")
                     .toUtf8());
    config.close();
    // TMPDIR has to name a folder that exists.
    QDir().mkpath(codexHome.path() + QStringLiteral("/tmp"));
    qputenv("CODEX_HOME", codexHome.path().toUtf8());
    qputenv("TMPDIR", (codexHome.path() + QStringLiteral("/tmp")).toUtf8());
    qputenv("STANDIN_KEY", "stand-in-key");
    const QByteArray path = qgetenv("PATH");
    // The folder of the real CLI goes first, so a codex elsewhere on PATH is not picked.
    // refreshPath follows each change of PATH here.
    qputenv("PATH", QFileInfo(cli).path().toUtf8() + ':' + path);
    ShellEnvironment::refreshPath();

    DesignTeamRunner runner;
    runner.codexEnabled = [] { return true; };
    const DesignJob queued = runner.enqueue(root, DesignRole::assets, QStringLiteral("A teal block for the landing page"),
                                            QStringLiteral("hero"), 1, QStringLiteral("square"),
                                            QStringLiteral("codex/gpt-test/"));
    EXPECT_TRUE(waitUntil([&] { return !runner.job(queued.id, root)->isActive(); }, 180000));
    // queued is the job as it stood when enqueued; the outcome has to be read from the runner
    // again.
    const DesignJob job = *runner.job(queued.id, root);
    EXPECT_EQ(job.status, DesignJob::Status::done) << job.error.value_or(QString()).toStdString();
    const std::vector<DesignAsset> assets = DesignAssets::list(root);
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].path, QStringLiteral("assets/hero.png"));
    EXPECT_EQ(assets[0].width, 64);
    EXPECT_EQ(assets[0].height, 40);

    // The environment belongs to the whole test process, so PATH is put back and the three
    // variables are removed for the tests that follow.
    qputenv("PATH", path);
    ShellEnvironment::refreshPath();
    for (const char* name : {"CODEX_HOME", "TMPDIR", "STANDIN_KEY"})
        qunsetenv(name);
}
