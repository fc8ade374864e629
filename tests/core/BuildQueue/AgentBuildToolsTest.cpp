// Writing the build wrapper, its shims and the heavy-slot settings.
#include "core/Agent/MacLoadPolicy.h"
#include "tests/core/BuildQueue/BuildQueueTestSupport.h"
#include "core/System/SystemError.h"

#include <sys/stat.h>
#include <utime.h>

using namespace mirovanti;

namespace {

// Back-dates a file, so an untouched file is told from a rewritten one at once.
void backdateBuildToolFile(const QString& path)
{
    // A fixed whole-second time far in the past, so a later write, which stamps the present time,
    // can't be mistaken for it even when the whole test runs within one second.
    const utimbuf old {1000000000, 1000000000};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &old), 0);
}

// Builds a new QFileInfo on each call, so the time comes from the disk and not from an earlier
// look. Whole seconds are enough, because the back-dated value has no fraction.
qint64 buildToolModified(const QString& path)
{
    return QFileInfo(path).lastModified().toSecsSinceEpoch();
}

TEST(AgentBuildTools, InstallingTwiceWritesTheFilesOnce)
{
    // The quote and the space in the folder name are deliberate: the shims have to carry this path
    // through shell quoting.
    const QString folder = test::home() + QStringLiteral("/it's tools/heavy-bin");
    const QString settings = test::home() + QStringLiteral("/queue/settings.json");
    AgentBuildTools::writeTools(folder, settings);

    const QString wrapper = folder + QStringLiteral("/_mirovanti-heavy.py");
    QFile wrapperFile(wrapper);
    ASSERT_TRUE(wrapperFile.open(QIODevice::ReadOnly));
    const QByteArray written = wrapperFile.readAll();
    EXPECT_TRUE(written.startsWith("#!/usr/bin/env python3\n# mirovanti-build-wrapper-v3\n"));
    // The settings path sits in the Python text as Base64, so no character of a path can end the
    // string literal early. The next check makes sure the placeholder's name is gone.
    EXPECT_TRUE(written.contains("binascii.a2b_base64(\"" + settings.toUtf8().toBase64() + "\")"));
    EXPECT_FALSE(written.contains("CONFIGURATION_BASE64"));

    // In the shell text the quote in "it's" becomes '\'' : close the string, add an escaped quote,
    // open it again. The text is the same for every tool, so only "$0" tells the wrapper which
    // name was called, and "$@" hands on the arguments unsplit.
    const QByteArray shim = "#!/bin/sh\n# mirovanti-build-wrapper-v3\nMIROVANTI_BUILD_PATH=\"$PATH\" exec python3 '"
        + test::home().toUtf8() + "/it'\\''s tools/heavy-bin/_mirovanti-heavy.py' \"$0\" \"$@\"\n";
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The count takes in the wrapper as well as the shims. A new tool name means raising it here
    // and at the end of the test.
    EXPECT_EQ(names.size(), 21);
    for (const QString& name : AgentBuildTools::names()) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.readAll(), shim) << name.toStdString();
        EXPECT_EQ(test::fileMode(path), 0755) << name.toStdString();
        backdateBuildToolFile(path);
    }
    backdateBuildToolFile(wrapper);

    // Nothing has changed since the first call, so every file has to keep its back-dated time. A
    // single rewrite would show as the present time.
    AgentBuildTools::writeTools(folder, settings);
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        EXPECT_EQ(buildToolModified(folder + QLatin1Char('/') + name), 1000000000) << name.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 21) << "no temporary file is left";
}

TEST(AgentBuildTools, AShimInAFolderWithAQuoteRunsTheRightWrapper)
{
    const QString folder = test::home() + QStringLiteral("/it's here");
    AgentBuildTools::writeTools(folder, test::home() + QStringLiteral("/queue/settings.json"));
    const QString fakes = test::home() + QStringLiteral("/fakes");
    test::writeFakeBuildTool(fakes, QStringLiteral("npm"));
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Dropped so that a value inherited from whoever started the tests can't change how the
    // wrapper behaves.
    env.remove(QStringLiteral("MIROVANTI_AGENT_PROCESS"));
    // The order matters: the shim folder comes first, so the shell's npm is the shim, and the fake
    // npm behind it is the one the wrapper has to reach. The system folders follow for the other
    // programs.
    env.insert(QStringLiteral("PATH"), folder + QLatin1Char(':') + fakes + QStringLiteral(":/usr/bin:/bin"));
    shell.setProcessEnvironment(env);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("npm test 'a b'")});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_TRUE(shell.readAllStandardOutput().startsWith("ran npm test a b\n"));
}

