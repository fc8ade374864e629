// The app's own readers of a project's files take what a cloned repository
// may hold as it is: an agent definition, team.md and package.json that are a
// FIFO with no writer, a link to /dev/zero or a link out of the project, or
// lie in a folder linked outside, are left out at once; nothing is read from
// outside the project and nothing is written there. Writes are tried through
// links into the test's own folder only (one through a device link would
// replace the device when the tests run as root).
#include "app/Meet/MeetKnowledge.h"
#include "app/Models/AgentLibrary.h"
#include "app/Models/Project.h"
#include "app/Models/TeamBriefing.h"
#include "app/Phone/ExpoProject.h"
#include "app/PhoneAPI/PhoneKnowledge.h"
#include "app/Tasks/TasksMCPConfig.h"
#include "core/Tasks/TasksMCP.h"
#include "core/Host/LocalHost.h"
#include "tests/support/ProjectTraps.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

using test::Trap;
using test::trapName;

constexpr Trap everyTrap[] = {Trap::fifo, Trap::deviceLink, Trap::outsideLink, Trap::linkedFolder};
// For a file in the project's top folder, with no folder on the way.
constexpr Trap fileTraps[] = {Trap::fifo, Trap::deviceLink, Trap::outsideLink};

class UntrustedAppFiles : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString base = QDir(folder.path()).canonicalPath();
    QString project = base + QStringLiteral("/project");
    QString outside = base + QStringLiteral("/outside");

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(outside)); }

    // A fresh project, and outside it a file of the name with the text that would be taken.
    void prepare(const QString& relative, const QByteArray& text)
    {
        QDir(project).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(project));
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outside));
        QFile out(outside + u'/' + QFileInfo(relative).fileName());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }

    QMap<QString, QByteArray> outsideFiles() const { return test::filesBelow(outside); }

    void plant(const QString& relative, Trap trap) const
    {
        const QString path = project + u'/' + relative;
        const QString parent = QFileInfo(path).path();
        if (trap == Trap::linkedFolder) {
            ASSERT_TRUE(QDir(parent).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(QFileInfo(parent).path()));
            ASSERT_TRUE(QFile::link(outside, parent));
            return;
        }
        ASSERT_TRUE(QDir().mkpath(parent));
        const QByteArray name = QFile::encodeName(path);
        if (trap == Trap::fifo)
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(trap == Trap::deviceLink ? QStringLiteral("/dev/zero")
                                                             : outside + u'/' + QFileInfo(relative).fileName(),
                                    path));
    }
};

// Each read is timed: a FIFO's open that waited would never come back (the
// test then hangs rather than passing).
template <typename Work>
qint64 timed(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed();
}

TEST_F(UntrustedAppFiles, AnAgentDefinitionIsLeftOutAndNoneIsSavedOutside)
{
    const QString relative = QStringLiteral(".mirovanti/agents/writer.md");
    for (Trap trap : everyTrap) {
        prepare(relative, "---\nname: Outside\n---\nRead from outside the project.\n");
        plant(relative, trap);
        const auto before = outsideFiles();
        std::vector<AgentDefinition> agents;
        EXPECT_LT(timed([&] { agents = AgentLibrary::load(project); }), 1000) << trapName(trap);
        EXPECT_TRUE(std::none_of(agents.begin(), agents.end(), [](const AgentDefinition& agent) {
            return agent.name == QLatin1String("Outside");
        })) << trapName(trap);
        if (trap == Trap::outsideLink || trap == Trap::linkedFolder) {
            AgentDefinition agent;
            agent.slug = QStringLiteral("writer");
            agent.name = QStringLiteral("Writer");
            QFuture<AgentLibrary::SaveResult> saved = AgentLibrary::library(project).save(agent, std::nullopt);
            ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isFinished(); }));
            EXPECT_FALSE(saved.result().saved) << trapName(trap);
        }
        EXPECT_EQ(outsideFiles(), before) << trapName(trap);
    }
}

TEST_F(UntrustedAppFiles, TheTeamBriefingIsNoneAndNoneIsWrittenOutside)
{
    const QString relative = QStringLiteral(".mirovanti/team.md");
    for (Trap trap : everyTrap) {
        prepare(relative, "---\nname: outside\n---\nRead from outside the project.\n");
        plant(relative, trap);
        const auto before = outsideFiles();
        std::optional<TeamBriefing::Loaded> loaded;
        EXPECT_LT(timed([&] { loaded = TeamBriefing::load(project); }), 1000) << trapName(trap);
        EXPECT_EQ(loaded, std::nullopt) << trapName(trap);
        // Refused, or left as it is where the name is taken: never written through.
        if (trap == Trap::outsideLink || trap == Trap::linkedFolder) {
            try {
                TeamBriefing::create(project);
            } catch (const HostError&) {
            }
        }
        EXPECT_EQ(outsideFiles(), before) << trapName(trap);
        // Without a file of the name outside, the linked folder is refused.
        if (trap == Trap::linkedFolder) {
            QFile::remove(outside + QStringLiteral("/team.md"));
            EXPECT_THROW(TeamBriefing::create(project), HostError);
            EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/team.md")));
        }
    }
}

