// Searching the retrieval index: terms of a query, scores, fusion and the file-diverse selection.

#include "tests/core/Agent/RAGTestSupport.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using Index = CodebaseRAGIndex;

namespace {

// Builds a chunk that carries nothing but terms: its text is left unset and it has no vector. The
// mask goes to each word alike, by default a whole word found in code. The words are hashed byte
// for byte as written, so they must be in the lower-case form that queryGroups produces, or no
// query key can match them.
Index::StoredChunk searchChunk(const QString& path, int start, int end, std::initializer_list<const char*> words,
    quint8 mask = RAGTerms::codeField | RAGTerms::exactBit)
{
    RAGTerms::TermCollector collector;
    for (const char* word : words)
        collector.note(RAGTerms::fnv1a(QByteArrayView(word)), mask);
    Index::StoredChunk chunk;
    chunk.path = path;
    chunk.startLine = start;
    chunk.endLine = end;
    chunk.terms = collector.index();
    return chunk;
}

QStringList searchWords(const std::vector<Index::QueryGroup>& groups)
{
    QStringList words;
    for (const Index::QueryGroup& group : groups)
        words.append(group.word);
    return words;
}

} // namespace

TEST(CodebaseRAGSearch, QueryWordsBecomeGroups)
{
    // One-letter words are dropped, and an underscore does not count towards the length: "x_"
    // comes down to "x".
    EXPECT_TRUE(Index::queryGroups("a I x_").empty());
    EXPECT_TRUE(Index::queryGroups("2024 404").empty());
    EXPECT_TRUE(Index::queryGroups("the and which").empty());
    // A digit beside a letter is enough to keep a word, while the bare numbers above give no
    // group.
    EXPECT_EQ(searchWords(Index::queryGroups("x2")), QStringList { "x2" });
    EXPECT_EQ(searchWords(Index::queryGroups("Foo foo FOO")), QStringList { "foo" });
    // Both spellings reduce to "getuser", so the second one adds no group and the word is not
    // weighted twice.
    EXPECT_EQ(searchWords(Index::queryGroups("get_user getUser")), QStringList { "getuser" });
    const std::vector<Index::QueryGroup> groups = Index::queryGroups("loadItems");
    ASSERT_EQ(groups.size(), 1u);
    // The word, its stem, its two pieces.
    EXPECT_EQ(groups[0].keys.size(), 4u);
    // Runs parallel to keys: the whole word counts fully, and each key derived from it counts 0.7.
    EXPECT_EQ(groups[0].kinds, (std::vector<float> { 1.0f, 0.7f, 0.7f, 0.7f }));
}

TEST(CodebaseRAGSearch, DocumentFrequencyGivesTheIdf)
{
    // "alpha" is in one chunk of three, "common" in all three.
    const std::vector<Index::StoredChunk> three = { searchChunk("a", 1, 1, { "alpha", "common" }),
        searchChunk("b", 1, 1, { "common" }), searchChunk("c", 1, 1, { "common" }) };
    std::vector<Index::QueryGroup> groups = Index::queryGroups("alpha common");
    Index::applyDocumentFrequency(groups, three);
    // ln(3 / 1), about 1.1, for the rare word. The word found in every chunk gets ln(3 / 3) = 0,
    // as it cannot tell the chunks apart.
    EXPECT_NEAR(groups[0].idf, std::log(3.0), 1e-6);
    EXPECT_EQ(groups[1].idf, 0);

    // Alone in the query, the same word gets 1 instead of 0. With a weight of 0 throughout, no
    // chunk could score.
    std::vector<Index::QueryGroup> only = Index::queryGroups("common");
    Index::applyDocumentFrequency(only, three);
    EXPECT_EQ(only[0].idf, 1);

    // One chunk in a thousand would give ln(1000), about 6.9, so this shows the cap of 5.
    std::vector<Index::StoredChunk> thousand(999, searchChunk("x", 1, 1, { "other" }));
    thousand.push_back(searchChunk("y", 1, 1, { "rare" }));
    std::vector<Index::QueryGroup> rare = Index::queryGroups("rare");
    Index::applyDocumentFrequency(rare, thousand);
    EXPECT_EQ(rare[0].idf, 5);
}

TEST(CodebaseRAGSearch, TheLexicalScoreWeighsFieldsAndExactness)
{
    std::vector<Index::QueryGroup> groups = Index::queryGroups("store");
    // The idf is set by hand, so only the mask can change the score.
    groups[0].idf = 1;
    const auto score
        = [&](quint8 mask) { return Index::lexicalScore(groups, 1, searchChunk("a", 1, 1, { "store" }, mask), 1); };
    EXPECT_NEAR(score(RAGTerms::symbolField | RAGTerms::exactBit), 1.0, 1e-6);
    EXPECT_NEAR(score(RAGTerms::commentField | RAGTerms::exactBit), 0.7, 1e-6);
    EXPECT_NEAR(score(RAGTerms::pathField | RAGTerms::exactBit), 1.0, 1e-6); // capped at 1

    // A stem inside a comment, without the whole-word bit.
    std::vector<Index::QueryGroup> stores = Index::queryGroups("stores");
    stores[0].idf = 1;
    // The factors multiply: 0.7 for a key that is not the word itself, 0.55 for a match without
    // the exact bit, and 0.7 for the comment field, about 0.27 together.
    EXPECT_NEAR(Index::lexicalScore(
                    stores, 1, searchChunk("a", 1, 1, { "store" }, RAGTerms::commentField | RAGTerms::derivedBit), 1),
        0.7 * 0.55 * 0.7, 1e-6);
}

