// The project record's stored form and reading rules.
#include "app/Models/Project.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

Project decodeProject(const Json& json) { return JsonDecoder(json).decode<Project>(); }

// The smallest readable project. Tests add one key at a time to it, so a failure points to that
// key.
Json minimal() { return Json {{"name", "app"}, {"path", "/work/app"}}; }

// Takes the object by value, so the caller's copy stays as it was. A key that is already there is
// replaced, which is how the "name" case below gets its number.
Json with(Json json, const char* key, Json value)
{
    json[key] = std::move(value);
    return json;
}

TEST(Project, OnlyNameAndPathReadWithEveryDefault)
{
    // Taken before decoding because a missing createdAt becomes the time of reading, which cannot
    // be earlier than this.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Project p = decodeProject(minimal());
    EXPECT_FALSE(p.id.isNull());
    EXPECT_EQ(p.tint, TintColor::blue);
    EXPECT_FALSE(p.isPinned);
    EXPECT_TRUE(p.sessions.empty());
    EXPECT_GE(p.createdAt, before);
    EXPECT_FALSE(p.areaID);
    EXPECT_EQ(p.layout, PaneLayout::single);
    EXPECT_EQ(p.viewMode, ProjectViewMode::agent);
    // The chain is true as soon as one of the optionals holds something, so this single line
    // requires all three to be unset.
    EXPECT_FALSE(p.claudeProfileID || p.codexProfileID || p.geminiProfileID);
    EXPECT_EQ(p.browserAddress, QStringLiteral("localhost:3000"));
    EXPECT_TRUE(p.browserTabs.empty() && p.editorFiles.isEmpty() && p.clis.empty());
    EXPECT_FALSE(p.designProjectID || p.selectedBrowserTabID || p.selectedEditorFile);
    EXPECT_EQ(p.agentModel, HarnessModel::opus);
    EXPECT_EQ(p.agentPermission, HarnessPermission::bypassPermissions);
    EXPECT_EQ(p.claudeAgents, true);
    // These are optionals too, so even a stored false would count as set and fail here. Unset and
    // false are different states.
    EXPECT_FALSE(p.codexAgents || p.geminiAgents || p.profileConnectors);
    EXPECT_FALSE(p.teamID || p.hostID || p.movedFromPath || p.movedFromProjectID || p.movedAt);

    // A project stored without an id gets a new one at each read. It only becomes stable once the
    // record has been written back, as the next line checks.
    EXPECT_NE(decodeProject(minimal()).id, p.id);
    EXPECT_EQ(decodeProject(p.toJson()).id, p.id);
}

TEST(Project, WritesEveryRequiredKeyAndNoEmptyOptional)
{
    Project p;
    p.name = QStringLiteral("app");
    p.path = QStringLiteral("/work/app");
    const Json written = p.toJson();
    std::set<std::string> keys;
    for (const auto& item : written.items())
        keys.insert(item.key());
    // The project is built directly, not decoded, so these sixteen keys are what a fresh object
    // writes: empty lists are included, unset optionals are not.
    EXPECT_EQ(keys, (std::set<std::string> {"id", "name", "path", "tint", "isPinned", "sessions", "createdAt", "layout",
                                            "viewMode", "browserAddress", "browserTabs", "editorFiles", "agentModel",
                                            "agentPermission", "clis", "claudeAgents"}));
}

