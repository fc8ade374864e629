/*
 * Checks where a request from an agent ends up, judged by its path and its _stage value. A known
 * prefix leads to the route registered for that feature, and other paths go to the browser route
 * together with the project or app-wide browser that _stage names. RecordingRoutes fills the
 * process-wide routes with handlers that note each delivery, answerOf() sends a request through
 * perform(), and the tests compare the note with the answer. The routes are emptied when the
 * recorder is destroyed, which the test without features depends on.
 */
#include "app/Agent/BrowserBridge.h"

#include "core/Models/AppPaths.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using BrowserBridge::BrowserTarget;
using BrowserBridge::RouteOwner;

namespace {

// Who got a request, with which path and which browser.
struct Delivery {
    QString receiver;
    QString path;
    // Only the browser handler fills this and the flag below; the feature handlers leave them at
    // their defaults.
    std::optional<QUuid> project;
    bool appWideStage = false;
};

// Every feature registered, each recording what reaches it.
struct RecordingRoutes {
    RecordingRoutes()
    {
        const std::pair<RouteOwner, const char*> owners[]
            = { { RouteOwner::manager, "manager" }, { RouteOwner::context, "context" }, { RouteOwner::mac, "mac" },
                  { RouteOwner::panel, "panel" }, { RouteOwner::phone, "phone" } };
        // Each handler keeps its own copy of the name, because the loop variable is gone by the
        // time a request arrives. It also holds `this`, so the recorder has to outlive its routes.
        for (const auto& [owner, name] : owners)
            BrowserBridge::setRoute(
                owner, [this, receiver = QString::fromLatin1(name)](const QString& path, const Json&) {
                    delivered = { receiver, path };
                    return QtFuture::makeReadyFuture(Json { { "from", receiver.toStdString() } });
                });
        BrowserBridge::setBrowserRoute([this](const QString& command, const Json&, const BrowserTarget& target) {
            delivered = { QStringLiteral("browser"), command, target.project, target.appWideStage };
            return QtFuture::makeReadyFuture(Json { { "from", "browser" } });
        });
    }
    ~RecordingRoutes()
    {
        // The handlers write into this object, so they are taken out before it goes away.
        for (RouteOwner owner :
            { RouteOwner::manager, RouteOwner::context, RouteOwner::mac, RouteOwner::panel, RouteOwner::phone })
            BrowserBridge::setRoute(owner, {});
        BrowserBridge::setBrowserRoute({});
    }
    std::optional<Delivery> delivered;
};

Json answerOf(const QString& path, const Json& body)
{
    QFuture<Json> answer = BrowserBridge::perform(path, body);
    // The handlers here answer with ready futures. An unfinished one would make result() block, so
    // this check reports it first.
    EXPECT_TRUE(answer.isFinished());
    return answer.result();
}

TEST(BrowserBridge, PrefixesReachTheirFeatures)
{
    RecordingRoutes routes;
    // The third column is what the feature receives. The prefix is cut off for manager, context,
    // panel and phone, while mac gets its path whole. "phone/" leaves an empty path, and matching
    // needs the slash and the exact case.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "mirovanti/thread/start", "manager", "thread/start" },
        { "brisenta/projects", "manager", "projects" },
        { "qelmar/projects", "manager", "projects" },
        { "ctx/search", "context", "search" },
        { "mac/click", "mac", "mac/click" },
        { "panel/open", "panel", "open" },
        { "phone/", "phone", "" },
        // Not prefixes: browser commands named after the whole path.
        { "ctx", "browser", "ctx" },
        { "Mirovanti/projects", "browser", "Mirovanti/projects" },
        { "macro", "browser", "macro" },
        { "snapshot", "browser", "snapshot" },
    };
    for (const auto& [path, receiver, passed] : cases) {
        // Clearing the last delivery keeps a request that reached nobody from passing on the
        // previous row's record.
        routes.delivered.reset();
        EXPECT_EQ(answerOf(QString::fromLatin1(path), Json::object()), Json({ { "from", receiver } })) << path;
        ASSERT_TRUE(routes.delivered) << path;
        EXPECT_EQ(routes.delivered->receiver, receiver) << path;
        EXPECT_EQ(routes.delivered->path, passed) << path;
    }
}

