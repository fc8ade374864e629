// A host's copy of a project's thread roster merged into the settings: per
// role the later stamp wins, at equal stamps the host's differing value; the
// agy-only mode by its own stamp; and the stamps of local changes.

#include "app/Models/AppSettings.h"
#include "app/Models/RemoteRoster.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Host/HostdProjectRoles.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// One merge: the local state before, the host's roster, and the state expected after. The role
// maps go from kind name to role text, the stamp maps from kind name to a number.
struct MergeCase {
    const char* name;
    QVariantMap ownRoles;         // the project's own map before
    QVariantMap stamps;           // the local stamps before
    const char* host;             // the host's roster
    // When set, this is the project's complete map afterwards, not just the changed roles.
    std::optional<QVariantMap> ownRolesAfter; // none: left as it was
    QVariantMap stampsAfter;
    bool notified;
};

class RemoteRosterMerge : public ::testing::Test {
protected:
    // The store is cleared first so that nothing from an earlier test remains. The two app-wide
    // roles set next are what a project without its own research or build role falls back to.
    void SetUp() override
    {
        test::clearDefaults(defaults);
        defaults.setValue("threadModelResearch", "claude/sonnet");
        defaults.setValue("threadModelBuild", "codex/gpt-6-astra/");
    }
    // Builds the name of a per-project setting. It reads the current project, so after project is
    // replaced the same prefix leads to a different entry.
    QString key(const char* prefix) const { return QLatin1String(prefix) + uuidText(project); }
    static HostdProjectRoles roster(const char* text) { return HostdProjectRoles::fromJson(JsonDecoder(Json::parse(text))); }
    // Every kind's role as it applies with the research role given.
    static QVariantMap inEffect(const QString& research)
    {
        // Only research varies. Execute and design show the same value as the app-wide build role
        // from SetUp, so changing that role there means changing it here.
        return {{"orchestrate", "claude/fable"}, {"research", research}, {"build", "codex/gpt-6-astra/"},
                {"long", "claude/fable"},        {"execute", "codex/gpt-6-astra/"}, {"design", "codex/gpt-6-astra/"}};
    }

    Defaults defaults {QStringLiteral("test.rostermerge")};
    QUuid project = QUuid::createUuid();
};

} // namespace

TEST_F(RemoteRosterMerge, RolesByTheirStamps)
{
    // The empty argument still leaves a "research" entry in the map, with an empty text. It has to
    // be removed, because the expected map has no such key at all.
    QVariantMap withoutResearch = inEffect({});
    withoutResearch.remove("research");
    // Stamps are compared per role. Against a local 10, a host stamp of 20 wins and 9 loses; at 10
    // the host wins only if its value differs. When the host wins, the project's map is filled
    // with every role in effect, not just research, and its stamp is taken over. Without
    // updatedAt, the host's roles, profiles and connectors leave roles and stamps alone and send
    // no signal.
    const std::vector<MergeCase> cases = {
        {"a later stamp and no role: the project's own role goes", {{"research", "claude/opus"}}, {{"research", 10.0}},
         R"({"roles": {}, "profiles": {}, "updatedAt": {"research": 20}})", withoutResearch, {{"research", 20.0}}, true},
        {"equal stamps and values: nothing", {{"research", "claude/opus"}}, {{"research", 10.0}},
         R"({"roles": {"research": "claude/opus"}, "profiles": {}, "updatedAt": {"research": 10}})", std::nullopt,
         {{"research", 10.0}}, false},
        {"equal stamps, different values: the host's", {{"research", "claude/opus"}}, {{"research", 10.0}},
         R"({"roles": {"research": "gemini/x"}, "profiles": {}, "updatedAt": {"research": 10}})", inEffect("gemini/x"),
         {{"research", 10.0}}, true},
        {"an earlier host stamp: the local role stays", {{"research", "claude/opus"}}, {{"research", 10.0}},
         R"({"roles": {"research": "gemini/x"}, "profiles": {}, "updatedAt": {"research": 9}})", std::nullopt,
         {{"research", 10.0}}, false},
        {"no local stamp counts as 0", {{"research", "claude/opus"}}, {},
         R"({"roles": {"research": "gemini/x"}, "profiles": {}, "updatedAt": {"research": 1}})", inEffect("gemini/x"),
         {{"research", 1.0}}, true},
        {"no updatedAt changes no role", {{"research", "claude/opus"}}, {},
         R"({"roles": {"research": "gemini/x"}, "profiles": {"claude": "work"}, "profileConnectors": true})",
         std::nullopt, {}, false},
    };
    for (const MergeCase& each : cases) {
        SCOPED_TRACE(each.name);
        // A new project for each case keeps the roles and stamps of the previous one out of it,
        // since the stored keys contain the id.
        project = QUuid::createUuid();
        defaults.setValue(key("projectThreadRoles."), each.ownRoles);
        // With no stamps the key is not written at all, so the case covers a missing entry and not
        // an empty map.
        if (!each.stamps.isEmpty())
            defaults.setValue(key("remoteRoster.updatedAt."), each.stamps);
        // Created after the starting values are stored and just before the merge, so it counts
        // only what accept causes.
        QSignalSpy notified(&AppSettings::shared(), &AppSettings::changed);
        RemoteRoster::accept(roster(each.host), project, defaults);
        // With no expected map, the project's roles must equal what was stored before the merge.
        EXPECT_EQ(defaults.value(key("projectThreadRoles.")).toMap(), each.ownRolesAfter.value_or(each.ownRoles));
        EXPECT_EQ(defaults.value(key("remoteRoster.updatedAt.")).toMap(), each.stampsAfter);
        EXPECT_EQ(notified.count(), each.notified ? 1 : 0);
        // Removing the project's own role does not leave the kind without one: the lookup goes on
        // to the app-wide research role from SetUp.
        if (each.ownRolesAfter && !each.ownRolesAfter->contains("research"))
            EXPECT_EQ(AppSettings::threadRoleRaw(ThreadKind::research, project, defaults), "claude/sonnet")
                << "the app-wide role applies";
    }
}

