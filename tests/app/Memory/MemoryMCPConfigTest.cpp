// The memory server's entry in a project's .mcp.json.
#include "app/Memory/MemoryMCPConfig.h"

#include "core/Foundation/Error.h"
#include "app/Tasks/TasksMCPConfig.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// googletest builds a new fixture for each test, so each one starts with an empty folder and no
// config file.
class MemoryMCPConfigTest : public ::testing::Test {
protected:
    QString configPath() const { return m_folder.path() + QStringLiteral("/.mcp.json"); }
    // A file that is missing or can't be opened reads as empty bytes, so tests that care about
    // existence ask for it separately.
    QByteArray configBytes() const
    {
        QFile file(configPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replaces the whole content. The ASSERT only leaves this helper, not the test that called it.
    // The file is closed on return, which flushes the bytes before the code under test reads them.
    void putConfig(const QByteArray& bytes) const
    {
        QFile file(configPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    int configMode() const
    {
        // Zeroed first, so a failed stat gives mode 0 and not a random value. The mask drops the
        // file type and keeps the permission and special bits.
        struct stat info {};
        ::stat(QFile::encodeName(configPath()).constData(), &info);
        return int(info.st_mode & 07777);
    }
    static std::string executable()
    {
        return QFileInfo(test::mirovantiExecutable()).absoluteFilePath().toStdString();
    }

    QTemporaryDir m_folder;
};

// Compares the raw text, because parsing would hide key order, the two-space indent and the final
// newline. Keys are sorted at each level, from "args" to "type".
TEST_F(MemoryMCPConfigTest, EnablingWritesTheEntryOnceInSortedPrettyForm)
{
    MemoryMCPConfig::enable(m_folder.path());
    const std::string expected = "{\n"
                                 "  \"mcpServers\": {\n"
                                 "    \"memory\": {\n"
                                 "      \"args\": [\n"
                                 "        \"--mcp-memory\",\n"
                                 "        \"--project\",\n"
                                 "        \""
        + m_folder.path().toStdString()
        + "\"\n"
          "      ],\n"
          "      \"command\": \""
        + executable()
        + "\",\n"
          "      \"env\": {},\n"
          "      \"type\": \"stdio\"\n"
          "    }\n"
          "  }\n"
          "}\n";
    EXPECT_EQ(configBytes().toStdString(), expected);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(executable())).isAbsolute());

    // Enabling again must leave the same bytes, neither adding a second entry nor changing the
    // layout.
    MemoryMCPConfig::enable(m_folder.path());
    EXPECT_EQ(configBytes().toStdString(), expected);
}

TEST_F(MemoryMCPConfigTest, EnablingKeepsEverythingElseAndTheFileMode)
{
    // The input has unsorted keys, a foreign server, an outdated memory entry and a slash in a
    // string. Only the memory entry may change in content; the rest may merely be laid out anew.
    putConfig(R"({"zeta": [1, "a/b"],
                  "mcpServers": {"other": {"command": "x"}, "memory": {"command": "stale"}},
                  "alpha": true})");
    // 0600 is narrower than what a newly created file usually gets, so a rewrite that lost the old
    // mode would show up below.
    ASSERT_TRUE(QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner));
    MemoryMCPConfig::enable(m_folder.path());
    const QByteArray first = configBytes();
    const Json written = Json::parse(first.toStdString());
    EXPECT_EQ(written.at("zeta"), Json::parse(R"([1, "a/b"])"));
    EXPECT_EQ(written.at("alpha"), true);
    EXPECT_EQ(written.at("mcpServers").at("other"), Json::parse(R"({"command": "x"})"));
    EXPECT_EQ(written.at("mcpServers").at("memory"), MemoryMCPConfig::serverEntry(m_folder.path()));
    // JSON also allows a slash to be written as "\/", and a parser reads both forms alike. Only
    // the raw bytes show that it was left plain.
    EXPECT_TRUE(first.contains("\"a/b\""));
    EXPECT_LT(first.indexOf("\"alpha\""), first.indexOf("\"mcpServers\""));
    EXPECT_TRUE(first.endsWith("}\n"));
    EXPECT_EQ(configMode(), 0600);

    MemoryMCPConfig::enable(m_folder.path());
    EXPECT_EQ(configBytes(), first);
    EXPECT_EQ(configMode(), 0600);
}

TEST_F(MemoryMCPConfigTest, ProjectPathGoesThroughAsGiven)
{
    // The space and the non-ASCII letter would reveal any quoting or encoding of the path. It is
    // the third argument, after "--mcp-memory" and "--project".
    const QString project = m_folder.path() + QStringLiteral("/My Prōject");
    ASSERT_TRUE(QDir().mkpath(project));
    MemoryMCPConfig::enable(project);
    QFile file(project + QStringLiteral("/.mcp.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json written = Json::parse(file.readAll().toStdString());
    EXPECT_EQ(written.at("mcpServers").at("memory").at("args").at(2), project.toStdString());
}

TEST_F(MemoryMCPConfigTest, DisablingRemovesTheEntryAndAFileLeftEmpty)
{
    // With no file there is nothing to remove, and disabling must not create one.
    MemoryMCPConfig::disable(m_folder.path());
    EXPECT_FALSE(QFileInfo::exists(configPath()));

    MemoryMCPConfig::enable(m_folder.path());
    MemoryMCPConfig::disable(m_folder.path());
    EXPECT_FALSE(QFileInfo::exists(configPath()));

    // Another top-level key keeps the file alive, and the emptied "mcpServers" object stays in it.
    // The file is deleted only when nothing else is left.
    putConfig(R"({"mcpServers": {"memory": {}}, "note": "kept"})");
    MemoryMCPConfig::disable(m_folder.path());
    EXPECT_EQ(Json::parse(configBytes().toStdString()), Json::parse(R"({"mcpServers": {}, "note": "kept"})"));

    putConfig(R"({"mcpServers": {"memory": {}, "tasks": {"command": "t"}}})");
    MemoryMCPConfig::disable(m_folder.path());
    EXPECT_EQ(Json::parse(configBytes().toStdString()), Json::parse(R"({"mcpServers": {"tasks": {"command": "t"}}})"));
}

TEST_F(MemoryMCPConfigTest, AFileWeCannotTakeApartIsRefusedAndLeftAsItIs)
{
    // Four ways to be unusable: no JSON at all, a root that is not an object, and "mcpServers" as
    // an array or as a string.
    for (const QByteArray& bytes : {QByteArray("nope"), QByteArray("[1, 2]"), QByteArray(R"({"mcpServers": []})"),
             QByteArray(R"({"mcpServers": "memory"})")}) {
        putConfig(bytes);
        // Both functions have the same signature, so one loop can run them through a pointer. Each
        // has to throw an Error naming the file.
        for (const auto toggle : {&MemoryMCPConfig::enable, &MemoryMCPConfig::disable}) {
            try {
                toggle(m_folder.path());
                ADD_FAILURE() << "no error for " << bytes.toStdString();
            } catch (const Error& error) {
                EXPECT_TRUE(error.message().contains(configPath())) << error.what();
            }
            // Checked after each call, since a file truncated before the error was raised would
            // already have lost the user's content.
            EXPECT_EQ(configBytes(), bytes);
        }
        // The reader for the tasks entry meets the same broken files but answers "not enabled"
        // instead of throwing.
        EXPECT_FALSE(TasksMCPConfig::isEnabled(m_folder.path()));
    }
}

} // namespace
