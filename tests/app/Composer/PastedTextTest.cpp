/*
 * Exercises how long pastes are swapped for short markers and turned back into text when a message
 * is built. The PastedText tests call static functions on plain strings: when a paste earns a
 * marker, how markers expand, and which image paths are picked out. The TextImports tests drive an
 * object that writes a paste to a file in the background, so each one starts an import, waits for
 * its entry to settle, and only then asks for the message. Until that entry is prepared, a text
 * holding its marker is blocked and yields no message.
 */
#include "tests/support/TestEnvironment.h"
#include "app/Harness/Parts/HarnessPastedText.h"
#include "app/Harness/Parts/HarnessTextImports.h"
#include "tests/support/QueuedWork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace mirovanti;
using test::waitUntil;

namespace {

// Gives the permission bits alone, without the file type, so they compare directly with octal
// values such as 0600. A failed stat gives -1, which no real mode can equal.
int pastedTextMode(const QString& path)
{
    // The struct keyword is required because the function of the same name hides the type.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

// Either limit is enough: three lines or 200 characters. A single line of 200 characters therefore
// gets a marker that says +1 lines.
TEST(PastedText, QualifiesByLinesOrCharacters)
{
    struct Case {
        QString text;
        std::optional<QString> placeholder;
    };
    // This emoji takes two UTF-16 units, so 199 copies have a QString size of 398 and must still
    // stay below the limit of 200 characters.
    const QString emoji = QString::fromUtf8("😀");
    const std::vector<Case> cases = {
        {QString(199, 'a'), std::nullopt},
        {QString(200, 'a'), "[Pasted text #7 +1 lines]"},
        {"one\ntwo", std::nullopt},
        {"one\ntwo\n", "[Pasted text #7 +3 lines]"},      // a trailing break adds a line
        {"a\r\nb\r\nc", "[Pasted text #7 +3 lines]"},      // CR LF counts once
        {"a\rb\u2028c", "[Pasted text #7 +3 lines]"},      // every newline character
        {emoji.repeated(199), std::nullopt},               // characters, not code units
        {emoji.repeated(200), "[Pasted text #7 +1 lines]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HarnessPastedText::placeholder(c.text, 7), c.placeholder) << c.text.left(20).toStdString();
    // The count is line breaks plus one, so even empty text has one line.
    EXPECT_EQ(HarnessPastedText::lineCount(""), 1);
    EXPECT_EQ(HarnessPastedText::lineCount("x"), 1);
    EXPECT_EQ(HarnessPastedText::lineCount("x\n"), 2);
}

// Inserted text is not scanned again: the value of #1 contains the marker of #2, which stays
// literal although #2 has a value of its own. Markers without a value, such as #9, also stay as
// typed.
TEST(PastedText, ExpandsKnownMarkersOnceFromTheEnd)
{
    const QMap<QString, QString> values {{"[Pasted text #1]", "one [Pasted text #2]"},
                                         {"[Pasted text #2]", "two"},
                                         {"[Pasted text #3 +4 lines]", "legacy"}};
    EXPECT_EQ(HarnessPastedText::expand("a [Pasted text #1] b [Pasted text #2] [Pasted text #3 +4 lines] [Pasted text #9]",
                                        values),
              "a one [Pasted text #2] b two legacy [Pasted text #9]");
    EXPECT_EQ(HarnessPastedText::expand("[Pasted text #1]", {}), "[Pasted text #1]");
}

// A path counts only if the file sits in the inbox itself. Spaces in the name and an upper-case
// extension are accepted, while a path that starts with the inbox but climbs out through .. is
// not.
TEST(PastedText, AdoptsOnlyImagesDirectlyInsideTheInbox)
{
    const QString inbox = "/home/u/.local/share/Mirovanti/drops";
    const QString text = "see " + inbox + "/shot one.PNG and " + inbox + "/../../etc/x.png and "
                       + "/tmp/screen.png and /private/var/folders/ab/T/s.png\n" + inbox + "/b.jpeg";
    EXPECT_EQ(HarnessPastedText::temporaryImagePaths(text, inbox),
              (QStringList {inbox + "/shot one.PNG", inbox + "/b.jpeg"}));
    EXPECT_TRUE(HarnessPastedText::temporaryImagePaths("/tmp/a.png", inbox).isEmpty());
}

class TextImports : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.path() + "/drops"; }

    // Begins an import and waits for its preparation.
    QString prepared(HarnessTextImports& imports, const QString& text, int number)
    {
        // A new import is appended, so back() in the wait below is the entry just begun. The wait
        // ends when preparing ends, whatever the outcome.
        const QString marker = imports.begin(text, number);
        EXPECT_TRUE(waitUntil([&] { return !imports.entries().back().isPreparing(); }));
        return marker;
    }
};

TEST_F(TextImports, WritesEachImportToAnOwnerOnlyFileAndMeasuresIt)
{
    // The text has seven breaks, with CR LF counted once, which gives the 8 lines expected below.
    // The preview splits at CR and LF separately and keeps six pieces: l1, an empty one, then l2
    // to l5.
    HarnessTextImports imports(folder());
    const QString text = "l1\r\nl2\rl3\nl4\nl5\nl6\nl7\n";
    // The pool held, the file is still being written while the checks look.
    test::ThreadPoolHold hold;
    EXPECT_EQ(imports.begin(text, 4), "[Pasted text #4]");
    EXPECT_TRUE(imports.isBlocked("x [Pasted text #4]"));
    EXPECT_FALSE(imports.isBlocked("marker deleted"));
    EXPECT_FALSE(imports.message("x [Pasted text #4]", {}).has_value());
    // The pool must be let go before the wait, or the write could not run and the entry would
    // never become prepared.
    ASSERT_TRUE(hold.release());
    ASSERT_TRUE(waitUntil([&] { return imports.entries().front().prepared.has_value(); }));

    // This reference points into the entry list, so nothing may remove the entry while it is in
    // use.
    const auto& done = *imports.entries().front().prepared;
    EXPECT_EQ(done.bytes, text.toUtf8().size());
    EXPECT_EQ(done.lines, 8);
    EXPECT_EQ(done.preview, "l1\n\nl2\nl3\nl4\nl5"); // CR and LF split apart here
    EXPECT_TRUE(QFileInfo(done.path).fileName().startsWith("pasted-text-"));
    QFile file(done.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text.toUtf8());
    EXPECT_EQ(pastedTextMode(done.path), 0600);
    EXPECT_EQ(pastedTextMode(folder()), 0700);
    EXPECT_FALSE(imports.isBlocked("x [Pasted text #4]"));
}

TEST_F(TextImports, InlinesAllOrRefersToEveryFileByTheWholeMessageSize)
{
    HarnessTextImports imports(folder());
    const QString small = QString(100000, 'a');
    const QString marker = prepared(imports, small, 1);
    // 10 other bytes and one import of 100,000 bytes: inlined.
    EXPECT_EQ(imports.message("0123456789" + marker, {}), "0123456789" + small);
    // The same marker twice counts twice and is replaced at both places.
    const auto twice = imports.message(marker + "|" + marker + "|" + marker, {});
    ASSERT_TRUE(twice);
    EXPECT_TRUE(twice->startsWith("Read pasted text from: "));
    EXPECT_EQ(twice->count("Read pasted text from: "), 3);

    HarnessTextImports large(folder());
    // The import alone is exactly at the limit, so the ten bytes in front of it are what push the
    // message over.
    const QString big = QString(HarnessTextImports::messageLimit, 'b');
    const QString bigMarker = prepared(large, big, 2);
    EXPECT_EQ(large.message("0123456789" + bigMarker, {}),
              "0123456789Read pasted text from: " + large.entries().front().prepared->path);

    // At the limit exactly the text still goes inline.
    HarnessTextImports edge(folder());
    const QString head = "xy";
    const QString edgeMarker = prepared(edge, QString(HarnessTextImports::messageLimit - 2, 'c'), 3);
    EXPECT_EQ(edge.message(head + edgeMarker, {})->size(), HarnessTextImports::messageLimit);
}

// Together the two imports and the line break make 240,001 bytes. The decision covers the whole
// message, so both become references rather than just the one that overflows.
TEST_F(TextImports, TwoImportsThatFitAloneButNotTogetherAreBothReferredTo)
{
    HarnessTextImports imports(folder());
    const QString a = prepared(imports, QString(120000, 'a'), 1);
    const QString b = prepared(imports, QString(120000, 'b'), 2);
    const auto message = imports.message(a + "\n" + b, {{"[Pasted text #5 +3 lines]", "old"}});
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "Read pasted text from: " + imports.entries()[0].prepared->path + "\nRead pasted text from: "
                            + imports.entries()[1].prepared->path);
    // Markers from the passed map expand as well, and an unknown marker neither blocks the message
    // nor changes.
    EXPECT_EQ(imports.message("[Pasted text #5 +3 lines] [Pasted text #6 +3 lines]", {{"[Pasted text #5 +3 lines]", "old"}}),
              "old [Pasted text #6 +3 lines]");
}

TEST_F(TextImports, AFailedPreparationBlocksUntilRetriedOrRemoved)
{
    // A file where the folder should be: the folder cannot be made.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HarnessTextImports imports(folder() + "/inner");
    // Three lines are needed only to resemble a real paste; the failure comes from the folder,
    // whose parent path is a plain file.
    const QString marker = imports.begin("x\ny\nz", 1);
    ASSERT_TRUE(waitUntil([&] { return imports.entries().front().error.has_value(); }));
    EXPECT_TRUE(imports.isBlocked(marker));
    EXPECT_FALSE(imports.message(marker, {}).has_value());

    // With the plain file gone, the folder can be created and the retry can succeed. The retry is
    // given only the id, so the entry has to keep its text after a failure.
    ASSERT_TRUE(QFile::remove(folder()));
    // The pool held, the retry's work waits: the entry is preparing again, and blocks.
    test::ThreadPoolHold hold;
    imports.retry(imports.entries().front().id);
    EXPECT_TRUE(imports.entries().front().isPreparing());
    EXPECT_TRUE(imports.isBlocked(marker));
    ASSERT_TRUE(hold.release());
    ASSERT_TRUE(waitUntil([&] { return imports.entries().front().prepared.has_value(); }));
    EXPECT_EQ(imports.message(marker, {}), "x\ny\nz");

    // A result that arrives after its entry was removed is dropped.
    const QString second = imports.begin("p\nq\nr", 2);
    imports.remove(imports.entries().back().id);
    // Waiting for the pool gives the late result its chance to arrive, otherwise the count below
    // would prove nothing.
    ASSERT_TRUE(test::waitForBackgroundWork());
    EXPECT_EQ(imports.entries().size(), 1u);
    imports.clear();
    EXPECT_TRUE(imports.entries().empty());
    // Once its entry is gone, a marker is ordinary text and blocks nothing.
    EXPECT_FALSE(imports.isBlocked(second));
}