TEST_F(RemoteRosterMerge, OnlyALaterAgyOnlyStampTakesTheModeAndRewritesTheRolesInEffect)
{
    // The project has its own role for research only, so any other kind found in the map later was
    // put there by the merge.
    defaults.setValue(key("projectThreadRoles."), QVariantMap {{"research", "claude/opus"}});
    defaults.setValue(key("projectThreadRoles.") + ".beforeAgyOnly.absent", true);
    // The mode has its own stamp beside those of the roles. The host's 50 beats the local 40,
    // while research keeps its 30 because the host sends no updatedAt.
    defaults.setValue(key("remoteRoster.updatedAt."), QVariantMap {{"research", 30.0}, {"agyOnly", 40.0}});
    QSignalSpy notified(&AppSettings::shared(), &AppSettings::changed);
    RemoteRoster::accept(roster(R"({"roles": {"research": "gemini/y"}, "profiles": {}, "agyOnly": true,
                                    "agyOnlyUpdatedAt": 50, "beforeAgyOnly": {"build": "codex/gpt-7/"}})"),
                         project, defaults);
    EXPECT_EQ(defaults.value(key("agyOnly.")), true);
    // The host's saved roles are stored under the project's roles key with a suffix, and the
    // marker ending in ".absent" has to go once such a map exists.
    EXPECT_EQ(defaults.value(key("projectThreadRoles.") + ".beforeAgyOnly").toMap(), (QVariantMap {{"build", "codex/gpt-7/"}}));
    EXPECT_FALSE(defaults.contains(key("projectThreadRoles.") + ".beforeAgyOnly.absent"));
    EXPECT_EQ(defaults.value(key("remoteRoster.updatedAt.")).toMap(), (QVariantMap {{"research", 30.0}, {"agyOnly", 50.0}}));
    // Research stays claude/opus although the host sent gemini/y: taking over the mode does not
    // take over a role without a stamp. The other five kinds are filled in from the roles in
    // effect.
    EXPECT_EQ(defaults.value(key("projectThreadRoles.")).toMap(), inEffect("claude/opus")) << "roles without stamps stay";
    // Several settings change in this merge, but it is announced once.
    EXPECT_EQ(notified.count(), 1);

    // The same stamp with the same mode takes nothing; an earlier one neither.
    notified.clear();
    // The first roster ties at 50 with the same mode. The second has a different mode but loses
    // with 49 against 50.
    RemoteRoster::accept(roster(R"({"roles": {}, "profiles": {}, "agyOnly": true, "agyOnlyUpdatedAt": 50})"), project, defaults);
    RemoteRoster::accept(roster(R"({"roles": {}, "profiles": {}, "agyOnly": false, "agyOnlyUpdatedAt": 49})"), project, defaults);
    EXPECT_EQ(notified.count(), 0);
    EXPECT_EQ(defaults.value(key("agyOnly.")), true);
    // At an equal stamp a differing mode is the host's; without its saved map the local one goes.
    RemoteRoster::accept(roster(R"({"roles": {}, "profiles": {}, "agyOnlyUpdatedAt": 50})"), project, defaults);
    // The last roster leaves out agyOnly, which counts as false. That differs from the stored
    // true, so at 50 against 50 the host's mode is taken.
    EXPECT_EQ(defaults.value(key("agyOnly.")), false);
    EXPECT_FALSE(defaults.contains(key("projectThreadRoles.") + ".beforeAgyOnly"));
}

TEST_F(RemoteRosterMerge, AChangeIsStampedAfterEveryStampTheProjectHas)
{
    // Far ahead of this machine's clock, as a stamp from a host with a different clock may be.
    // Using the current time alone would make the new change look older than the stored one.
    const double future = QDateTime::currentMSecsSinceEpoch() / 1000.0 + 100000;
    defaults.setValue(key("remoteRoster.updatedAt."), QVariantMap {{"build", future}, {"agyOnly", 5.0}});
    RemoteRoster::markChanged("research", project, defaults);
    // The new stamp goes just past the highest one of the whole project, here that of build,
    // although the change is to research.
    EXPECT_DOUBLE_EQ(RemoteRoster::stamps(project, defaults).value("research"), future + 0.000001);

    const QUuid fresh = QUuid::createUuid();
    const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    RemoteRoster::markChanged("agyOnly", fresh, defaults);
    // With no earlier stamps to pass, the current time is enough.
    EXPECT_GE(RemoteRoster::stamps(fresh, defaults).value("agyOnly"), before);

    // The value is a text that is not a number, so it cannot serve as a stamp.
    defaults.setValue(key("remoteRoster.updatedAt."), QVariantMap {{"build", "soon"}});
    EXPECT_TRUE(RemoteRoster::stamps(project, defaults).isEmpty()) << "a map of other values reads as none";
}
