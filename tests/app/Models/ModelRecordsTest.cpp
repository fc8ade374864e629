// Stored forms of the small project records: defaults on read, the keys
// written back, and what makes a record unreadable.
#include "core/CLI/ProjectCLIRecord.h"
#include "core/Harness/ThreadOptions.h"
#include "app/Models/Area.h"
#include "app/Models/BrowserTab.h"
#include "app/Models/PaneLayout.h"
#include "app/Models/SessionSpec.h"
#include "core/Models/TintColor.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Parses the text and decodes it as T in one go, so whatever the decoder throws reaches the
// caller. T cannot be deduced from the argument and has to be named at each call.
template <typename T>
T decodeText(const std::string& text)
{
    const Json json = parseJson(QByteArray::fromStdString(text));
    return JsonDecoder(json).decode<T>();
}

// Collecting into a set drops the order of the keys, so a comparison checks exactly which keys
// were written: one key too many fails just as one missing does.
std::set<std::string> keysOf(const Json& object)
{
    std::set<std::string> keys;
    for (const auto& item : object.items())
        keys.insert(item.key());
    return keys;
}

// Upper case and without braces, because the written id is compared with this text character by
// character.
const char* kID = "0F3C1A52-3B1E-4C4F-9A51-6F1D2E3C4B5A";

TEST(Area, DefaultsFillAnAreaStoredWithOnlyItsName)
{
    const Area area = decodeText<Area>(R"({"name":"Work"})");
    // The stored text has no id, so reading has to make one up.
    EXPECT_FALSE(area.id.isNull());
    EXPECT_EQ(area.name, QStringLiteral("Work"));
    EXPECT_EQ(area.symbol, QStringLiteral("square.stack.3d.up"));
    EXPECT_EQ(area.tint, TintColor::gray);
    EXPECT_FALSE(area.isCollapsed);
    EXPECT_EQ(keysOf(area.toJson()), (std::set<std::string> {"id", "name", "symbol", "tint", "isCollapsed"}));
    // The id was generated by the first read, so equality here also proves that it was written out
    // and read back, not generated a second time.
    EXPECT_EQ(decodeText<Area>(area.toJson().dump()), area);
}

