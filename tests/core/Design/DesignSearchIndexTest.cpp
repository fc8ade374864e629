// The BM25 index of the design knowledge base and of the design project search.
#include "core/Design/DesignSearchIndex.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace mirovanti;
using Document = DesignSearchIndex::Document;

namespace {

// One term's share of a score as the ranking defines it.
double bm25(double tf, double length, double average, double documents, double df, double boost = 1.0)
{
    const double idf = std::max(std::log((documents - df + 0.5) / (df + 0.5)), 0.000001);
    return idf * (tf * 2.2) / (tf + 1.2 * (0.25 + 0.75 * length / average)) * boost;
}

Document doc(const char* id, const char* title, const char* body, const char* library = "", const char* kind = "")
{
    return {id, QStringLiteral("p/") + id, title, body, {}, library, kind};
}

TEST(DesignSearchStemmer, FollowsTheReferenceStemmerBehindItsGuard)
{
    const std::vector<std::pair<const char*, const char*>> stems {
        {"animation", "anim"}, {"animated", "anim"}, {"animating", "anim"}, {"buttons", "button"}, {"running", "run"},
        {"easing", "eas"},     {"ponies", "poni"},   {"happy", "happi"},    {"scrolltrigger", "scrolltrigg"},
        {"caresses", "caress"}, {"agreed", "agre"},  {"hopping", "hop"},    {"relational", "relat"},
        {"generalization", "gener"}, {"h1", "h1"},   {"css3", "css3"},      {"3d", "3d"}, {"is", "is"}};
    for (const auto& [word, stem] : stems)
        EXPECT_EQ(DesignSearchIndex::stem(QString::fromLatin1(word)), QString::fromLatin1(stem)) << word;
    EXPECT_EQ(DesignSearchIndex::tokens(QStringLiteral("Café useScroll() scroll-trigger, the H1")),
              (QStringList {"cafe", "usescrol", "scroll", "trigger", "the", "h1"}));
}

struct RankCase {
    const char* query;
    std::optional<QString> library;
    std::optional<QString> kind;
    int limit;
    std::vector<std::pair<QString, double>> hits; // id, score
};

void expectHits(const DesignSearchIndex& index, const RankCase& c)
{
    const auto hits = index.search(QString::fromLatin1(c.query), c.library, c.kind, c.limit);
    ASSERT_EQ(hits.size(), c.hits.size()) << c.query;
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].document.id, c.hits[i].first) << c.query << " #" << i;
        EXPECT_NEAR(hits[i].score, c.hits[i].second, 1e-9) << c.query << " #" << i;
    }
}

TEST(DesignSearchRanking, TheProjectSearchWeightsRankAsTheFormulaSays)
{
    DesignSearchIndex index;
    // Lengths 3, 4, 2, 3, 3: the average is 3.
    index.replace({doc("d0", "red", "blue card"), doc("d1", "blue", "red red card"), doc("d2", "green", "card"),
                   doc("d3", "grey", "card stone"), doc("d4", "plain", "stone wall")},
                  6.0, 0.0);
    EXPECT_DOUBLE_EQ(index.averageLength(), 3.0);
    const double red0 = bm25(6, 3, 3, 5, 2), red1 = bm25(2, 4, 3, 5, 2);
    const double blue0 = bm25(1, 3, 3, 5, 2), blue1 = bm25(6, 4, 3, 5, 2);
    const double card = bm25(1, 3, 3, 5, 4);
    const std::vector<RankCase> cases {
        {"red", {}, {}, 8, {{"d0", red0}, {"d1", red1}}},
        {"Blue, RED!", {}, {}, 8, {{"d1", red1 + blue1}, {"d0", red0 + blue0}}},
        // Four documents out of five: the floor keeps the term positive, shorter documents
        // rank higher and the two of equal length keep the list order.
        {"card", {}, {}, 8, {{"d2", bm25(1, 2, 3, 5, 4)}, {"d0", card}, {"d3", card}, {"d1", bm25(1, 4, 3, 5, 4)}}},
        {"card", {}, {}, 0, {{"d2", bm25(1, 2, 3, 5, 4)}}},
        {"card", {}, {}, -3, {{"d2", bm25(1, 2, 3, 5, 4)}}},
        {"how to do it?", {}, {}, 8, {}},
        {"purple", {}, {}, 8, {}},
    };
    for (const RankCase& c : cases)
        expectHits(index, c);
    EXPECT_GT(bm25(1, 3, 3, 5, 4), 0.0);
}

TEST(DesignSearchRanking, GuidesWeighMoreAndFiltersOnlyNarrowTheHits)
{
    DesignSearchIndex index;
    index.replace({doc("e0", "scroll", "pin", "doc", "doc"), doc("e1", "scroll", "pin", "guide", "recipe"),
                   doc("e2", "fade", "opacity", "doc", "doc"), doc("e3", "stagger", "list", "gsap", "doc"),
                   doc("e4", "hover", "card", "", "")},
                  8.0, 6.0);
    const double scroll = bm25(8, 2, 2, 5, 2);
    const std::vector<RankCase> cases {
        {"scroll", {}, {}, 8, {{"e1", scroll * 1.6}, {"e0", scroll}}},
        {"scroll", QStringLiteral("doc"), {}, 8, {{"e0", scroll}}},
        {"scroll", {}, QStringLiteral("recipe"), 8, {{"e1", scroll * 1.6}}},
        {"scroll stagger", QStringLiteral("gsap"), {}, 8, {{"e3", bm25(8, 2, 2, 5, 1)}}},
        {"hover", QString(), QString(), 8, {{"e4", bm25(8, 2, 2, 5, 1)}}},
        {"scroll", QString(), {}, 8, {}},
        // A repeated word counts once; two forms of one stem count twice.
        {"pin pin", {}, {}, 8, {{"e1", bm25(1, 2, 2, 5, 2) * 1.6}, {"e0", bm25(1, 2, 2, 5, 2)}}},
        {"pin pins", {}, {}, 8, {{"e1", 2 * bm25(1, 2, 2, 5, 2) * 1.6}, {"e0", 2 * bm25(1, 2, 2, 5, 2)}}},
    };
    for (const RankCase& c : cases)
        expectHits(index, c);
}

TEST(DesignSearchRanking, AnEmptyIndexAndZeroWeightTermsAndTheHitCap)
{
    DesignSearchIndex index;
    EXPECT_TRUE(index.search(QStringLiteral("anything"), {}, {}, 5).empty());
    index.replace({}, 6, 0);
    EXPECT_DOUBLE_EQ(index.averageLength(), 1.0);
    EXPECT_TRUE(index.search(QStringLiteral("anything"), {}, {}, 5).empty());

    std::vector<Document> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({QString::number(i), {}, {}, QStringLiteral("shared"), QStringLiteral("only tags"), {}, {}});
    index.replace(many, 6, 0);
    EXPECT_EQ(index.search(QStringLiteral("shared"), {}, {}, 100).size(), 30u);
    // A word only in a field of weight 0 still finds its document, at score 0.
    const auto tagged = index.search(QStringLiteral("tags"), {}, {}, 1);
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0].score, 0.0);
}

} // namespace
