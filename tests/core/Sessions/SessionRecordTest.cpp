/*
 * Checks how a session record becomes JSON and is read back. The tests start from the fixture's
 * paneRecord and then change either the record's fields or the members of its JSON. decodeRecord
 * is their shared way back, so a refused input shows as a DecodeError leaving it.
 */
#include "tests/core/Sessions/ArchiveFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

SessionRecord decodeRecord(const Json& json) { return JsonDecoder(json).decode<SessionRecord>(); }

} // namespace

TEST(SessionRecord, RequiredFieldsOnlyEncodeToTheEightMembers)
{
    const Json json = paneRecord("R").toJson();
    QStringList keys;
    for (const auto& [key, value] : json.items())
        keys << QString::fromStdString(key);
    // The lists are compared in order, so a member that is added, dropped or renamed fails here
    // until this list follows.
    EXPECT_EQ(keys, (QStringList {"created", "engine", "hasCopy", "id", "isClosed", "lastActivity", "origin", "turns"}));
    EXPECT_EQ(json.at("engine"), "claude");
    EXPECT_EQ(json.at("origin"), "pane");
    EXPECT_TRUE(json.at("created").is_number_float());
}

TEST(SessionRecord, EveryFieldRoundTrips)
{
    SessionRecord r = paneRecord("R", "cli");
    r.created = QDateTime::fromMSecsSinceEpoch(1712345678901, Qt::UTC);
    r.lastActivity = distantPast();
    r.title = "T";
    r.preview = "P";
    r.model = "opus";
    r.account = "Work";
    r.origin = SessionRecord::Origin::terminal;
    r.parentID = "PARENT";
    r.kind = "build";
    r.turns = 7;
    r.isClosed = true;
    r.transcriptPath = "/t.jsonl";
    r.hasCopy = true;
    r.provenance = SessionProvenance {.profileID = QUuid::createUuid(), .home = "/h"};
    r.hostdSessionID = QUuid::createUuid();
    // An optional holding false is not the same as an empty one. The checks on the JSON below make
    // sure that false is written out and not dropped as if unset.
    r.needsProfileChoice = false;
    r.profileChoices = QStringList {"Default", "Work"};
    r.titleRenamed = false;
    r.compaction = TranscriptCompaction {.archivedCount = 3, .archivedUserTurns = 1, .summary = "s",
                                         .compactedAt = at(5), .generation = 2};
    r.archivedRows = 3;
    r.meeting = true;
    const Json json = r.toJson();
    EXPECT_EQ(json.at("needsProfileChoice"), false);
    EXPECT_EQ(json.at("titleRenamed"), false);
    EXPECT_EQ(json.at("provenance").size(), 2u);
    EXPECT_EQ(QString::fromStdString(json.at("hostdSessionID").get<std::string>()), uuidText(*r.hostdSessionID));
    // Going through text makes number formatting part of the trip: the 901 ms at the end of
    // created must survive it.
    const SessionRecord back = decodeRecord(Json::parse(json.dump()));
    EXPECT_EQ(back, r);
    EXPECT_EQ(back.needsProfileChoice, std::optional<bool>(false));

    SessionRecord later = r;
    // One millisecond is the smallest step a QDateTime holds, and it must already make two records
    // unequal.
    later.lastActivity = r.lastActivity.addMSecs(1);
    EXPECT_NE(later, r);
}

TEST(SessionRecord, UndecodableRecords)
{
    const struct {
        const char* name;
        std::function<void(Json&)> change;
    } cases[] = {
        {"no hasCopy", [](Json& j) { j.erase("hasCopy"); }},
        {"no isClosed", [](Json& j) { j.erase("isClosed"); }},
        {"null turns", [](Json& j) { j["turns"] = nullptr; }},
        {"origin in capitals", [](Json& j) { j["origin"] = "Pane"; }},
        {"another engine", [](Json& j) { j["engine"] = "agy"; }},
        {"title of the wrong type", [](Json& j) { j["title"] = 3; }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh record, so one change cannot hide the effect of the next.
        Json json = paneRecord("R").toJson();
        c.change(json);
        EXPECT_THROW(decodeRecord(json), DecodeError) << c.name;
    }
    Json extra = paneRecord("R").toJson();
    extra["somethingNew"] = 1;
    // A null title reads as no title, while the null turns above is refused.
    extra["title"] = nullptr;
    const SessionRecord read = decodeRecord(extra);
    EXPECT_FALSE(read.title);
    EXPECT_FALSE(read.toJson().contains("somethingNew"));
}
