// The design turn diff: its derived lists, the merge of turns, and its JSON
// forms with the host daemon's revert request.
#include "core/Design/DesignTurnDiff.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Entry = DesignTurnDiff::Entry;
using Status = DesignTurnDiff::Status;
using Attribution = DesignTurnDiff::Attribution;

// Builds diffs from handmade entries and checks how they are split, merged and stored. The outside
// list is the source of everything: the constructor sorts it by path and derives the revertable
// and uncertain lists from it. Merging and decoding produce diffs of the same form, so most tests
// compare a result with a diff constructed from the expected entries. Entries made here count as
// the agent's unless a test says otherwise. The last test covers the request that asks the host
// daemon to revert or dismiss.
Entry entry(const char* path, Status before, Status after, Attribution by = Attribution::agent)
{
    return Entry {QString::fromLatin1(path), before, after, by};
}

// Keeps the order of the entries, so comparing its result checks the sorting as well.
QStringList paths(const std::vector<Entry>& entries)
{
    QStringList out;
    for (const Entry& e : entries)
        out << e.path;
    return out;
}

// The texts passed in are all valid JSON, so an empty result comes from the shape of the value and
// not from the parser.
std::optional<DesignTurnDiff> decoded(const char* text)
{
    return DesignTurnDiff::fromJsonObject(parseJson(QByteArray(text)));
}

} // namespace

TEST(DesignTurnDiffTest, TheConstructorSortsAndSplitsByBeforeAndAttribution)
{
    // Handed over in reverse order, one entry for each outcome of the split.
    const DesignTurnDiff diff({entry("z.txt", Status::clean, Status::modified, Attribution::unverified),
                               entry("b.txt", Status::modified, Status::modified, Attribution::agent),
                               entry("a.txt", Status::clean, Status::untracked, Attribution::agent)});
    EXPECT_EQ(paths(diff.outside), (QStringList {"a.txt", "b.txt", "z.txt"}));
    // Needs both conditions: clean before the turn and changed by the agent.
    EXPECT_EQ(paths(diff.revertable), QStringList {"a.txt"});
    // Clean before as well, but nobody vouches for who changed it, so it is kept apart from the
    // revertable ones.
    EXPECT_EQ(paths(diff.uncertain), QStringList {"z.txt"});
    // Changed before the turn: listed only, whoever changed it.
    EXPECT_EQ(paths(diff.notReverted()), QStringList {"b.txt"});
    // A file that ends up clean is still a change during the turn, so the diff is not empty even
    // though nothing in it can be reverted.
    EXPECT_FALSE(DesignTurnDiff({entry("b.txt", Status::modified, Status::clean)}).isEmpty());
    EXPECT_TRUE(DesignTurnDiff().isEmpty());

    // Equality must not depend on the order in which entries were found.
    const DesignTurnDiff reordered({diff.outside[2], diff.outside[0], diff.outside[1]});
    EXPECT_EQ(reordered, diff);
}

TEST(DesignTurnDiffTest, MergingKeepsTheFirstBeforeAndTheLatestAfter)
{
    // One path seen in two turns. The result takes its before from the earlier diff and its after
    // from the later one, and the entry disappears when the two cancel out.
    struct Case {
        const char* name;
        std::vector<Entry> earlier;
        std::vector<Entry> later;
        std::vector<Entry> expected;
    };
    // A file that was clean and then untracked or added did not exist at the start, so deleting it
    // later leaves nothing to report. A modified file did exist, so the same deletion stays as
    // clean to deleted. When the later turn claims clean for a file that was modified at first,
    // modified still wins, which keeps the user's own earlier changes from becoming revertable.
    const Case cases[] = {
        {"created then deleted", {entry("x", Status::clean, Status::untracked)}, {entry("x", Status::untracked, Status::deleted)}, {}},
        {"added then deleted", {entry("x", Status::clean, Status::added)}, {entry("x", Status::added, Status::deleted)}, {}},
        {"modified then deleted", {entry("x", Status::clean, Status::modified)}, {entry("x", Status::modified, Status::deleted)},
         {entry("x", Status::clean, Status::deleted)}},
        {"back where it began", {entry("x", Status::clean, Status::modified)}, {entry("x", Status::modified, Status::clean)}, {}},
        {"unverified then agent", {entry("x", Status::clean, Status::modified, Attribution::unverified)},
         {entry("x", Status::modified, Status::modified, Attribution::agent)}, {entry("x", Status::clean, Status::modified)}},
        {"agent then unverified", {entry("x", Status::clean, Status::modified, Attribution::agent)},
         {entry("x", Status::modified, Status::modified, Attribution::unverified)}, {entry("x", Status::clean, Status::modified)}},
        {"both unverified", {entry("x", Status::clean, Status::modified, Attribution::unverified)},
         {entry("x", Status::modified, Status::deleted, Attribution::unverified)},
         {entry("x", Status::clean, Status::deleted, Attribution::unverified)}},
        {"earliest before wins", {entry("x", Status::modified, Status::modified)}, {entry("x", Status::clean, Status::untracked)},
         {entry("x", Status::modified, Status::untracked)}},
        {"one side each", {entry("a", Status::clean, Status::modified)}, {entry("b", Status::clean, Status::untracked)},
         {entry("a", Status::clean, Status::modified), entry("b", Status::clean, Status::untracked)}},
        {"both empty", {}, {}, {}},
    };
    for (const Case& c : cases) {
        // The earlier turn has to be the one that merged is called on. If either turn credits the
        // agent, so does the result; it stays unverified when both are.
        const DesignTurnDiff merged = DesignTurnDiff(c.earlier).merged(DesignTurnDiff(c.later));
        EXPECT_EQ(merged, DesignTurnDiff(c.expected)) << c.name;
    }
}

