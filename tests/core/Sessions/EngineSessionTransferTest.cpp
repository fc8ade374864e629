#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/EngineSessionTransfer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

void writeSessionFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The opening line of a Claude transcript, which names the session's folder.
QByteArray claudeOpening(const QString& project)
{
    return QString(R"({"type":"user","cwd":"%1"})" "\n").arg(project).toUtf8();
}

QByteArray readSessionFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(EngineSessionTransfer, AClaudeSessionIsCopiedAndRolledBack)
{
    QTemporaryDir dir;
    const QString project = dir.path() + "/project";
    QDir().mkpath(project);
    const QString slug = EngineSessionDiscovery::claudeSlug(project);
    const QString source = dir.path() + "/a";
    const QString target = dir.path() + "/b";
    writeSessionFile(source + "/projects/" + slug + "/s1.jsonl", claudeOpening(project));
    writeSessionFile(source + "/projects/" + slug + "/s1/tool.txt", "side");
    const auto receipt = EngineSessionTransfer::transfer({HarnessProvider::claude, "s1", source, target, project, true});
    EXPECT_EQ(readSessionFile(target + "/projects/" + slug + "/s1.jsonl"), claudeOpening(project));
    EXPECT_EQ(readSessionFile(target + "/projects/" + slug + "/s1/tool.txt"), "side");
    EXPECT_EQ(receipt.copied().size(), 2);
    const auto found = EngineSessionDiscovery::locate(HarnessProvider::claude, "s1",
                                                      {.provider = HarnessProvider::claude, .path = target}, project);
    ASSERT_TRUE(found);
    receipt.rollback();
    EXPECT_FALSE(QFileInfo::exists(target + "/projects")) << "the folders the copy made go with it";
    EXPECT_EQ(readSessionFile(source + "/projects/" + slug + "/s1.jsonl"), claudeOpening(project))
        << "the source is never touched";
}

TEST(EngineSessionTransfer, SameHomesOtherContentAndMissingSessionsAreFailures)
{
    QTemporaryDir dir;
    const QString project = dir.path() + "/project";
    const QString slug = EngineSessionDiscovery::claudeSlug(project);
    const QString source = dir.path() + "/a";
    const QString target = dir.path() + "/b";
    const QByteArray content = claudeOpening(project) + "new content\n";
    writeSessionFile(source + "/projects/" + slug + "/s1.jsonl", content);
    QFile::link(source, dir.path() + "/link");
    const auto kindOf = [&](const EngineSessionTransfer::Request& request) {
        try {
            EngineSessionTransfer::transfer(request);
        } catch (const EngineSessionTransfer::Failure& failure) {
            return std::optional(failure.kind());
        }
        return std::optional<EngineSessionTransfer::Failure::Kind>();
    };
    using Kind = EngineSessionTransfer::Failure::Kind;
    EXPECT_EQ(kindOf({HarnessProvider::claude, "s1", source, dir.path() + "/link", project, true}), Kind::sameHome);
    EXPECT_EQ(kindOf({HarnessProvider::claude, "s2", source, target, project, true}), Kind::sourceMissing);
    writeSessionFile(target + "/projects/" + slug + "/s1.jsonl", "other\n");
    EXPECT_EQ(kindOf({HarnessProvider::claude, "s1", source, target, project, true}), Kind::conflict);
    EXPECT_EQ(readSessionFile(target + "/projects/" + slug + "/s1.jsonl"), "other\n");
    // A destination that holds a beginning of the source is brought up to date.
    writeSessionFile(target + "/projects/" + slug + "/s1.jsonl", content.left(content.size() - 4));
    EXPECT_FALSE(kindOf({HarnessProvider::claude, "s1", source, target, project, true}));
    EXPECT_EQ(readSessionFile(target + "/projects/" + slug + "/s1.jsonl"), content);
}

TEST(EngineSessionTransfer, ACodexRolloutIsFoundByItsMetaAndFolder)
{
    QTemporaryDir dir;
    const QString project = dir.path() + "/project";
    QDir().mkpath(project);
    const QString rollout = dir.path() + "/a/sessions/2026/01/02/rollout-x-th1.jsonl";
    writeSessionFile(rollout, QString(R"({"type":"session_meta","payload":{"id":"th1","cwd":"%1"}})" "\n")
                                  .arg(project)
                                  .toUtf8());
    EXPECT_FALSE(EngineSessionDiscovery::locate(HarnessProvider::codex, "th1",
                                                {.provider = HarnessProvider::codex, .path = dir.path() + "/a"},
                                                dir.path() + "/elsewhere"));
    EngineSessionTransfer::transfer({HarnessProvider::codex, "th1", dir.path() + "/a", dir.path() + "/b", project, true});
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/b/sessions/2026/01/02/rollout-x-th1.jsonl"));
}
