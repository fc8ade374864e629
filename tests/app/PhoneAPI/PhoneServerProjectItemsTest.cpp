// Older rows of a server project's conversation, as the phone scrolls back:
// they come from the project's host, never from files on this computer.

#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/app/Registry/ServerProjectFixture.h"

#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Store/ProjectStore.h"
#include "core/Sessions/SessionArchive.h"
#include "core/Trajectory/ClaudeSessionIndex.h"

#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Puts the fixture's server project into a store, so that a phone can name it in a request. The
// base set-up runs first. Nothing hands the store to the server: creating and filling it is enough
// for the route to find the project.
class PhoneServerProjectItems : public ServerProjectFixture {
protected:
    void SetUp() override
    {
        ServerProjectFixture::SetUp();
        store.setProjects({ project });
    }

    ProjectStore store { test::home() + QStringLiteral("/projects.json") };
};

TEST_F(PhoneServerProjectItems, EarlierRowsComeFromTheHost)
{
    // The mirror holds just u9, the row the phone scrolls back from, so the rows before it have to
    // be fetched.
    HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
    mirror.remoteLink->created = true;
    mirror.setItems({ HarnessItem("u9", HarnessItem::Kind::user, "latest") });
    mirror.remoteLink->archivedRows = 7;

    // What this computer holds at the host's path must stay unread.
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    mirror.setClaudeSessionID(session);
    // Two decoys, a session log and an archived copy, carry texts of their own, so a row read from
    // this computer could be told apart from the host's.
    const QString logs = QDir::homePath() + "/.claude/projects/" + ClaudeSessionIndex::slug(project.path);
    QDir().mkpath(logs);
    QFile log(logs + "/" + session + ".jsonl");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"local log"}]}})"
              "\n");
    log.close();
    SessionArchive::store(project.id, project.path)
        .saveCopy(uuidText(mirror.id), { HarnessItem("l1", HarnessItem::Kind::user, "local copy") });

    // The request the host should get: the conversation moves from the phone's query into the
    // path, while before and limit are passed on unchanged.
    const QString target = "/sessions/" + uuidText(mirror.id) + "/items?before=u9&limit=20";
    host->daemon.answer(target, { { 200, R"({"items": [{"id": "u1", "kind": "user", "text": "first"},
                                                      {"id": "a1", "kind": "assistant", "text": "from the host"}],
                                            "hasMore": false, "archivedRows": 7})" } });
    PhoneRouteCall call;
    const PhoneAnswer answer = call("GET",
        "harness/items?project=" + QUrl::toPercentEncoding(project.name) + "&conversation=" + uuidText(mirror.id).toUtf8()
            + "&before=u9&limit=20");
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    ASSERT_EQ(answer.body["items"].size(), 2u) << answer.body.dump();
    EXPECT_EQ(answer.body["items"][0]["id"], "u1");
    EXPECT_EQ(answer.body["items"][1]["text"], "from the host");
    EXPECT_EQ(answer.body["hasMore"], false);
    // One page costs one request: none would mean the rows came from elsewhere, two that the page
    // was fetched again.
    EXPECT_EQ(host->daemon.requestsFor(target).size(), 1u);
    EXPECT_EQ(mirror.items().size(), 1u) << "a page for the phone leaves the mirror's rows alone";
}

} // namespace
