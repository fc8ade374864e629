/*
 * Builds transcript rows by hand and checks which file references AlreadyReadContext::block
 * gathers from their tool calls into a tagged text. The helpers tool and user make the rows, which
 * are passed oldest first, and references takes the resulting text apart again into a list with
 * the newest reference first. The tests cover how a single call yields paths and line ranges,
 * which rows are passed over, and the limits on rows, entries and characters.
 */
#include "core/Harness/AlreadyReadContext.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const QString prefix = QStringLiteral("\n\n<already-read>\nthe opener already read these; start from them instead of rediscovering.\n");
const QString suffix = QStringLiteral("\n</already-read>");

// Shared by tool and user, so the rows they make get different ids.
int counter = 0;

HarnessItem tool(const char* name, Json input, HarnessItem::Status status = HarnessItem::Status::ok)
{
    return HarnessItem({.id = QStringLiteral("t%1").arg(++counter), .kind = HarnessItem::Kind::tool,
                        .name = QString::fromUtf8(name), .input = std::move(input), .status = status});
}

HarnessItem user()
{
    return HarnessItem(QStringLiteral("u%1").arg(++counter), HarnessItem::Kind::user, QStringLiteral("go"));
}

// Strips the tags and the two characters that start each line, leaving the bare references. An
// empty block becomes an empty list. The check inside uses EXPECT because ASSERT needs a function
// that returns void.
QStringList references(const std::vector<HarnessItem>& rows)
{
    const QString text = AlreadyReadContext::block(rows);
    if (text.isEmpty())
        return {};
    EXPECT_TRUE(text.startsWith(prefix) && text.endsWith(suffix));
    QStringList out;
    for (const QString& line : text.mid(prefix.size(), text.size() - prefix.size() - suffix.size()).split(QLatin1Char('\n')))
        out << line.mid(2);
    return out;
}