TEST(BrowserBridge, FeaturesNotThereAnswerForThemselves)
{
    // The error names the path as the feature would have received it: without its prefix here, and
    // with it for mac below.
    EXPECT_EQ(answerOf(QStringLiteral("mirovanti/projects"), Json::object()),
        Json({ { "error", "unknown command: projects" } }));
    EXPECT_EQ(
        answerOf(QStringLiteral("mac/click"), Json::object()), Json({ { "error", "unknown command: mac/click" } }));
    // Without a browser no tab can be found for the agent.
    EXPECT_EQ(answerOf(QStringLiteral("url"), Json::object()), Json({ { "error", "no tab" } }));
}

TEST(BrowserBridge, TheStageNamesTheBrowser)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    const QUuid known = store.addProject(test::home() + QStringLiteral("/app")).id;
    const QUuid general = store.general().id;
    // This id was never added to the store, so it has a valid form but matches no project.
    const QUuid gone = QUuid::createUuid();
    RecordingRoutes routes;

    const QString knownText = uuidText(known);
    const Json noLongerOpen = { { "error", "that project is no longer open" } };
    const Json designRefusal = { { "error",
        "a design session has no browser — show the person the canvas instead, or "
        "use design_pick to put options on it" } };
    struct Case {
        const char* name;
        Json stage; // null: no _stage key
        // When this is set, the request must be answered with it and must not reach the browser.
        // Otherwise the delivery is checked against the two fields below.
        std::optional<Json> refusal;
        std::optional<QUuid> project;
        bool appWideStage = false;
    };
    // A well-formed id of an unknown project is refused, but text that is no id at all, such as
    // "project:nope" or an id in braces, counts as naming no project and still goes through to the
    // browser.
    const Case cases[] = {
        { "a project's stage", ("project:" + knownText).toStdString(), {}, known },
        { "a bare id", knownText.toStdString(), {}, known },
        { "a bare id in lower case", knownText.toLower().toStdString(), {}, known },
        { "the General project", uuidText(general).toStdString(), {}, general },
        { "a project that is gone", ("project:" + uuidText(gone)).toStdString(), noLongerOpen },
        { "a bare id of one that is gone", uuidText(gone).toStdString(), noLongerOpen },
        { "design", "design", designRefusal },
        { "Design is not design", "Design", {}, std::nullopt },
        { "the app-wide browser asked for", "browser", {}, std::nullopt, true },
        { "a project stage without an id", "project:nope", {}, std::nullopt },
        { "an id in braces is not one", ("{" + knownText + "}").toStdString(), {}, std::nullopt },
        { "an empty stage", "", {}, std::nullopt },
        { "a stage that is not text", 5, {}, std::nullopt },
        { "no stage", nullptr, {}, std::nullopt },
    };
    for (const Case& c : cases) {
        routes.delivered.reset();
        Json body = { { "_tab", "reviewer" } };
        // Null marks the row without a stage, so the key is left out of the body and not sent as a
        // null value.
        if (!c.stage.is_null())
            body["_stage"] = c.stage;
        const Json answer = answerOf(QStringLiteral("snapshot"), body);
        if (c.refusal) {
            EXPECT_EQ(answer, *c.refusal) << c.name;
            EXPECT_FALSE(routes.delivered) << c.name;
            continue;
        }
        ASSERT_TRUE(routes.delivered) << c.name;
        EXPECT_EQ(routes.delivered->project, c.project) << c.name;
        EXPECT_EQ(routes.delivered->appWideStage, c.appWideStage) << c.name;
    }
}

} // namespace