TEST(Area, TintIsTolerantAndTheOtherFieldsAreStrict)
{
    // Names match by exact case, so "Blue" is as unknown as the number 7, and both give the
    // default gray. The "teal" line shows that a valid name still gets through the fallback.
    EXPECT_EQ(decodeText<Area>(R"({"name":"a","tint":"Blue"})").tint, TintColor::gray);
    EXPECT_EQ(decodeText<Area>(R"({"name":"a","tint":7})").tint, TintColor::gray);
    EXPECT_EQ(decodeText<Area>(R"({"name":"a","tint":"teal"})").tint, TintColor::teal);
    // The empty object fails because name has no default. The other three have a name but hold a
    // value of the wrong form in a field that may be absent: missing is fine, malformed is not.
    for (const char* bad : {R"({})", R"({"name":"a","id":"nope"})", R"({"name":"a","symbol":3})",
                            R"({"name":"a","isCollapsed":"yes"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(decodeText<Area>(bad), DecodeError);
    }
}

TEST(BrowserTab, DefaultsAndOptionalProfile)
{
    const BrowserTab tab = decodeText<BrowserTab>(R"({"address":"localhost:3000"})");
    EXPECT_FALSE(tab.id.isNull());
    EXPECT_FALSE(tab.profileID);
    EXPECT_FALSE(tab.isPrivate);
    // An unset profile leaves its key out altogether; it is not written as null.
    EXPECT_EQ(keysOf(tab.toJson()), (std::set<std::string> {"id", "address", "isPrivate"}));

    BrowserTab withProfile = tab;
    withProfile.profileID = QUuid::createUuid();
    EXPECT_EQ(withProfile.toJson()["profileID"], uuidText(*withProfile.profileID).toStdString());
    EXPECT_EQ(decodeText<BrowserTab>(withProfile.toJson().dump()), withProfile);

    // The 1 for isPrivate shows that numbers are not converted to booleans, and "x" that a present
    // profile must be a real UUID.
    for (const char* bad : {R"({})", R"({"address":"a","profileID":"x"})", R"({"address":"a","isPrivate":1})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(decodeText<BrowserTab>(bad), DecodeError);
    }
}

TEST(SessionSpec, MinimalSpecGainsOnlyTheProvider)
{
    const std::string text = std::string(R"({"id":")") + kID + R"(","title":"t","kind":{"shell":{}}})";
    const SessionSpec spec = decodeText<SessionSpec>(text);
    EXPECT_EQ(spec.provider, HarnessProvider::claude);
    EXPECT_FALSE(spec.role);
    EXPECT_FALSE(spec.profileID);
    const Json written = spec.toJson();
    // role and profileID are missing from the keys because they are unset, while provider is
    // written even though the text had none.
    EXPECT_EQ(keysOf(written), (std::set<std::string> {"id", "title", "kind", "provider"}));
    EXPECT_EQ(written["provider"], "claude");
    EXPECT_EQ(written["id"], kID);
}

TEST(SessionSpec, KindsRoundTripAsOneKeyObjects)
{
    struct Case {
        SessionSpec::Kind kind;
        const char* json;
    };
    // A kind is an object whose single key names the case. A case with a value keeps it under
    // "_0", and a case without one holds an empty object.
    const Case cases[] = {
        {SessionSpec::Kind::shell(), R"({"shell":{}})"},
        {SessionSpec::Kind::claude(), R"({"claude":{}})"},
        {SessionSpec::Kind::command(QStringLiteral("npm run dev")), R"({"command":{"_0":"npm run dev"}})"},
        {SessionSpec::Kind::web(QStringLiteral("https://a.dev")), R"({"web":{"_0":"https://a.dev"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Comparing parsed JSON instead of text keeps spacing and key order out of the check.
        EXPECT_EQ(c.kind.toJson(), Json::parse(c.json));
        EXPECT_EQ(decodeText<SessionSpec::Kind>(c.json), c.kind);
    }
    // Extra keys beside or inside a case are ignored.
    EXPECT_EQ(decodeText<SessionSpec::Kind>(R"({"shell":{},"other":1})"), SessionSpec::Kind::shell());
    EXPECT_EQ(decodeText<SessionSpec::Kind>(R"({"shell":{"x":1}})"), SessionSpec::Kind::shell());
}

TEST(SessionSpec, UnreadableKindsAndFields)
{
    // Two known keys, no key and only an unknown key all give the same error, because only known
    // keys are counted. That is also why "other" beside "shell" is accepted above.
    for (const char* bad : {R"({"shell":{},"claude":{}})", R"({})", R"({"other":{}})"}) {
        SCOPED_TRACE(bad);
        try {
            decodeText<SessionSpec::Kind>(bad);
            // Without this line, a decode that throws nothing would pass unnoticed, since the
            // checks sit in the catch block.
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.kind(), DecodeError::Kind::TypeMismatch);
            EXPECT_EQ(e.description(), QStringLiteral("Invalid number of keys found, expected one."));
        }
    }
    // Here a value has the wrong shape: a bare string for the kind, a "_0" that is missing or a
    // number, and true in place of the case's object.
    for (const char* bad : {R"("shell")", R"({"command":{}})", R"({"web":{"_0":3}})", R"({"shell":true})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(decodeText<SessionSpec::Kind>(bad), DecodeError);
    }
    // The outer object is left open on purpose. Each tail begins with a comma, adds one field and
    // supplies the closing brace.
    const std::string head = std::string(R"({"id":")") + kID + R"(","title":"t","kind":{"shell":{}})";
    for (const char* tail : {R"(,"role":"planner"})", R"(,"provider":"openai"})", R"(,"profileID":"x"})"}) {
        SCOPED_TRACE(tail);
        EXPECT_THROW(decodeText<SessionSpec>(head + tail), DecodeError);
    }
    // A null provider reads like an absent one, whereas the unknown name "openai" above is an
    // error.
    EXPECT_EQ(decodeText<SessionSpec>(head + R"(,"role":"planning","provider":null})").role, SessionRole::planning);
}

TEST(SessionSpec, DefaultTitles)
{
    struct Case {
        SessionSpec::Kind kind;
        const char* title;
    };
    // A command is titled by its first word, split at spaces only: leading spaces are skipped, but
    // a tab stays part of the word, as in "\tnpm". With no word left the title is "cmd". A web
    // address gives its host, and "localhost:3000", which has no scheme in front, gives "web".
    const Case cases[] = {
        {SessionSpec::Kind::shell(), "shell"},
        {SessionSpec::Kind::claude(), "claude"},
        {SessionSpec::Kind::command(QStringLiteral("npm run dev")), "npm"},
        {SessionSpec::Kind::command(QStringLiteral("  make  test")), "make"},
        {SessionSpec::Kind::command(QString()), "cmd"},
        {SessionSpec::Kind::command(QStringLiteral("   ")), "cmd"},
        {SessionSpec::Kind::command(QStringLiteral("\tnpm start")), "\tnpm"},
        {SessionSpec::Kind::web(QStringLiteral("https://example.com/docs")), "example.com"},
        {SessionSpec::Kind::web(QStringLiteral("localhost:3000")), "web"},
        {SessionSpec::Kind::web(QString()), "web"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kind.defaultTitle(), QString::fromUtf8(c.title)) << c.title;

    SessionSpec codex = SessionSpec::make(QStringLiteral("c"), SessionSpec::Kind::claude());
    codex.provider = HarnessProvider::codex;
    // The title comes from the kind alone, so a codex session of this kind is still called
    // "claude".
    EXPECT_EQ(codex.kind.defaultTitle(), QStringLiteral("claude"));
    SessionSpec other = codex;
    other.profileID = QUuid::createUuid();
    // The two specs differ only in profileID, so equality has to take that field into account.
    EXPECT_NE(other, codex);
}

TEST(EnumerationValues, OrderCountsAndExactNames)
{
    // The position in the table matters as well as the names: blue must stay first and gray last
    // of nine, so adding or moving a colour means changing these lines.
    EXPECT_EQ(std::size(EnumNames<TintColor>::table), 9u);
    EXPECT_EQ(toString(EnumNames<TintColor>::table[0].first), QStringLiteral("blue"));
    EXPECT_EQ(toString(EnumNames<TintColor>::table[8].first), QStringLiteral("gray"));
    EXPECT_EQ(paneCount(PaneLayout::single), 1);
    EXPECT_EQ(paneCount(PaneLayout::columns), 2);
    EXPECT_EQ(paneCount(PaneLayout::rows), 2);
    EXPECT_EQ(paneCount(PaneLayout::grid), 4);
    // Lookup is case-sensitive and gives an empty optional for an unknown name, leaving the choice
    // of a fallback to the caller.
    EXPECT_FALSE(enumFromString<ProjectViewMode>(u"Agent"));
    EXPECT_EQ(enumFromString<ProjectViewMode>(u"tasks"), ProjectViewMode::tasks);
}

TEST(ProjectCLIRecord, AgentsDefaultsToTrueAndCustomIsOptional)
{
    // A null agents counts as absent and becomes true, which is then written out explicitly, while
    // the unset custom gets no key.
    const auto plain = decodeText<ProjectCLIRecord>(R"({"id":"gh","agents":null})");
    EXPECT_TRUE(plain.agents);
    EXPECT_EQ(keysOf(plain.toJson()), (std::set<std::string> {"id", "agents"}));
    const auto custom = decodeText<ProjectCLIRecord>(
        R"({"id":"x","agents":false,"custom":{"name":"X","command":"x","signInCommand":"x login","configEnvVar":"X_CONFIG"}})");
    EXPECT_FALSE(custom.agents);
    ASSERT_TRUE(custom.custom);
    EXPECT_EQ(decodeText<ProjectCLIRecord>(custom.toJson().dump()), custom);
    EXPECT_THROW(decodeText<ProjectCLIRecord>(R"({"agents":true})"), DecodeError);
    // custom may be left out, but once present it must be complete: a name alone makes the whole
    // record unreadable.
    EXPECT_THROW(decodeText<ProjectCLIRecord>(R"({"id":"x","custom":{"name":"X"}})"), DecodeError);
}

} // namespace