TEST(AlreadyReadContext, ReferencesOfOneToolCall)
{
    struct Case {
        const char* name;
        HarnessItem row;
        QStringList expected;
    };
    const auto list = [](std::initializer_list<const char*> items) {
        QStringList out;
        for (const char* item : items)
            out << QString::fromUtf8(item);
        return out;
    };
    const Case cases[] = {
        {"read with offset and limit", tool("Read", {{"file_path", "src/app.py"}, {"offset", 10}, {"limit", 20}}), list({"src/app.py:10-29"})},
        {"read with offset", tool("Read", {{"file_path", "src/app.py"}, {"offset", 10}}), list({"src/app.py:10"})},
        {"end without start", tool("view_file", {{"AbsolutePath", "src/app.py"}, {"EndLine", 40}}), list({"src/app.py"})},
        {"start and end lines", tool("view_file", {{"AbsolutePath", "/a.swift"}, {"StartLine", 3}, {"EndLine", 9}}), list({"/a.swift:3-9"})},
        {"grep in a folder", tool("Grep", {{"path", "src"}}), {}},
        {"grep in a file", tool("Grep", {{"path", "src/main.rs"}}), list({"src/main.rs"})},
        {"pipe with grep option", tool("Bash", {{"command", "cat a.txt | grep -n foo b.md"}}), list({"a.txt", "b.md"})},
        {"sed script", tool("Bash", {{"command", "sed -n 1,20p notes.txt"}}), list({"notes.txt"})},
        {"head count", tool("bash", {{"command", "head -n 50 README.md"}}), list({"README.md"})},
        {"rg with -e", tool("Bash", {{"command", "rg -e fixme src/lib.rs"}}), list({"src/lib.rs"})},
        {"rg pattern and folder", tool("Bash", {{"command", "rg fixme src"}}), {}},
        {"variable", tool("Bash", {{"command", "cat $HOME/x.txt"}}), {}},
        {"redirect", tool("Bash", {{"command", "cat a.txt > b.txt"}}), {}},
        {"glob", tool("Bash", {{"command", "cat *.md"}}), {}},
        {"quoted name with space", tool("run_command", {{"CommandLine", "cat 'my notes.txt'"}}), list({"my notes.txt"})},
        {"ctx read", tool("Bash", {{"command", "ctx read docs/plan.md:3-9"}}), list({"docs/plan.md:3-9"})},
        {"ctx alone", tool("Bash", {{"command", "ctx"}}), {}},
        {"other command", tool("Bash", {{"command", "make app.o"}}), {}},
        {"command as a list", tool("Bash", {{"command", {"cat", "a.txt"}}}), {}},
        {"name without extension", tool("Bash", {{"command", "cat Makefile"}}), {}},
        {"changes list wins", tool("edit", {{"changes", {{{"path", "a.c"}}, {{"kind", "x"}}, {{"path", "b.c"}}}}, {"file_path", "c.c"}}),
         list({"a.c", "b.c"})},
        {"unknown tool", tool("WebFetch", {{"path", "a.txt"}}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(references({c.row}), c.expected) << c.name;
}

TEST(AlreadyReadContext, WhichRowsCount)
{
    // old.txt has four user rows after it and is too far back to count. Failed and pending reads
    // are skipped, as is a path with a line break, which would split its entry. " same.txt " is
    // trimmed and then equals the row after it, so it appears once.
    std::vector<HarnessItem> rows = {
        tool("Read", {{"file_path", "old.txt"}}), user(), user(), user(), user(),
        tool("Read", {{"file_path", "failed.txt"}}, HarnessItem::Status::error),
        tool("Read", {{"file_path", "pending.txt"}}, HarnessItem::Status::pending),
        tool("Read", {{"file_path", " same.txt "}}), tool("Read", {{"file_path", "same.txt"}}),
        tool("Read", {{"file_path", "a<b&c.txt"}}), tool("Read", {{"file_path", "line\nbreak.txt"}}),
    };
    // Here the failure is set through setIsError and not through the status passed to tool; the
    // row must be left out all the same.
    HarnessItem flagged = tool("Read", {{"file_path", "flagged.txt"}});
    flagged.setIsError(true);
    rows.push_back(flagged);
    EXPECT_EQ(references(rows), (QStringList {QStringLiteral("a&lt;b&amp;c.txt"), QStringLiteral("same.txt")}));
    EXPECT_EQ(AlreadyReadContext::block({user()}), QString());
    EXPECT_EQ(prefix.size(), 90);
    EXPECT_EQ(suffix.size(), 16);

    // Only the newest 300 rows are looked at.
    std::vector<HarnessItem> many = {tool("Read", {{"file_path", "far.txt"}})};
    // With these 300 notes far.txt is the 301st row from the end. There are no user rows, so only
    // the row limit can exclude it.
    for (int i = 0; i < 300; ++i)
        many.push_back(HarnessItem(QStringLiteral("n%1").arg(i), HarnessItem::Kind::note));
    EXPECT_TRUE(references(many).isEmpty());
}

TEST(AlreadyReadContext, Limits)
{
    std::vector<HarnessItem> rows;
    // One more than the limit of 30 entries, so the oldest, f0.txt, is the one to go.
    for (int i = 0; i < 31; ++i)
        rows.push_back(tool("Read", {{"file_path", QStringLiteral("f%1.txt").arg(i).toStdString()}}));
    const QStringList newest = references(rows);
    ASSERT_EQ(newest.size(), 30);
    EXPECT_EQ(newest.first(), QStringLiteral("f30.txt"));
    EXPECT_EQ(newest.last(), QStringLiteral("f1.txt"));

    // Long references that would pass 1500 characters are left out; shorter later ones still enter.
    std::vector<HarnessItem> wide = {tool("Read", {{"file_path", "short.txt"}})};
    // Different letters keep the four names from counting as duplicates. Each has 404 characters:
    // three of them and the 106 of the tags make 1318, and a fourth would pass 1500. So the oldest
    // long name is left out, and short.txt, older still, fits.
    for (int i = 0; i < 4; ++i)
        wide.push_back(tool("Read", {{"file_path", (QString(400, QLatin1Char('a' + i)) + QStringLiteral(".txt")).toStdString()}}));
    const QStringList fitted = references(wide);
    ASSERT_EQ(fitted.size(), 4);
    EXPECT_EQ(fitted.last(), QStringLiteral("short.txt"));
    EXPECT_LE(AlreadyReadContext::block(wide).size(), 1500);
}

} // namespace