TEST_F(UntrustedAppFiles, APackageManifestThatIsATrapFindsNoDevServer)
{
    const QString relative = QStringLiteral("web/package.json");
    for (Trap trap : everyTrap) {
        prepare(relative, R"({"scripts":{"dev":"vite"},"dependencies":{"expo":"1"}})");
        plant(relative, trap);
        std::optional<DevCommand> found;
        EXPECT_LT(timed([&] { found = ExpoProject::detect(project); }), 1000) << trapName(trap);
        EXPECT_EQ(found, std::nullopt) << trapName(trap) << ": " << (found ? found->line.toStdString() : "");
    }
    // The same manifest inside the project is found.
    prepare(relative, R"({"scripts":{"dev":"vite"},"dependencies":{"expo":"1"}})");
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/web")));
    ASSERT_TRUE(QFile::copy(outside + QStringLiteral("/package.json"), project + u'/' + relative));
    EXPECT_NE(ExpoProject::detect(project), std::nullopt);
}

TEST_F(UntrustedAppFiles, AnMcpJsonThatIsATrapHasNoTasksServerAndIsLeftAsItIs)
{
    const QString relative = QStringLiteral(".mcp.json");
    const QByteArray outsideServers = "{\"mcpServers\":{\"" + TasksMCP::serverName.toUtf8() + "\":{\"command\":\"x\"}}}";
    for (Trap trap : fileTraps) {
        prepare(relative, outsideServers);
        plant(relative, trap);
        const auto before = outsideFiles();
        bool enabled = true;
        EXPECT_LT(timed([&] { enabled = TasksMCPConfig::isEnabled(project); }), 1000) << trapName(trap);
        EXPECT_FALSE(enabled) << trapName(trap);
        // Never a write through a link to a device.
        if (trap != Trap::deviceLink) {
            QString refusal;
            EXPECT_LT(timed([&] {
                try {
                    TasksMCPConfig::enable(project);
                } catch (const Error& error) {
                    refusal = error.message();
                }
            }),
                      1000)
                << trapName(trap);
            EXPECT_EQ(refusal, QStringLiteral("Could not add the tasks server: ") + project
                                   + QStringLiteral("/.mcp.json is not a readable JSON object, so it was left as it is."))
                << trapName(trap);
            EXPECT_EQ(QFileInfo(project + u'/' + relative).isSymLink(), trap == Trap::outsideLink) << trapName(trap);
        }
        EXPECT_EQ(outsideFiles(), before) << trapName(trap);
    }
    // The same file inside the project is read.
    prepare(relative, outsideServers);
    ASSERT_TRUE(QFile::copy(outside + QStringLiteral("/.mcp.json"), project + u'/' + relative));
    EXPECT_TRUE(TasksMCPConfig::isEnabled(project));
}

template <typename T>
T settled(QFuture<T> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }));
    return future.result();
}

// What the meeting's search and the phone's answer find of a word only the
// outside file holds.
class UntrustedKnowledge : public UntrustedAppFiles {
protected:
    const QByteArray outsideText = "The zebrafinch protocol is kept outside the project.\n";

    QString meetAnswer()
    {
        Project meeting;
        meeting.name = QStringLiteral("Demo");
        meeting.path = project;
        return settled(MeetKnowledge::search(QStringLiteral("zebrafinch protocol"), meeting, LocalHost::shared()));
    }
    QString phoneAnswer() { return PhoneKnowledge::answer(project, QStringLiteral("zebrafinch protocol")); }

    void expectNotFound(const QString& relative, Trap trap, const QByteArray& text)
    {
        const std::string row = relative.toStdString() + ", " + trapName(trap);
        prepare(relative, text);
        plant(relative, trap);
        const auto before = outsideFiles();
        QString meet, phone;
        EXPECT_LT(timed([&] { meet = meetAnswer(); }), 1000) << row;
        EXPECT_FALSE(meet.contains(QStringLiteral("kept outside"))) << row << ": " << meet.toStdString();
        EXPECT_LT(timed([&] { phone = phoneAnswer(); }), 1000) << row;
        EXPECT_FALSE(phone.contains(QStringLiteral("kept outside"))) << row << ": " << phone.toStdString();
        EXPECT_EQ(outsideFiles(), before) << row;
    }
};

TEST_F(UntrustedKnowledge, ADocThatIsATrapIsNotFound)
{
    for (Trap trap : everyTrap)
        expectNotFound(QStringLiteral("docs/guide.md"), trap, outsideText);
    for (Trap trap : fileTraps)
        expectNotFound(QStringLiteral("README.md"), trap, outsideText);
    // The same doc inside the project is found.
    prepare(QStringLiteral("docs/guide.md"), outsideText);
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/docs")));
    ASSERT_TRUE(QFile::copy(outside + QStringLiteral("/guide.md"), project + QStringLiteral("/docs/guide.md")));
    EXPECT_TRUE(meetAnswer().contains(QStringLiteral("kept outside")));
    EXPECT_TRUE(phoneAnswer().contains(QStringLiteral("kept outside")));
}

TEST_F(UntrustedKnowledge, AMemoryEntryThatIsATrapIsNotFound)
{
    const QByteArray entry = "---\nid: x\ntitle: Zebrafinch\nstatus: active\ndate: 2025-01-01\nupdated: "
                             "2025-01-01\n---\n" + outsideText;
    for (Trap trap : everyTrap)
        expectNotFound(QStringLiteral(".mirovanti/memory/facts/x.md"), trap, entry);
    // The same entry inside the project is found.
    prepare(QStringLiteral(".mirovanti/memory/facts/x.md"), entry);
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/.mirovanti/memory/facts")));
    ASSERT_TRUE(QFile::copy(outside + QStringLiteral("/x.md"), project + QStringLiteral("/.mirovanti/memory/facts/x.md")));
    EXPECT_TRUE(meetAnswer().contains(QStringLiteral("kept outside")));
    EXPECT_TRUE(phoneAnswer().contains(QStringLiteral("kept outside")));
}

} // namespace