TEST(DesignTurnDiffTest, TheJsonFormRoundTripsAndDerivesTheListsAgain)
{
    const DesignTurnDiff diff({entry("a", Status::clean, Status::modified),
                               entry("b", Status::clean, Status::deleted, Attribution::unverified),
                               entry("c", Status::added, Status::modified)});
    // Keys are written in alphabetical order. Entry c was already added before the turn, so it
    // appears under outside and in neither of the derived lists.
    EXPECT_EQ(dumpJson(diff.jsonObject()),
              QByteArray(R"({"outside":[{"after":"modified","attribution":"agent","before":"clean","path":"a"},)"
                         R"({"after":"deleted","attribution":"unverified","before":"clean","path":"b"},)"
                         R"({"after":"modified","attribution":"agent","before":"added","path":"c"}],)"
                         R"("revertable":[{"after":"modified","attribution":"agent","before":"clean","path":"a"}],)"
                         R"("uncertain":[{"after":"deleted","attribution":"unverified","before":"clean","path":"b"}]})"));
    // The derived lists are written for readers of the JSON, while decoding needs outside alone.
    EXPECT_EQ(DesignTurnDiff::fromJsonObject(diff.jsonObject()), diff);

    // No attribution: unverified, so uncertain rather than revertable.
    const auto missing = decoded(R"({"outside":[{"path":"a","before":"clean","after":"modified"}]})");
    // Stops before the pointer is used, as a failed decode would leave nothing to look at.
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->revertable.empty());
    EXPECT_EQ(paths(missing->uncertain), QStringList {"a"});

    // Stored lists are never read.
    const auto stored = decoded(R"({"outside":[],"revertable":[{"path":"ghost","before":"clean","after":"modified","attribution":"agent"}],"extra":1})");
    ASSERT_TRUE(stored);
    // The ghost entry is not under outside and so does not exist for the diff. The unknown key is
    // passed over without an error.
    EXPECT_EQ(*stored, DesignTurnDiff());
}

TEST(DesignTurnDiffTest, ValuesThatAreNoDiffGiveNone)
{
    // An absent value is handled like an unusable one, so callers need no check of their own.
    EXPECT_EQ(DesignTurnDiff::fromJsonObject(std::nullopt), std::nullopt);
    // The outside list must be there and be an array, and its entries need a path, a before and an
    // after. One bad entry rejects the whole diff. An attribution may be left out, but an unknown
    // word for it is refused, just like the unknown status dirty.
    for (const char* text : {"null", R"("outside")", "[]", "3", "{}", R"({"outside":{}})",
                             R"({"outside":[{"before":"clean","after":"modified"}]})",
                             R"({"outside":[{"path":"a","after":"modified"}]})",
                             R"({"outside":[{"path":"a","before":"clean"}]})",
                             R"({"outside":[{"path":"a","before":"dirty","after":"modified"}]})",
                             R"({"outside":[{"path":"a","before":"clean","after":"modified","attribution":"someone"}]})"})
        EXPECT_EQ(decoded(text), std::nullopt) << text;
}

TEST(DesignTurnDiffTest, ARevertRequestWritesPathsOnlyWhenItHasThem)
{
    // An empty list and no list are different requests: the first is written as an empty array,
    // the second leaves the key out.
    EXPECT_EQ(dumpJson(HostdDesignRevertRequest {HostdDesignRevertRequest::revert, QStringList {}}.toJson()),
              QByteArray(R"({"action":"revert","paths":[]})"));
    EXPECT_EQ(dumpJson(HostdDesignRevertRequest {HostdDesignRevertRequest::revert, QStringList {"a", "b"}}.toJson()),
              QByteArray(R"({"action":"revert","paths":["a","b"]})"));
    EXPECT_EQ(dumpJson(HostdDesignRevertRequest {HostdDesignRevertRequest::dismiss, std::nullopt}.toJson()),
              QByteArray(R"({"action":"dismiss"})"));

    const Json dismiss = parseJson(QByteArray(R"({"action":"dismiss"})"));
    // Decoding keeps that difference, so a missing key comes back as no value and not as an empty
    // list.
    EXPECT_EQ(JsonDecoder(dismiss).decode<HostdDesignRevertRequest>(),
              (HostdDesignRevertRequest {HostdDesignRevertRequest::dismiss, std::nullopt}));
    const Json revert = parseJson(QByteArray(R"({"action":"revert","paths":["x"]})"));
    EXPECT_EQ(JsonDecoder(revert).decode<HostdDesignRevertRequest>(),
              (HostdDesignRevertRequest {HostdDesignRevertRequest::revert, QStringList {"x"}}));
    // The action has no default, so a request without it must throw even when its paths are fine.
    const Json noAction = parseJson(QByteArray(R"({"paths":[]})"));
    EXPECT_THROW(JsonDecoder(noAction).decode<HostdDesignRevertRequest>(), DecodeError);
}
