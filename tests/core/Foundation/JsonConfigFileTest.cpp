/*
 * Runs the reading, updating and editing of a JSON settings file against a real file under the
 * test home. The helpers put raw bytes in place and read back bytes and mode, so the tests see
 * what is on disk and not only what a call answers. Reading yields contents or nothing; updating
 * takes the contents read before and the new root; editing reads, lets a callback change the
 * contents and then writes, removes or keeps. The tests share one path, so each first brings it to
 * the state it needs.
 */
#include "core/Foundation/JsonConfigFile.h"

#include "tests/support/TestEnvironment.h"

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
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so an empty answer alone does not prove that it
// exists.
QByteArray read()
{
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t mode()
{
    // Zeroed first, so a failed stat gives mode 0, which matches no mode expected here.
    struct stat info {};
    ::stat(QFile::encodeName(path()).constData(), &info);
    return info.st_mode & 07777;
}

TEST(JsonConfigFile, ReadsObjectsAndRefusesEverythingElse)
{
    // Needs a home in which the file was not yet written: a missing file is an empty object, not a
    // failure.
    const auto missing = JsonConfigFile::read(path());
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->hadContent);
    EXPECT_EQ(missing->root, Json::object());

    struct Case {
        QByteArray bytes;
        std::optional<Json> root; // none: left alone
        bool hadContent;
    };
    // Blank text counts as an empty object without content, whereas valid JSON that is no object
    // and JSON cut short both give nothing.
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
    // The same members in another order are no change, so even the odd spacing of the file stays.
    EXPECT_TRUE(JsonConfigFile::update(path(), *before, Json::parse(R"({"a": true, "b": [1, 2]})")));
    EXPECT_EQ(read(), QByteArray("{ \"b\": [1, 2], \"a\": true }"));

    // One changed value rewrites the whole file, sorted and indented. No mode is passed, yet 0600
    // must survive.
    EXPECT_TRUE(JsonConfigFile::update(path(), *before, Json::parse(R"({"a": false, "b": [1, 2]})")));
    EXPECT_EQ(read(), QByteArray("{\n  \"a\": false,\n  \"b\": [\n    1,\n    2\n  ]\n}\n"));
    EXPECT_EQ(mode(), 0600u);
}

TEST(JsonConfigFile, NewFileGetsItsFolderAndTheModeAskedFor)
{
    QDir(test::home() + QStringLiteral("/conf")).removeRecursively();
    // Even an empty object is written where no file was.
    EXPECT_TRUE(JsonConfigFile::update(path(), {}, Json::object(), 0600));
    EXPECT_EQ(read(), QByteArray("{}\n"));
    EXPECT_EQ(mode(), 0600u);
    // The file just written stands where this path needs a folder, so the update must fail.
    EXPECT_FALSE(JsonConfigFile::update(test::home() + QStringLiteral("/conf/settings.json/x"), {}, Json::object()));
}

using JsonConfigFile::EditOutcome;
using JsonConfigFile::EditStep;

// The serializer handed to edit. Its text has no spaces or line breaks, which tells it from the
// indented form update writes.
QByteArray compactConfig(const Json& root)
{
    return dumpJson(root);
}

TEST(JsonConfigFile, EditWritesRemovesOrLeavesAlone)
{
    QDir(test::home() + QStringLiteral("/conf")).removeRecursively();
    QDir().mkpath(test::home() + QStringLiteral("/conf"));
    const auto setKey = [](JsonConfigFile::Contents& contents) {
        contents.root["ours"] = 1;
        return EditStep::write;
    };
    EXPECT_EQ(JsonConfigFile::edit(path(), setKey, compactConfig, 0600), EditOutcome::written);
    EXPECT_EQ(read(), "{\"ours\":1}");
    EXPECT_EQ(mode(), 0600u);

    const auto keep = [](JsonConfigFile::Contents&) { return EditStep::keep; };
    EXPECT_EQ(JsonConfigFile::edit(path(), keep, compactConfig), EditOutcome::kept);
    EXPECT_EQ(JsonConfigFile::edit(path(), [](JsonConfigFile::Contents&) { return EditStep::remove; }, compactConfig),
              EditOutcome::removed);
    EXPECT_FALSE(QFile::exists(path()));
    // Nothing is left to remove, so the outcome is kept rather than removed.
    EXPECT_EQ(JsonConfigFile::edit(path(), [](JsonConfigFile::Contents&) { return EditStep::remove; }, compactConfig),
              EditOutcome::kept);

    // A bare null is refused like a list or a cut text, and the bytes stay as they were.
    for (const QByteArray& bytes : {QByteArray("[1]"), QByteArray("{\"a\":"), QByteArray("null")}) {
        write(bytes);
        EXPECT_EQ(JsonConfigFile::edit(path(), setKey, compactConfig), EditOutcome::notAnObject) << bytes.constData();
        EXPECT_EQ(read(), bytes);
    }
    QFile::remove(path());
    QDir().mkpath(path()); // a folder in its place cannot be read
    EXPECT_EQ(JsonConfigFile::edit(path(), setKey, compactConfig), EditOutcome::notAnObject);
    // The next test of this process writes the file there.
    EXPECT_TRUE(QDir().rmdir(path()));
}

TEST(JsonConfigFile, EditOfAFileChangedMeanwhileIsMadeAgainOnTheNewVersion)
{
    write(R"({"theirs": 1})");
    int passes = 0;
    const auto edit = [&](JsonConfigFile::Contents& contents) {
        // The other program writes while our first pass is under way.
        if (++passes == 1)
            write(R"({"theirs": 2, "added": true})");
        // The second pass must start from the new text: "theirs" is 2 and "added" is there, which
        // a result built on the first reading would lose.
        contents.root["ours"] = true;
        return EditStep::write;
    };
    EXPECT_EQ(JsonConfigFile::edit(path(), edit, compactConfig), EditOutcome::written);
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(read(), R"({"added":true,"ours":true,"theirs":2})");

    // A removal waits for the same certainty.
    passes = 0;
    const auto remove = [&](JsonConfigFile::Contents&) {
        if (++passes == 1)
            write(R"({"theirs": 3})");
        // The first pass asks for removal of a file that has just changed, so it must not be
        // carried out; the second pass sees the new version and keeps it.
        return passes == 1 ? EditStep::remove : EditStep::keep;
    };
    EXPECT_EQ(JsonConfigFile::edit(path(), remove, compactConfig), EditOutcome::kept);
    EXPECT_EQ(read(), R"({"theirs": 3})");

    // A file that never holds still is left as the other program made it.
    int version = 0;
    // Each pass changes the file under itself, so no pass can match what it read. The edit has to
    // give up as busy, with the last version written here still in place and no "ours" in it.
    const auto restless = [&](JsonConfigFile::Contents& contents) {
        write(QByteArray::fromStdString(Json({{"theirs", ++version}}).dump()));
        contents.root["ours"] = true;
        return EditStep::write;
    };
    EXPECT_EQ(JsonConfigFile::edit(path(), restless, compactConfig), EditOutcome::busy);
    EXPECT_EQ(read(), QByteArray::fromStdString(Json({{"theirs", version}}).dump()));
}

} // namespace
