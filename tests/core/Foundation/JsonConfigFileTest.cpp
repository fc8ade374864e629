#include "Foundation/JsonConfigFile.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

QString path()
{
    return test::home() + QStringLiteral("/conf/settings.json");
}

void write(const QByteArray& bytes)
{
    QDir().mkpath(test::home() + QStringLiteral("/conf"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray read()
{
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t mode()
{
    struct stat info {};
    ::stat(QFile::encodeName(path()).constData(), &info);
    return info.st_mode & 07777;
}

TEST(JsonConfigFile, ReadsObjectsAndRefusesEverythingElse)
{
    const auto missing = JsonConfigFile::read(path());
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->hadContent);
    EXPECT_EQ(missing->root, Json::object());

    struct Case {
        QByteArray bytes;
        std::optional<Json> root; // none: left alone
        bool hadContent;
    };
    const Case cases[] = {
        {" \n\t ", Json::object(), false},
        {R"({"a": 1})", Json({{"a", 1}}), true},
        {"\n{\"a\": \"\xff\"}\n", Json({{"a", "\xef\xbf\xbd"}}), true}, // repaired as text is
        {"[]", std::nullopt, false},
        {"\"text\"", std::nullopt, false},
        {"{\"a\":", std::nullopt, false},
    };
    for (const Case& c : cases) {
        write(c.bytes);
        const auto contents = JsonConfigFile::read(path());
        ASSERT_EQ(contents.has_value(), c.root.has_value()) << c.bytes.constData();
        if (contents) {
            EXPECT_EQ(contents->root, *c.root) << c.bytes.constData();
            EXPECT_EQ(contents->hadContent, c.hadContent) << c.bytes.constData();
        }
    }
}

TEST(JsonConfigFile, SomethingUnreadableInItsPlaceIsLeftAlone)
{
    QDir().mkpath(path());
    EXPECT_EQ(JsonConfigFile::read(path()), std::nullopt);
}

TEST(JsonConfigFile, WritesOnlyWhatChangedAndKeepsTheFilesMode)
{
    write("{ \"b\": [1, 2], \"a\": true }");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0600), 0);
    const auto before = JsonConfigFile::read(path());
    ASSERT_TRUE(before);
    EXPECT_TRUE(JsonConfigFile::update(path(), *before, Json::parse(R"({"a": true, "b": [1, 2]})")));
    EXPECT_EQ(read(), QByteArray("{ \"b\": [1, 2], \"a\": true }"));

    EXPECT_TRUE(JsonConfigFile::update(path(), *before, Json::parse(R"({"a": false, "b": [1, 2]})")));
    EXPECT_EQ(read(), QByteArray("{\n  \"a\": false,\n  \"b\": [\n    1,\n    2\n  ]\n}\n"));
    EXPECT_EQ(mode(), 0600u);
}

TEST(JsonConfigFile, NewFileGetsItsFolderAndTheModeAskedFor)
{
    QDir(test::home() + QStringLiteral("/conf")).removeRecursively();
    EXPECT_TRUE(JsonConfigFile::update(path(), {}, Json::object(), 0600));
    EXPECT_EQ(read(), QByteArray("{}\n"));
    EXPECT_EQ(mode(), 0600u);
    EXPECT_FALSE(JsonConfigFile::update(test::home() + QStringLiteral("/conf/settings.json/x"), {}, Json::object()));
}

} // namespace
