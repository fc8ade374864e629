// Terms of the retrieval index: keys, stems, pieces, field bits and the prose factor.

#include "core/Agent/RAGTerms.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::RAGTerms;

namespace {

std::vector<QString> termTexts(const std::vector<QByteArray>& list)
{
    std::vector<QString> texts;
    for (const QByteArray& bytes : list)
        texts.push_back(QString::fromUtf8(bytes));
    return texts;
}

// Hashes the text as given, so callers must pass the lower-cased form. A term that was not
// recorded gives a default Weight instead of an error, and shows up as a mismatch in the compared
// mask or count.
Weight termWeight(const TermCollector& collector, const char* term)
{
    return collector.weights.value(fnv1a(QByteArrayView(term)));
}

} // namespace

TEST(RAGTerms, KeysAreFnv1aOfTheNormalisedBytes)
{
    EXPECT_EQ(fnv1a("ab"), 0x089c4407b545986aull);
    EXPECT_EQ(fnv1a(""), 0xcbf29ce484222325ull);
    // Tokens that record nothing; x1 records its key.
    for (const char* token : { "a", "_a", "42", "1_000", "2024" }) {
        // A fresh collector per token keeps one token's record from hiding another's. The token
        // counter must stay at 0 too, because proseFactor() takes it as input.
        TermCollector collector;
        collector.add(QByteArrayView(token), codeField);
        EXPECT_TRUE(collector.weights.isEmpty()) << token;
        EXPECT_EQ(collector.codeTokens, 0) << token;
    }
    TermCollector collector;
    // One call splits the text at the space, and V2 is found under v2 because keys are made from
    // lower-cased bytes.
    collector.add("x1 V2", codeField);
    EXPECT_EQ(termWeight(collector, "x1").mask, codeField | exactBit);
    EXPECT_EQ(termWeight(collector, "v2").count, 1);
}

TEST(RAGTerms, PiecesAndStemsFollowTheirTables)
{
    // Digits stay with a run of capitals (json2) but split from lower-case letters (sha, 256). The
    // last capital of a run opens the next piece, so HTTPServer gives http and server.
    // One-character pieces are dropped: the 8 of utf8String, the X of getX, the i of iOS.
    const std::vector<std::pair<const char*, std::vector<QString>>> pieceCases = {
        { "parseJSON2Data", { "parse", "json2", "data" } },
        { "HTTPServer", { "http", "server" } },
        { "utf8String", { "utf", "string" } },
        { "snake_case_name", { "snake", "case", "name" } },
        { "sha256", { "sha", "256" } },
        { "getX", { "get" } },
        { "iOS", { "os" } },
    };
    for (const auto& [token, expected] : pieceCases)
        EXPECT_EQ(termTexts(pieces(QByteArrayView(token))), expected) << token;

    // An -es ending can yield two candidates, as classes gives class and classe, while uses gives
    // just use. Stripping is plain, so running becomes runn with its doubled letter. The words
    // pass, bus and sing yield nothing although they end in s or ing.
    const std::vector<std::pair<const char*, std::vector<QString>>> stemCases = {
        { "classes", { "class", "classe" } },
        { "tests", { "test" } },
        { "running", { "runn" } },
        { "uses", { "use" } },
        { "pass", {} },
        { "bus", {} },
        { "sing", {} },
    };
    for (const auto& [word, expected] : stemCases)
        EXPECT_EQ(termTexts(stems(QByteArrayView(word))), expected) << word;
}

TEST(RAGTerms, AnIdentifierRecordsItselfItsStemsAndItsPieces)
{
    TermCollector collector;
    // The whole token gives loadingitems and its stem loadingitem, the pieces give loading and
    // items, and their stems give load and item: the six entries that the size check below
    // expects.
    collector.add("loadingItems", codeField);
    const quint8 derived = codeField | derivedBit;
    EXPECT_EQ(termWeight(collector, "loadingitems").mask, codeField | exactBit);
    EXPECT_EQ(termWeight(collector, "loadingitems").count, 1);
    for (const char* term : { "loadingitem", "loading", "items", "load", "item" })
        EXPECT_EQ(termWeight(collector, term).mask, derived) << term;
    EXPECT_EQ(collector.weights.size(), 6);

    // A token in code and the same term as a comment word's stem share one entry.
    TermCollector shared;
    shared.add("token", codeField);
    // The stem adds commentField and derivedBit to the mask that token already has, and raises its
    // count from 1 to 2.
    shared.add("tokens", commentField);
    EXPECT_EQ(termWeight(shared, "token").mask, codeField | exactBit | commentField | derivedBit);
    EXPECT_EQ(termWeight(shared, "token").count, 2);

    // Counts above 255 are stored as 255.
    TermCollector many;
    // Narrowing 300 straight to quint8 would wrap to 44, so the limit has to apply before the
    // count becomes a byte.
    for (int i = 0; i < 300; ++i)
        many.note(7, codeField);
    EXPECT_EQ(many.index().counts, std::vector<quint8> { 255 });
}