TEST(CodebaseRAGSearch, FusionAndMargins)
{
    // The margin is the best score less the fourth, here 0.9 - 0.5. With too few scores above 0,
    // as in the next line, the best score itself is the margin, and an empty list gives 0.
    EXPECT_EQ(Index::topGap({ 0.9f, 0.8f, 0.75f, 0.5f, 0.1f }), 0.9f - 0.5f);
    EXPECT_EQ(Index::topGap({ 0.9f, 0, -1 }), 0.9f);
    EXPECT_EQ(Index::topGap({}), 0);

    // In the second list -2 marks a chunk without a vector. A real cosine is never below -1, so
    // the marker cannot be mistaken for one.
    const std::vector<Index::StoredChunk> chunks = { searchChunk("a", 1, 1, {}), searchChunk("b", 1, 1, {}) };
    // First in both lists scores 1; first in one only 0.5.
    const std::vector<float> both = Index::reciprocalRankFusion({ 0.9f, 0.1f }, { 0.9f, -2 }, chunks);
    EXPECT_FLOAT_EQ(both[0], 1.0f);
    // The second chunk has a lexical score of 0 and no vector. It is in neither list and gets -1,
    // which keeps it from being a candidate, whereas 0 is still a score.
    const std::vector<float> one = Index::reciprocalRankFusion({ 0.9f, 0 }, { -2, -2 }, chunks);
    EXPECT_FLOAT_EQ(one[0], 0.5f);
    EXPECT_EQ(one[1], -1);

    Index::Retrieval semantic = Index::Retrieval::local();
    semantic.blend = Index::Blend::semantic;
    // With the semantic blend the result follows the cosines: 0.2 becomes 0 and 0.9 becomes 1. The
    // chunk without a vector gets -1.
    const std::vector<float> linear = Index::linearFusion({ 0, 0.5f, 0 }, { 0.2f, 0.9f, -2 }, true, semantic);
    EXPECT_EQ(linear, (std::vector<float> { 0, 1, -1 }));

    // Without the -2, eleven values remain. Sorted, they run 0.05, 0.1, 0.2 and so on up to 1.0,
    // and the five results are those at positions 1, 3, 5, 8 and 10, counted from 0. They are
    // values from the list, not averages of neighbours.
    const std::optional<std::vector<float>> quantiles
        = Index::cosineQuantiles({ 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, -2, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0.05f });
    ASSERT_TRUE(quantiles);
    EXPECT_EQ(*quantiles, (std::vector<float> { 0.1f, 0.3f, 0.5f, 0.8f, 1.0f }));
    EXPECT_FALSE(Index::cosineQuantiles({ -2 }));
}

TEST(CodebaseRAGSearch, TheSelectionIsFileDiverse)
{
    RAGProject project;
    QStringList names;
    // "b.md" comes before "a.md" here, so the order of the results cannot be that of the input.
    for (const char* name : { "b.md", "a.md", "c.md", "d.md", "e.md", "f.md" }) {
        project.write(name, "needle\n");
        names.append(name);
    }
    const std::shared_ptr<Index> index = Index::make(project.root());
    // The query is trimmed before use. All six files match equally well, yet a limit of 10 returns
    // only four.
    const Index::Outcome outcome = index->search("  needle \n", project.files(names), 10);
    EXPECT_EQ(outcome.query, "needle");
    EXPECT_EQ(outcome.indexedChunks, 6);
    ASSERT_EQ(outcome.results.size(), 4u);
    EXPECT_EQ(outcome.results[0].path, "a.md"); // ties by path
    EXPECT_EQ(outcome.results[3].path, "d.md");
    EXPECT_FALSE(outcome.usedSemanticSearch);
    EXPECT_TRUE(index->search("needle", project.files(names), 0).results.empty());

    // A query of blanks alone finds nothing, and is handed back untrimmed.
    const Index::Outcome blank = index->search(" \n ", project.files(names), 4);
    EXPECT_EQ(blank.query, " \n ");
    EXPECT_TRUE(blank.results.empty());
}

