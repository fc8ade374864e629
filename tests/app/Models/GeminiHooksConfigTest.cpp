/*
 * Checks how our hook entry gets into the hooks.json of an agy home. The tests write a file, or
 * leave it out, call ensure, and compare the bytes and the mode afterwards. A current entry leaves
 * both alone, while an outdated one is replaced beside the person's own keys. A missing home, or
 * content that is not a JSON object, makes ensure return false and changes nothing.
 */
#include "app/Models/GeminiHooksConfig.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

const QString exe = QStringLiteral("/Apps/x");

QString home()
{
    return test::home() + QStringLiteral("/agy");
}

QString hooksPath()
{
    return home() + QStringLiteral("/.gemini/config/hooks.json");
}

// The explicit chmod makes the mode independent of the umask and of an earlier file. The default
// 0644 differs from the 0600 that ensure writes, so the mode shows whether the file was rewritten.
void writeHooks(const QByteArray& bytes, mode_t mode = 0644)
{
    QDir().mkpath(QFileInfo(hooksPath()).absolutePath());
    QFile file(hooksPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(hooksPath()).constData(), mode);
}

QByteArray readHooks()
{
    QFile file(hooksPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t mode()
{
    // Zeroed first, so a missing file gives mode 0.
    struct stat info {};
    ::stat(QFile::encodeName(hooksPath()).constData(), &info);
    return info.st_mode & 07777;
}

TEST(GeminiHooksConfig, EntryQuotesTheExecutableForTheShell)
{
    EXPECT_EQ(GeminiHooksConfig::entry(exe), Json::parse(R"({"PreToolUse": [{"matcher": "run_command",
        "hooks": [{"type": "command", "command": "'/Apps/x' --agy-hook", "timeout": 30}]}]})"));
    // A single quote can't be escaped inside single quotes, so it closes the string, adds \' and
    // opens it again.
    EXPECT_EQ(GeminiHooksConfig::entry(QStringLiteral("/Apps/it's/x"))["PreToolUse"][0]["hooks"][0]["command"],
              R"('/Apps/it'\''s/x' --agy-hook)");
}

TEST(GeminiHooksConfig, MissingHomeIsNotCreated)
{
    EXPECT_FALSE(GeminiHooksConfig::ensure(home(), exe));
    EXPECT_FALSE(QFileInfo::exists(home()));
}

TEST(GeminiHooksConfig, NewFileHoldsOurKeyAloneAtMode0600)
{
    QDir().mkpath(home());
    ASSERT_TRUE(GeminiHooksConfig::ensure(home(), exe));
    EXPECT_EQ(Json::parse(readHooks().toStdString()), Json({{"mirovanti-tool-choice", GeminiHooksConfig::entry(exe)}}));
    EXPECT_TRUE(readHooks().endsWith("}\n"));
    EXPECT_EQ(mode(), 0600u);
}

TEST(GeminiHooksConfig, CurrentEntryInAnyLayoutIsNotRewritten)
{
    // Compact and without a final newline, unlike what ensure writes, so any rewrite would change
    // the bytes.
    const QByteArray layout = QByteArray("{\"mirovanti-tool-choice\":")
                              + QByteArray::fromStdString(GeminiHooksConfig::entry(exe).dump()) + "}";
    writeHooks(layout, 0644);
    EXPECT_TRUE(GeminiHooksConfig::ensure(home(), exe));
    EXPECT_EQ(readHooks(), layout);
    EXPECT_EQ(mode(), 0644u);
}

TEST(GeminiHooksConfig, ThePersonsHooksStayAndAnOlderEntryIsReplaced)
{
    writeHooks(R"({"my-hooks": {"PostToolUse": []}, "mirovanti-tool-choice": {"PreToolUse": "old"}})");
    ASSERT_TRUE(GeminiHooksConfig::ensure(home(), exe));
    const Json root = Json::parse(readHooks().toStdString());
    EXPECT_EQ(root["my-hooks"], Json::parse(R"({"PostToolUse": []})"));
    EXPECT_EQ(root["mirovanti-tool-choice"], GeminiHooksConfig::entry(exe));
    EXPECT_EQ(mode(), 0600u);
}

TEST(GeminiHooksConfig, BlankFileIsWrittenAndOtherContentLeftAlone)
{
    writeHooks("  \n");
    EXPECT_TRUE(GeminiHooksConfig::ensure(home(), exe));
    // Valid JSON of the wrong kind and broken JSON are both refused, with the bytes kept.
    for (const QByteArray& bytes : {QByteArray("[]"), QByteArray("{broken")}) {
        writeHooks(bytes);
        EXPECT_FALSE(GeminiHooksConfig::ensure(home(), exe)) << bytes.constData();
        EXPECT_EQ(readHooks(), bytes);
    }
}

} // namespace