TEST(RAGTerms, TheProseFactorDampsStopWordLiterals)
{
    // The expected values fit 1 - 0.45 x the literal share of the tokens. With 10 code and 10
    // literal tokens the share is 0.5, giving 0.775; with literals alone it is 1, giving 0.55. One
    // stop word in ten literals leaves the factor at 1, three in ten already lower it.
    const auto factor = [](int code, int literal, int stopWords) {
        TermCollector collector;
        collector.codeTokens = code;
        collector.literalTokens = literal;
        collector.literalStopWords = stopWords;
        return proseFactor(collector);
    };
    EXPECT_FLOAT_EQ(factor(10, 10, 3), 0.775f);
    EXPECT_FLOAT_EQ(factor(0, 10, 1), 1.0f);
    EXPECT_FLOAT_EQ(factor(12, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(factor(0, 10, 10), 0.55f);
}

TEST(RAGTerms, TheLexerTellsCodeCommentsAndLiterals)
{
    const Prepared prepared = prepare("src/a.swift",
        "let url = \"http://example // not a comment /* nor this */\"\n"
        "/* spread over\n"
        "   a second line of documentation\n"
        "   and a third line here */ let after = 1\n"
        "/// Loads the store from its folder\n"
        "// ok\n"
        "func load() {}",
        false, QString());
    // An absent term gives mask 0, so it fails the field checks instead of indexing with a
    // negative position.
    const auto mask = [&](const char* term) {
        const qsizetype at = prepared.terms.find(fnv1a(QByteArrayView(term)));
        return at < 0 ? quint8(0) : prepared.terms.masks[size_t(at)];
    };
    EXPECT_EQ(mask("example") & (literalField | commentField), literalField);
    EXPECT_EQ(mask("comment") & (literalField | commentField), literalField);
    EXPECT_EQ(mask("documentation") & commentField, commentField);
    // The word after follows the closing comment mark on the same line, so the lexer has to return
    // to code in mid-line.
    EXPECT_EQ(mask("after") & codeField, codeField);
    EXPECT_EQ(mask("load") & symbolField, symbolField);
    EXPECT_EQ(mask("src") & pathField, pathField);
    // The documentation lines: the block comment's three, then the doc comment; "ok" is too short.
    EXPECT_EQ(prepared.descriptor,
        "a src Defines load. a second line of documentation and a third line here Loads the store from its "
        "folder");

    // A chunk that begins inside a triple-quoted literal.
    const Prepared inside = prepare("a.py", "still text\"\"\" + code", true, QString());
    const qsizetype still = inside.terms.find(fnv1a("still"));
    ASSERT_GE(still, 0);
    EXPECT_EQ(inside.terms.masks[size_t(still)] & literalField, literalField);
    EXPECT_EQ(inside.terms.masks[size_t(inside.terms.find(fnv1a("code")))] & codeField, codeField);
}

TEST(RAGTerms, DeclaredSymbolsAndTheDescriptor)
{
    // The name load is declared three times but listed once, and Store counts although it stands
    // in a comment. With Type0 to Type11 that makes 14 distinct names; the list stops at 12, so
    // Type9 is the last one in.
    QStringList lines { "func load() {}", "func load(a: Int) {}", "// see class Store", "func load(b: Int) {}" };
    for (int i = 0; i < 12; ++i)
        lines.append(QStringLiteral("struct Type%1 {}").arg(i));
    const QStringList symbols = declaredSymbols(lines);
    ASSERT_EQ(symbols.size(), 12);
    EXPECT_EQ(symbols.mid(0, 3), QStringList({ "load", "Store", "Type0" }));
    EXPECT_FALSE(symbols.contains("Type10"));

    // The file name comes first, split into pieces and without its extension, then the folders,
    // then the symbols split the same way.
    EXPECT_EQ(descriptor("lib/search/ChunkIndex.py", { "ChunkIndex", "split_lines" }, {}),
        "chunk index lib search Defines chunk index, split lines.");
    // The limit of 260 holds for the whole descriptor, including the file name in front of the 300
    // letters.
    const QString longOne = descriptor("a.txt", {}, { QString(300, QLatin1Char('w')) });
    EXPECT_EQ(longOne.size(), 260);
}