TEST(AgentBuildTools, StaleShimsAreReplacedAndUnusableOnesRepaired)
{
    const QString folder = test::home() + QStringLiteral("/tools");
    const QString settings = test::home() + QStringLiteral("/queue/settings.json");
    AgentBuildTools::writeTools(folder, settings);
    const QString npm = folder + QStringLiteral("/npm");
    const QString make = folder + QStringLiteral("/make");
    // An older version's shim, and a current one that lost its execute bits.
    test::writeTextFile(npm, "#!/bin/sh\n# mirovanti-build-wrapper-v2\nexec python3 /old/_mirovanti-heavy.py \"$0\" \"$@\"\n",
                        QFile::ReadOwner | QFile::WriteOwner);
    // Only the mode is spoilt here; the text stays current. That is the case where a chmod is
    // enough and a rewrite is not wanted.
    ASSERT_EQ(::chmod(QFile::encodeName(make).constData(), 0644), 0);
    // Changing a file's mode leaves its modification time alone, so this time survives a repair in
    // place but not a rewrite.
    backdateBuildToolFile(make);

    AgentBuildTools::writeTools(folder, settings);
    QFile current(npm);
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    EXPECT_TRUE(current.readAll().contains("# mirovanti-build-wrapper-v3\n"));
    EXPECT_EQ(test::fileMode(npm), 0755);
    EXPECT_EQ(test::fileMode(make), 0755);
    EXPECT_EQ(buildToolModified(make), 1000000000) << "repaired in place, not rewritten";

    // Another settings path changes the wrapper's text, so it is written again.
    const QString wrapper = folder + QStringLiteral("/_mirovanti-heavy.py");
    // The shims name only the wrapper's path, while the wrapper holds the settings path, so the
    // wrapper is the file that must change when the settings move.
    backdateBuildToolFile(wrapper);
    AgentBuildTools::writeTools(folder, test::home() + QStringLiteral("/other/settings.json"));
    EXPECT_NE(buildToolModified(wrapper), 1000000000);
}

TEST(AgentBuildTools, AFolderThatCannotBeMadeIsAnErrorAndNothingIsWritten)
{
    // With a plain file as the parent, creating the folder fails with ENOTDIR, whatever rights the
    // user running the tests has. The error text below comes from that code.
    const QString blocker = test::home() + QStringLiteral("/blocked");
    test::writeTextFile(blocker, "a file where a folder should be");
    try {
        AgentBuildTools::writeTools(blocker + QStringLiteral("/heavy-bin"), test::home() + QStringLiteral("/s.json"));
        // Reached only when writeTools returns normally; FAIL then leaves the test at once.
        FAIL() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("Cannot create the folder %1/heavy-bin: Not a directory").arg(blocker));
    }
    EXPECT_FALSE(QFileInfo::exists(blocker + QStringLiteral("/heavy-bin")));
}

TEST(AgentBuildTools, TheSettingsFollowTheBudget)
{
    const QString file = test::home() + QStringLiteral("/slots/settings.json");
    AgentBuildTools::writeConfiguration(file, MacLoadPolicy::budget({.cores = 12}));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Compared byte for byte: keys in alphabetical order, no spaces, and maxLoad written with its
    // decimal point. The 4 jobs are split for Swift into 2 modules of 2 frontends each.
    EXPECT_EQ(written.readAll(), R"({"background":false,"concurrency":2,"cores":12,"enabled":true,"jobs":4,)"
                                 R"("maxLoad":12.0,"reason":"normal","swiftFrontends":2,"swiftModules":2})");
    written.close();
    // The settings folder is open to its owner alone.
    EXPECT_EQ(test::fileMode(QFileInfo(file).path()), 0700);

    // The same budget again leaves the file alone.
    backdateBuildToolFile(file);
    AgentBuildTools::writeConfiguration(file, MacLoadPolicy::budget({.cores = 12}));
    EXPECT_EQ(buildToolModified(file), 1000000000);

    // One budget and the three derived settings expected from it. Concurrency is held between 1
    // and 4, so 0 becomes 1 and 9 becomes 4. The jobs are shared out over the Swift modules and
    // rounded down: 8 gives 2 times 4, 5 gives 2 times 2, and 3 gives 1 times 3. With 0 jobs both
    // factors stay at 1.
    struct Case {
        MacLoadBudget budget;
        int concurrency, modules, frontends;
    };
    const Case cases[] = {
        {{.concurrency = 0, .jobs = 8}, 1, 2, 4},
        {{.concurrency = 9, .jobs = 3}, 4, 1, 3},
        {{.concurrency = 2, .jobs = 0}, 2, 1, 1},
        {{.concurrency = 1, .jobs = 5}, 1, 2, 2},
    };
    for (const Case& c : cases) {
        const Json settings = AgentBuildTools::configuration(c.budget);
        EXPECT_EQ(settings["concurrency"], c.concurrency);
        EXPECT_EQ(settings["swiftModules"], c.modules);
        EXPECT_EQ(settings["swiftFrontends"], c.frontends);
        // The job count itself is passed on as it is, even 0, which the wrapper takes as no cap.
        EXPECT_EQ(settings["jobs"], c.budget.jobs);
    }
    // Critical memory pressure has to show up in the settings twice: as the reason, and as the
    // switch to background work.
    MacLoadBudget hot = MacLoadPolicy::budget({.cores = 12, .memory = MacLoadPolicy::Memory::critical});
    EXPECT_EQ(AgentBuildTools::configuration(hot)["reason"], "memory");
    EXPECT_EQ(AgentBuildTools::configuration(hot)["background"], true);
}

TEST(MacLoadBudget, JsonNeedsEveryKeyAndAKnownReason)
{
    // Decoding is strict here: a lost key or an unknown reason throws. The wrapper's own reading
    // of the settings file is lenient instead and falls back key by key.
    const MacLoadBudget budget = MacLoadPolicy::budget({.cores = 12, .lowPower = true});
    EXPECT_EQ(JsonDecoder(budget.toJson()).decode<MacLoadBudget>(), budget);
    Json missing = budget.toJson();
    missing.erase("cores");
    EXPECT_THROW(JsonDecoder(missing).decode<MacLoadBudget>(), DecodeError);
    Json unknown = budget.toJson();
    unknown["reason"] = "sleepy";
    EXPECT_THROW(JsonDecoder(unknown).decode<MacLoadBudget>(), DecodeError);
}

} // namespace