TEST(Project, EveryFieldRoundTrips)
{
    // Values are chosen to differ from the defaults, so a field lost in writing or reading breaks
    // the equality at the end. A new field belongs here too. agentPermission is not set because
    // reading does not restore it.
    Project p;
    p.name = QStringLiteral("app");
    p.path = QStringLiteral("/srv/app");
    p.tint = TintColor::teal;
    p.isPinned = true;
    p.sessions = {SessionSpec::make(QStringLiteral("dev"), SessionSpec::Kind::command(QStringLiteral("npm run dev")))};
    p.sessions[0].role = SessionRole::design;
    p.areaID = QUuid::createUuid();
    p.layout = PaneLayout::grid;
    p.viewMode = ProjectViewMode::editor;
    p.claudeProfileID = QUuid::createUuid();
    p.codexProfileID = QUuid::createUuid();
    p.geminiProfileID = QUuid::createUuid();
    p.browserAddress = QStringLiteral("https://a.dev");
    p.browserTabs = {BrowserTab {QUuid::createUuid(), QStringLiteral("https://a.dev"), QUuid::createUuid(), true}};
    p.selectedBrowserTabID = p.browserTabs[0].id;
    p.editorFiles = {QStringLiteral("/srv/app/a.ts"), QStringLiteral("/srv/app/b.ts")};
    p.selectedEditorFile = p.editorFiles[1];
    p.designProjectID = QUuid::createUuid();
    p.agentModel = HarnessModel::haiku;
    // False, not unset: the round trip has to keep a switch that was turned off apart from one
    // that was never set.
    p.codexAgents = false;
    p.clis = {ProjectCLIRecord {QStringLiteral("gh"), std::nullopt, false}};
    p.profileConnectors = true;
    p.geminiAgents = true;
    p.teamID = QStringLiteral("team-1");
    p.hostID = QStringLiteral("ssh:box");
    p.movedFromPath = QStringLiteral("/Users/ann/app");
    p.movedFromProjectID = QUuid::createUuid();
    // The odd milliseconds here and in createdAt reveal a loss of precision below one second.
    p.movedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    p.createdAt = QDateTime::fromMSecsSinceEpoch(1'600'000'000'456, Qt::UTC);
    p.claudeAgents = false;
    EXPECT_EQ(decodeProject(p.toJson()), p);
    // Dates are stored as seconds with a fraction, shifted by 978,307,200 from the Unix epoch.
    // Here 1,600,000,000.456 becomes 621,692,800.456.
    EXPECT_EQ(p.toJson()["createdAt"], 1'600'000'000.456 - 978'307'200.0);
}

TEST(Project, TolerantFieldsFallBackAndKeepTheRecord)
{
    struct Case {
        const char* key;
        Json value;
    };
    // An unknown name, a wrong type and null are all tolerated for these four keys. Each case
    // checks all four fields, so one bad value must not disturb the others either.
    const Case cases[] = {{"tint", "Violet"}, {"layout", 3}, {"viewMode", "gallery"}, {"agentModel", "gpt"},
                          {"tint", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Project p = decodeProject(with(minimal(), c.key, c.value));
        EXPECT_EQ(p.tint, TintColor::blue);
        EXPECT_EQ(p.layout, PaneLayout::single);
        EXPECT_EQ(p.viewMode, ProjectViewMode::agent);
        EXPECT_EQ(p.agentModel, HarnessModel::opus);
    }
}

TEST(Project, PermissionIsWrittenButNeverReadBack)
{
    Project p = decodeProject(minimal());
    p.agentPermission = HarnessPermission::plan;
    const Json written = p.toJson();
    EXPECT_EQ(written["agentPermission"], "plan");
    // The text holds "plan", yet the read gives the default, so the stored permission has no
    // effect on a loaded project.
    EXPECT_EQ(decodeProject(written).agentPermission, HarnessPermission::bypassPermissions);
}

TEST(Project, RemoteProjectsHaveNoTerminalsView)
{
    struct Case {
        bool remote;
        const char* stored;
        ProjectViewMode read;
    };
    // Having a hostID is what makes a project remote. Only "terminals" is then replaced, by agent;
    // "browser" is kept, and a local project keeps "terminals".
    const Case cases[] = {{true, "terminals", ProjectViewMode::agent},
                          {true, "browser", ProjectViewMode::browser},
                          {false, "terminals", ProjectViewMode::terminals}};
    for (const auto& c : cases) {
        Json json = with(minimal(), "viewMode", c.stored);
        if (c.remote)
            json["hostID"] = "box";
        EXPECT_EQ(decodeProject(json).viewMode, c.read) << c.stored << c.remote;
    }
}

TEST(Project, EngineSwitchesKeepTheirOwnDefaults)
{
    EXPECT_EQ(decodeProject(with(minimal(), "claudeAgents", false)).claudeAgents, false);
    // Reading and rewriting must not invent a choice: claudeAgents has a real default and is
    // written as true, while the other two switches stay unset and get no key.
    const Json rewritten = decodeProject(minimal()).toJson();
    EXPECT_EQ(rewritten["claudeAgents"], true);
    EXPECT_FALSE(rewritten.contains("codexAgents"));
    EXPECT_FALSE(rewritten.contains("geminiAgents"));
}

TEST(Project, OptionalFieldsAreStrictAboutTheirType)
{
    // Null counts as absent even in a strict field.
    EXPECT_FALSE(decodeProject(with(minimal(), "isPinned", nullptr)).isPinned);
    struct Case {
        const char* key;
        Json value;
    };
    // One bad value in any of these makes the whole project unreadable. Errors inside list entries
    // count as well: the session's kind is a bare string instead of an object, and the browser tab
    // has no address. For clis this applies to the value itself not being a list; bad entries
    // within the list are handled differently below.
    const Case cases[] = {
        {"isPinned", "yes"},
        {"areaID", "not-a-uuid"},
        {"name", 3},
        {"codexAgents", "true"},
        {"editorFiles", Json::array({1})},
        {"sessions", Json::array({{{"id", "0F3C1A52-3B1E-4C4F-9A51-6F1D2E3C4B5A"}, {"title", "t"}, {"kind", "shell"}}})},
        {"browserTabs", Json::array({Json::object()})},
        {"clis", "gh"},
        {"movedAt", "yesterday"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_THROW(decodeProject(with(minimal(), c.key, c.value)), DecodeError);
    }
    EXPECT_THROW(decodeProject(Json {{"name", "app"}}), DecodeError);
}

TEST(Project, AnUnreadableToolRecordIsSkippedAndTheProjectKept)
{
    // Of the four entries the second has no id and the third is not an object. Both are dropped,
    // and the remaining two move together in their stored order, so "op" ends up at index 1.
    const Project p = decodeProject(with(minimal(), "clis",
                                         Json::array({{{"id", "gh"}}, {{"agents", true}}, 7, {{"id", "op"}, {"agents", false}}})));
    // An assertion, not an expectation, because the lines below index into the list and must not
    // run if it is shorter.
    ASSERT_EQ(p.clis.size(), 2u);
    EXPECT_EQ(p.clis[0].id, "gh");
    EXPECT_EQ(p.clis[1].id, "op");
    EXPECT_FALSE(p.clis[1].agents);
    EXPECT_TRUE(decodeProject(with(minimal(), "clis", nullptr)).clis.empty());
}

TEST(Project, DanglingTabSelectionIsReadAsStored)
{
    const QUuid dangling = QUuid::createUuid();
    const Project p = decodeProject(with(minimal(), "selectedBrowserTabID", uuidText(dangling).toStdString()));
    // The project has no tabs at all, yet the selected id survives. Code that uses it has to cope
    // with an id that matches no tab.
    EXPECT_EQ(p.selectedBrowserTabID, dangling);
}

TEST(Project, DisplayPathShortensOnlyTheHomeFolder)
{
    const QString home = QDir::homePath();
    struct Case {
        QString path;
        QString shown;
    };
    // The third path begins with the same characters as the home folder but lies in a sibling
    // folder: with a home of /home/ann it is /home/annex/app. Comparing prefixes without looking
    // for the separator would wrongly shorten it.
    const Case cases[] = {
        {home, QStringLiteral("~")},
        {home + QStringLiteral("/code/app"), QStringLiteral("~/code/app")},
        {home + QStringLiteral("ex/app"), home + QStringLiteral("ex/app")},
        {QStringLiteral("/opt/app"), QStringLiteral("/opt/app")},
    };
    for (const auto& c : cases) {
        Project p;
        p.path = c.path;
        EXPECT_EQ(p.displayPath(), c.shown) << qPrintable(c.path);
    }
}

} // namespace