TEST(CodebaseRAGSearch, NearChunksOfAFileComeOnlyInTheLastPass)
{
    // Lines 10-20 chosen first: 23-30 is near (pass 3), 24-30 is not (pass 2).
    const std::vector<Index::StoredChunk> chunks = { searchChunk("f", 10, 20, {}), searchChunk("f", 23, 30, {}),
        searchChunk("f", 24, 30, {}), searchChunk("g", 1, 2, {}), searchChunk("g", 50, 60, {}) };
    // The first pass takes the best chunk of each file, 0.9 from "f" and 0.1 from "g". The second
    // adds 24-30 and 50-60. That makes four, so the near chunk 23-30 stays out although its score
    // of 0.8 is the second best.
    const std::vector<Index::Result> picked = Index::select({ 0.9f, 0.8f, 0.7f, 0.1f, 0.05f }, chunks, 10);
    std::vector<std::pair<QString, int>> order;
    for (const Index::Result& result : picked)
        order.emplace_back(result.path, result.startLine);
    EXPECT_EQ(order, (std::vector<std::pair<QString, int>> { { "f", 10 }, { "g", 1 }, { "f", 24 }, { "g", 50 } }));
    // The chunks at -1 are no candidates, so places are left and the last pass takes the near
    // chunk after all.
    const std::vector<Index::Result> near = Index::select({ 0.9f, 0.8f, -1, -1, -1 }, chunks, 10);
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[1].startLine, 23);
    EXPECT_TRUE(Index::select({ 0.9f, 0.8f, 0.7f, 0.1f, 0.05f }, chunks, 0).empty());
}

TEST(CodebaseRAGSearch, AThrowingEmbedderFallsBackToTheLexicalRanking)
{
    RAGProject project;
    project.write("a.swift", "func parseRequest() {}\n");
    project.write("b.swift", "func other() {}\n");
    const auto embedder = std::make_shared<RecordingEmbedder>();
    Index::Retrieval semantic = Index::Retrieval::local();
    semantic.embedder = embedder;
    semantic.blend = Index::Blend::semantic;
    const std::shared_ptr<Index> index = Index::make(project.root(), semantic);
    const std::vector<IndexedFile> files = project.files({ "a.swift", "b.swift" });

    // No chunk has a vector yet: the search ranks lexically and embeds in the background.
    const Index::Outcome first = index->search("parseRequest", files, 5);
    ASSERT_EQ(first.results.size(), 1u);
    EXPECT_FALSE(first.semanticError);
    // The vectors must be in place before the embedder is made to fail, as otherwise the next
    // search would again have none to compare with. The two files give one chunk each, embedded in
    // a single batch.
    index->waitForBackgroundIndexing();
    EXPECT_EQ(embedder->batches, std::vector<int> { 2 });

    // The chunks have their vectors by now, so what fails is the embedding of the query. The error
    // is reported in the outcome and the search still answers, with the same results as before.
    embedder->failure = "x";
    const Index::Outcome failed = index->search("parseRequest", files, 5);
    EXPECT_EQ(failed.semanticError, "x");
    EXPECT_FALSE(failed.usedSemanticSearch);
    EXPECT_EQ(failed.results, first.results);

    embedder->failure.reset();
    const Index::Outcome embedded = index->search("parseRequest", files, 5);
    EXPECT_TRUE(embedded.usedSemanticSearch);
    EXPECT_EQ(embedded.results.size(), 2u); // every chunk with a fitting vector is a candidate
}

TEST(CodebaseRAGSearch, SeventyChunksAreEmbeddedInBatchesOf32)
{
    RAGProject project;
    QStringList names;
    for (int i = 0; i < 70; ++i) {
        // Each short file gives one chunk, and 70 chunks make batches of 32, 32 and 6.
        const QString name = QStringLiteral("f%1.md").arg(i, 2, 10, QLatin1Char('0'));
        project.write(name, QStringLiteral("text %1\n").arg(i).toUtf8());
        names.append(name);
    }
    const auto embedder = std::make_shared<RecordingEmbedder>();
    Index::Retrieval hybrid = Index::Retrieval::local();
    hybrid.embedder = embedder;
    hybrid.blend = Index::Blend::hybrid;
    // The hybrid blend is chosen and an embedder is present, but a semantic weight of 0 means that
    // vectors could not change a score, so the embedder must not be called.
    hybrid.hybridSemanticWeight = 0;
    const std::shared_ptr<Index> lexicalOnly = Index::make(project.root(), hybrid);
    lexicalOnly->search("text", project.files(names), 4);
    lexicalOnly->waitForBackgroundIndexing();
    EXPECT_TRUE(embedder->batches.empty()) << "a weight of 0 wants no vectors";

    hybrid.hybridSemanticWeight = 0.3f;
    const std::shared_ptr<Index> index = Index::make(project.root() + "/", hybrid);
    index->search("text", project.files(names), 4);
    index->waitForBackgroundIndexing();
    EXPECT_EQ(embedder->batches, (std::vector<int> { 32, 32, 6 }));
    for (const Index::StoredChunk& chunk : index->chunks())
        EXPECT_TRUE(chunk.embedding);
}
