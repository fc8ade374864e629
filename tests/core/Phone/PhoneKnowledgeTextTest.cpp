/*
 * Tests the text that answers a question from a project's memory, documentation and commits. The
 * pieces are checked in isolation: cleaning the question, building the git arguments, reducing
 * Markdown to prose, formatting the found items under a size limit, and picking the files to
 * index. Only the last one touches the disk, using a project folder and a second folder that links
 * point out to.
 */
#include "core/Phone/PhoneKnowledgeText.h"
#include "core/Harness/HarnessText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::PhoneKnowledge;

namespace {

// Creates missing parent folders first, as QFile does not. A failed ASSERT leaves only this
// helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes = "text")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QString placeholders = "[memory] No matching memory.\n[docs] No matching documentation.\n"
                             "[git log] No matching commits.";

TEST(PhoneKnowledgeText, NothingFoundGivesThePlaceholders)
{
    EXPECT_EQ(format({}, {}, {}), placeholders);
}

TEST(PhoneKnowledgeText, TheQuestionIsTrimmedToThreeHundredCharactersAndGrepsLiterally)
{
    EXPECT_EQ(question("   \n "), "");
    // The spaces go before the cut, otherwise only 298 letters would remain. Each of these letters
    // takes 3 bytes in UTF-8, so the limit counts characters, not bytes.
    const QString asked = "  " + QString(500, QChar(0x10D0));
    EXPECT_EQ(question(asked), QString(300, QChar(0x10D0)));
    // With --fixed-strings the dot and brackets are plain text, not a pattern. The question is
    // joined to --grep= as one argument, so one starting with a dash cannot turn into an option.
    EXPECT_EQ(commitArguments("a.b [x]"),
        QStringList({ "log", "--fixed-strings", "--regexp-ignore-case", "--grep=a.b [x]", "-n", "5", "--format=%s" }));
}

TEST(PhoneKnowledgeText, ProseDropsFencesAndIndentedCode)
{
    // Two spaces of indent are still prose, but four spaces or a tab make code. A fence closes
    // only with its own mark: the ~~~ inside the ``` block and the ``` inside the ~~~ block are
    // content. Line breaks then collapse to single spaces.
    const QString markdown = "# Title\n\nSome *prose*\n  with indent\n    code line\n\tcode tab\n```sh\nrm -rf\n"
                             "~~~\nstill code\n```\n~~~\ntilde code\n```\nstill tilde\n~~~\n- item\n";
    EXPECT_EQ(prose(markdown), "# Title Some *prose* with indent - item");
}

TEST(PhoneKnowledgeText, FiveItemsEachWithinTheirShareOfTheLimit)
{
    const QString longText = QString(600, 'x');
    // Two memories, two documents and one line of commits make the five items, so the third memory
    // and the sixth commit drop out.
    const QString answer = format({ { "memory/decisions/a.md", "Cache: " + longText }, { "memory/b.md", "B:\n\n  b" },
                                      { "memory/c.md", "dropped" } },
        { { "docs/guide.md", longText }, { "README.md", "short\tone" } },
        { "One", "Two", "Three", "Four", "Five", "Six" });
    const QStringList lines = answer.split('\n');
    ASSERT_EQ(lines.size(), 5);
    for (const QString& line : lines)
        EXPECT_LE(text::characterCount(line), 299);
    // Five lines of 299 characters and 4 line breaks make 1499, just within 1500.
    EXPECT_EQ(text::characterCount(lines[0]), 299);
    EXPECT_EQ(lines[1], "[memory/b.md] B: b");
    EXPECT_EQ(lines[3], "[README.md] short one");
    EXPECT_EQ(lines[4], "[git log] One; Two; Three; Four; Five");
    EXPECT_LE(text::characterCount(answer), 1500);

    // The label is cut at 80 characters, and its line break must not split the item over two
    // lines.
    const QString label = format({ { QString(100, 'l') + "\nx", "t" } }, {}, {});
    EXPECT_TRUE(label.startsWith("[" + QString(80, 'l') + "] t\n"));
}

TEST(PhoneKnowledgeText, TheDocumentsOfAProject)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString p = dir.path();
    writeFile(p + "/docs/guide.md");
    writeFile(p + "/docs/deep/NOTES.MD");
    writeFile(p + "/docs/api.rst");
    writeFile(p + "/docs/plain.txt");
    writeFile(p + "/docs/long.markdown");
    writeFile(p + "/docs/code.cpp");
    writeFile(p + "/docs/.hidden.md");
    writeFile(p + "/docs/.private/inside.md");
    writeFile(outside.path() + "/secret.md");
    // Both links end in .md, but only the one whose target stays in the project is indexed, under
    // the link's own name.
    ASSERT_TRUE(QFile::link(outside.path() + "/secret.md", p + "/docs/leak.md"));
    ASSERT_TRUE(QFile::link(p + "/docs/guide.md", p + "/docs/alias.md"));
    writeFile(p + "/README.md");
    writeFile(p + "/readme.txt");
    writeFile(p + "/.readme");
    writeFile(p + "/NOTES.md");
    writeFile(outside.path() + "/README");
    ASSERT_TRUE(QFile::link(outside.path() + "/README", p + "/README"));

    QStringList relative;
    for (const IndexedFile& file : docFiles(p))
        relative << file.relativePath;
    // Directory order is not fixed, so each group is sorted before it is compared.
    QStringList docs = relative.filter("docs/");
    docs.sort();
    EXPECT_EQ(docs,
        QStringList({ "docs/alias.md", "docs/api.rst", "docs/deep/NOTES.MD", "docs/guide.md", "docs/plain.txt" }));
    // Skipping as many entries as there are docs works only if the files under docs come first in
    // the list, so this also checks that order.
    QStringList top = relative.mid(docs.size());
    top.sort();
    // At the top level only visible readme files count, in either case; NOTES.md is passed over,
    // as is the README link that leads outside.
    EXPECT_EQ(top, QStringList({ "README.md", "readme.txt" }));
    EXPECT_TRUE(docFiles(p + "/missing").empty());
}

} // namespace
