// Presence messages as written and read: the keys of each kind, nulls for
// absent values, the kinds only the service sends, and whole-message failure.

#include "app/Team/PresenceEvent.h"
#include "core/Foundation/Json.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Checks how presence messages turn into JSON and back. Writing goes through toJson(), where the
// kind decides which keys appear; reading goes through parseJson and fromJson, joined here in
// read(). A DecodeError becomes an empty optional, so the table of messages can sort texts into
// readable and unreadable, while another exception escapes and fails the test. The tests share no
// state.
std::optional<PresenceEvent> read(const char* text)
{
    try {
        const Json json = parseJson(QByteArray(text));
        return PresenceEvent::fromJson(JsonDecoder(json));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

} // namespace

TEST(PresenceEventWire, EachKindWritesItsOwnKeys)
{
    // Thread, time, user and client are set on purpose: none of them shows up in the release's
    // JSON, because keys follow the kind and not which fields are filled.
    PresenceEvent release;
    release.type = PresenceEvent::Kind::Release;
    release.repo = "r1";
    release.path = "src/a.c";
    release.thread = PresenceEvent::Thread {"T", "Parser", "build"};
    release.at = 1700000000;
    release.user = PresenceUser {"u", "Ann"};
    release.client = "c";
    EXPECT_EQ(release.toJson().dump(), R"({"path":"src/a.c","repo":"r1","type":"release"})");

    // The copy still has its user and client, and a claim leaves them out as well. The cleared
    // time keeps its key and is written as null.
    PresenceEvent claim = release;
    claim.type = PresenceEvent::Kind::Claim;
    claim.at.reset();
    EXPECT_EQ(claim.toJson().dump(),
              R"({"at":null,"path":"src/a.c","repo":"r1","thread":{"id":"T","kind":"build","name":"Parser"},"type":"claim"})");

    // The true becomes the state doing. Clearing the repo afterwards makes it null instead of an
    // empty string.
    PresenceEvent task = *PresenceEvent::taskEvent("", "t1", true);
    task.repo.reset();
    EXPECT_EQ(task.toJson().dump(), R"({"repo":null,"state":"doing","task":"t1","type":"task"})");
}

TEST(PresenceEventWire, KindsOnlyTheServiceSendsCannotBeWritten)
{
    const std::pair<PresenceEvent::Kind, const char*> cases[] = {
        {PresenceEvent::Kind::Snapshot, "snapshot is receive-only"},
        {PresenceEvent::Kind::Error, "error is receive-only"},
        {PresenceEvent::Kind::Handoff, "handoff is receive-only"},
    };
    for (const auto& [kind, message] : cases) {
        PresenceEvent event;
        event.type = kind;
        try {
            (void)event.toJson();
            // Reached only when toJson() returned normally, which for these kinds is the failure.
            ADD_FAILURE() << message;
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

TEST(PresenceEventWire, ReadingIsExactAndWhole)
{
    // The type alone makes a complete claim, equal to a default-built event: claim is the default
    // kind, and absent keys leave their fields at the defaults.
    const auto bare = read(R"({"type":"claim"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, PresenceEvent {});

    // Kind names are case-sensitive, a nested user or thread needs each of its parts, and a time
    // has to be a whole number. Null counts as absent for user, thread and time, and an unknown
    // key such as extra is skipped. In the unreadable snapshot the claim entry has no type, and
    // that fails the whole message instead of dropping the entry.
    const struct {
        const char* text;
        bool readable;
    } cases[] = {
        {R"({"type":"Claim"})", false},
        {R"({"type":"presence"})", false},
        {R"({"repo":"r"})", false},
        {R"({"type":"claim","user":{"id":"u"}})", false},
        {R"({"type":"claim","user":null,"thread":null,"at":null})", true},
        {R"({"type":"claim","at":1.5})", false},
        {R"({"type":"claim","at":"1"})", false},
        {R"({"type":"claim","thread":{"id":"T","name":"N"}})", false},
        {R"({"type":"snapshot","claims":[{"path":"a"}],"tasks":[{"type":"task","task":"t"}]})", false},
        {R"({"type":"snapshot","claims":[{"type":"claim","path":"a"}],"tasks":[]})", true},
        {R"({"type":"error","status":403,"error":"viewer","extra":[1,2]})", true},
        {R"({"type":"handoff","id":"h1","to":"u2"})", true},
        {R"([{"type":"claim"}])", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text).has_value(), c.readable) << c.text;

    const auto claim = read(R"({"type":"claim","repo":"r","path":"a","thread":{"id":"T","name":"N","kind":"build"},)"
                            R"("at":1700000000,"user":{"id":"u","name":"Ann"},"client":"c"})");
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->thread, (PresenceEvent::Thread {"T", "N", "build"}));
    EXPECT_EQ(claim->at, 1700000000);
    EXPECT_EQ(claim->user, (PresenceUser {"u", "Ann"}));
    EXPECT_EQ(claim->client, "c");
    const auto error = read(R"({"type":"error","status":403,"error":"viewer","extra":1})");
    EXPECT_EQ(error->status, 403);
    // Only claims was sent, so tasks stays unset, which differs from a list that was sent empty.
    const auto snapshot = read(R"({"type":"snapshot","claims":[{"type":"claim","path":"a"}]})");
    ASSERT_TRUE(snapshot->claims);
    EXPECT_EQ(snapshot->claims->at(0).path, "a");
    EXPECT_FALSE(snapshot->tasks);
}
