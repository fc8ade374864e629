// Cutting source files into declaration-shaped chunks.

#include "core/Agent/RAGChunker.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::RAGChunker;

namespace {

// The part of a draft that most tests compare. Lines count from 1 and the end line is included.
struct ChunkerRow {
    int start;
    int end;
    QString header;
};

// The header argument is handed on to chunk(); left empty, the chunker derives the headers itself,
// which is what the rows here show.
std::vector<ChunkerRow> chunkerRows(
    const QString& path, const QString& text, const QString& header = {}, bool single = false)
{
    std::vector<ChunkerRow> rows;
    for (const ChunkDraft& draft : chunk({ path, text }, header, single))
        rows.push_back({ draft.startLine, draft.endLine, draft.header });
    return rows;
}

// Ten default lines come to 269 characters, enough to pass the 220 below which a declaration does
// not cut. There is no final newline, so callers add their own.
QString chunkerFiller(int lines, const QString& prefix = QStringLiteral("    let value = compute()"))
{
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text.append(prefix + QString::number(i));
    return text.join(QLatin1Char('\n'));
}

} // namespace

TEST(RAGChunker, SmallFilesAndTheirHeaders)
{
    EXPECT_TRUE(chunk({ "a.go", "" }, {}, false).empty());
    EXPECT_TRUE(chunk({ "a.go", "\n  \n\t" }, {}, false).empty());

    const std::vector<ChunkerRow> go = chunkerRows("a.go", "func a() {\n}");
    ASSERT_EQ(go.size(), 1u);
    EXPECT_EQ(go[0].start, 1);
    EXPECT_EQ(go[0].end, 2);
    EXPECT_EQ(go[0].header, "[go func a]");

    // The final newline opens a third, empty line, which belongs to the chunk. Prose gets no
    // derived header.
    const std::vector<ChunkDraft> trailing = chunk({ "notes.md", "one\ntwo\n" }, {}, false);
    ASSERT_EQ(trailing.size(), 1u);
    EXPECT_EQ(trailing[0].endLine, 3);
    EXPECT_TRUE(trailing[0].text.endsWith('\n'));
    EXPECT_EQ(trailing[0].header, "");

    // With no declaration to name, the header falls back to the path. The language tag is the
    // extension in lower case, as the next case shows.
    EXPECT_EQ(chunkerRows("src/model.rs", "let x = 1;")[0].header, "[rs src/model.rs]");
    EXPECT_EQ(chunkerRows("Main.PY", "def run():\n    pass")[0].header, "[py def run]");
}

TEST(RAGChunker, AContainerWhoseBracesCloseOnItsLineStaysOnTheStack)
{
    const QString text = "struct Empty {}\n" + chunkerFiller(12) + "\nfn run() {\n    go();\n}";
    const std::vector<ChunkerRow> rows = chunkerRows("src/lib.rs", text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].header, "[rs struct Empty]");
    EXPECT_EQ(rows[1].header, "[rs fn Empty.run]");
    EXPECT_EQ(rows[1].start, 14);

    const QString nested = "class Store {\n" + chunkerFiller(10) + "\n    func load() {\n    }\n}";
    EXPECT_EQ(chunkerRows("Store.swift", nested).back().header, "[swift func Store.load]");
}

TEST(RAGChunker, DocumentationAndAttributesTravelWithTheirDeclaration)
{
    const QString text = "func first() {\n" + chunkerFiller(10) + "\n}\n/// Loads it.\n@MainActor\nfunc second() {\n}";
    const std::vector<ChunkDraft> drafts = chunk({ "a.swift", text }, {}, false);
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts[0].endLine, 12);
    EXPECT_EQ(drafts[1].startLine, 13);
    EXPECT_TRUE(drafts[1].text.startsWith("/// Loads it.\n@MainActor\nfunc second()"));
    EXPECT_EQ(drafts[1].header, "[swift func second]");

    // Below 220 characters a declaration does not cut.
    EXPECT_EQ(chunk({ "a.swift", "func a() {}\nfunc b() {}" }, {}, false).size(), 1u);

    // Only comments above: the block would take the whole chunk, so nothing is carried.
    const QString comments
        = chunkerFiller(10, QStringLiteral("// a comment line that says something ")) + "\nfunc c() {}";
    const std::vector<ChunkDraft> commented = chunk({ "a.swift", comments }, {}, false);
    ASSERT_EQ(commented.size(), 2u);
    EXPECT_EQ(commented[1].startLine, 11);
}

