// Reading agent definition files.
#include "app/Models/AgentLibrary.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// Both helpers work inside the same temporary directory: files are written there, and its path is
// also handed to HostFiles. GoogleTest builds a new fixture for each test, so no test sees
// another's files.
class AgentLibraryParse : public ::testing::Test {
protected:
    // Closing the file flushes the buffered bytes to disk before they are read back. If parsing
    // yields nothing, the helper records a failure and returns an empty definition, so the
    // caller's field checks still run instead of reading an empty optional.
    AgentDefinition parse(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const auto agent = parseFile(path, AgentDefinition::Scope::global);
        EXPECT_TRUE(agent.has_value());
        return agent.value_or(AgentDefinition {});
    }

    std::optional<AgentDefinition> parseFile(const QString& path, AgentDefinition::Scope scope)
    {
        HostFiles files(LocalHost::shared(), dir.path());
        return AgentLibrary::parse(files, path, scope);
    }

    QTemporaryDir dir;
};

TEST_F(AgentLibraryParse, FileWithoutFrontMatterFallsBackEverywhere)
{
    // The slug is the file name without its suffix, and the display name is that slug with each
    // word capitalised and the hyphen kept.
    const AgentDefinition agent = parse(QStringLiteral("code-reviewer.md"), "\n  Review it.\n");
    EXPECT_EQ(agent.slug, QStringLiteral("code-reviewer"));
    EXPECT_EQ(agent.name, QStringLiteral("Code-Reviewer"));
    EXPECT_EQ(agent.instructions, QStringLiteral("Review it."));
    EXPECT_EQ(agent.kind, ThreadKind::build);
    EXPECT_EQ(agent.icon, QStringLiteral("sparkles"));
    EXPECT_EQ(agent.tint, TintColor::blue);
    EXPECT_EQ(agent.id(), QStringLiteral("global:code-reviewer"));
    // No tools line gives nullopt, which is distinct from an empty list.
    EXPECT_EQ(agent.tools(), std::nullopt);
}

TEST_F(AgentLibraryParse, FrontMatterFieldsAndExtras)
{
    // A value runs from the first colon to the line end, so the name may hold colons and escapes.
    // The first description wins. Kind ignores case, but "Green" matches no tint and falls back to
    // blue. Capitalised "Name" is not the name field, so it lands in the extras.
    const AgentDefinition agent = parse(QStringLiteral("r.md"),
        "---\nname: \"Say \\\"hi\\\": C:\\\\x\"\ndescription: first\ndescription: second\n"
        "kind: RESEARCH\ntint: Green\nName: extra\ntools: [Read, \"Bash(git *)\", '']\n"
        "no colon here\n---\nBody\n---\nstill body\n");
    EXPECT_EQ(agent.name, QStringLiteral("Say \"hi\": C:\\x"));
    EXPECT_EQ(agent.description, QStringLiteral("first"));
    EXPECT_EQ(agent.kind, ThreadKind::research);
    EXPECT_EQ(agent.tint, TintColor::blue);
    EXPECT_EQ(agent.instructions, QStringLiteral("Body\n---\nstill body"));
    ASSERT_EQ(agent.extras.size(), 2u);
    EXPECT_EQ(agent.extras[0], std::pair(QStringLiteral("Name"), QStringLiteral("extra")));
    EXPECT_EQ(agent.extras[1].first, QStringLiteral("tools"));
    EXPECT_EQ(agent.tools(), (QStringList {"Read", "Bash(git *)"}));
}

TEST_F(AgentLibraryParse, ToolListNeedsBrackets)
{
    const std::pair<const char*, std::optional<QStringList>> cases[] = {
        {"tools: Read, Bash", std::nullopt},
        {"tools: []", QStringList {}},
        {"tools: [ , Read ,]", QStringList {"Read"}},
    };
    // Opening t.md for writing truncates it, so one file name serves every case.
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(parse(QStringLiteral("t.md"), QByteArray("---\n") + line + "\n---\n").tools(), expected) << line;
}

TEST_F(AgentLibraryParse, UnreadableFileIsNoDefinition)
{
    const QString path = dir.filePath(QStringLiteral("bad.md"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The last byte opens a two-byte UTF-8 sequence that is not finished, so the text cannot be
    // decoded.
    file.write("caf\xC3");
    file.close();
    EXPECT_EQ(parseFile(path, AgentDefinition::Scope::project), std::nullopt);
    EXPECT_EQ(parseFile(dir.filePath(QStringLiteral("missing.md")), AgentDefinition::Scope::project), std::nullopt);
}

// A cloned project may hold a definition that is a link out of it, or a FIFO.
TEST_F(AgentLibraryParse, LinkOutOfTheProjectOrFifoIsNoDefinition)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString secret = outside.filePath(QStringLiteral("secret.md"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The definition is well formed, so a refusal can only come from where the link leads.
    file.write("---\nname: Secret\n---\nkept outside\n");
    file.close();
    const QString link = dir.filePath(QStringLiteral("linked.md"));
    ASSERT_TRUE(QFile::link(secret, link));
    EXPECT_EQ(parseFile(link, AgentDefinition::Scope::project), std::nullopt);
    const QString fifo = dir.filePath(QStringLiteral("waiting.md"));
    // Opening a FIFO for plain reading blocks until a writer appears; a parser that did so would
    // hang here rather than fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(parseFile(fifo, AgentDefinition::Scope::project), std::nullopt);
}

} // namespace