TEST(RAGChunker, ProseIsCutAtBlankLinesAndHardSizes)
{
    // 99 characters and a newline make 100 per line, so sizes can be counted in lines.
    const QString line(99, QLatin1Char('w'));
    const QString paragraph = QStringList(30, line).join('\n');
    const std::vector<ChunkerRow> hard = chunkerRows("notes.md", paragraph);
    ASSERT_EQ(hard.size(), 2u);
    EXPECT_EQ(hard[0].end, 22); // 22 lines of 100 characters reach 2200
    const QString blank = QStringList(10, line).join('\n') + "\n\n" + QStringList(5, line).join('\n');
    EXPECT_EQ(chunkerRows("notes.txt", blank)[0].end, 10);
    const QString longLine(5000, QLatin1Char('x'));
    // A line longer than the limit is not split; it becomes a chunk by itself between its two
    // neighbours.
    EXPECT_EQ(chunkerRows("notes.txt", "a\n" + longLine + "\nb").size(), 3u);
    // The single flag overrides the size limit: the same paragraph that gave two chunks above
    // stays whole.
    EXPECT_EQ(chunkerRows("notes.txt", paragraph, {}, true).size(), 1u);
    EXPECT_EQ(chunkerRows("Notes.MD", paragraph).size(), hard.size());
}

TEST(RAGChunker, ReuseKeysFollowTheContentAndTheHeader)
{
    const std::vector<ChunkDraft> plain = chunk({ "a.txt", "same text" }, {}, false);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_TRUE(plain[0].reuseKey.startsWith("a.txt|"));
    // The 24 characters after the path are 12 bytes in hex.
    EXPECT_EQ(plain[0].reuseKey.size(), QString("a.txt|").size() + 24);
    // SHA-256("same text"), first 12 bytes.
    EXPECT_EQ(plain[0].reuseKey,
        "a.txt|"
            + QString::fromLatin1(QCryptographicHash::hash("same text", QCryptographicHash::Sha256).left(12).toHex()));
    const std::vector<ChunkDraft> one = chunk({ "a.txt", "same text" }, "H1", false);
    const std::vector<ChunkDraft> two = chunk({ "a.txt", "same text" }, "H2", false);
    // Same path and text, but a different header must give a different key, or a chunk stored
    // under the old header would be taken for this one.
    EXPECT_NE(one[0].reuseKey, two[0].reuseKey);
    EXPECT_EQ(one[0].header, "H1");
}

TEST(RAGChunker, DeclarationsAndBraces)
{
    // Attributes and modifiers such as public, final and async are skipped before the keyword, but
    // export and pub are not. A let or const counts only when it holds a function, and is then
    // reported as "const" either way. A Go method yields an empty name, because the text after
    // func starts with a parenthesis.
    const std::vector<std::pair<QString, std::optional<Declaration>>> cases = {
        { "@MainActor public final class Store {", Declaration { "class", "Store" } },
        { "async function load() {", Declaration { "function", "load" } },
        { "let onTap = () => {}", Declaration { "const", "onTap" } },
        { "const limit = 5", std::nullopt },
        { "export function x() {}", std::nullopt },
        { "pub fn x() {}", std::nullopt },
        { "// func hidden()", std::nullopt },
        { "func (r *R) Run()", Declaration { "func", "" } },
        { "public", std::nullopt },
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(declaration(line), expected) << line.toStdString();
    EXPECT_EQ(identifier("load()"), "load");
    EXPECT_EQ(identifier("(r"), "");
    // Braces in a line comment or a string do not count, and an escaped quote does not end the
    // string; otherwise the container stack would drift.
    EXPECT_EQ(braceDelta("if x { // }"), 1);
    EXPECT_EQ(braceDelta("} else {"), 0);
    EXPECT_EQ(braceDelta("print(\"{ \\\" {\")"), 0);
}
