// A mirror's rows read from its host: the newest page fills it, older pages
// come on request, and pages that arrive too late change nothing.

#include "tests/app/Registry/ServerProjectFixture.h"
#include "app/Harness/Session/RemoteSessionBinding.h"

#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Gives the tests a mirror that counts as existing on the host and the exact target its reads must
// ask for. Rows are compared as "id:text" strings, so one comparison covers their number, order,
// ids and text.
class RemoteItems : public ServerProjectFixture {
protected:
    HarnessSession& hostMirror()
    {
        HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
        // makeRemote was not asked to create the session on the host, so the link is marked as
        // created by hand to make the mirror readable.
        mirror.remoteLink->created = true;
        return mirror;
    }
    static QString itemsTarget(const HarnessSession& mirror, const QString& query)
    {
        return "/sessions/" + uuidText(mirror.id) + "/items?" + query;
    }
    static QStringList rowTexts(const std::vector<HarnessItem>& rows)
    {
        QStringList out;
        for (const HarnessItem& row : rows)
            out << row.id() + ":" + row.text();
        return out;
    }
    template <typename T>
    static QFuture<T> finished(QFuture<T> future)
    {
        // Waiting here first means that a later result() or waitForFinished() returns at once
        // instead of blocking the test's thread.
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future;
    }
};

// Three rows are sent but two are usable: the last has no id and must be dropped. The keys after
// the rows describe the session itself.
const char* newestRowsPage = R"({"items": [{"id": "u2", "kind": "user", "text": "and the footer?"},
                                          {"id": "a2", "kind": "assistant", "text": "Fixed too."},
                                          {"kind": "assistant", "text": "no id"}],
                                "hasMore": true, "archivedRows": 40, "title": "Footer fixes", "busy": false})";

} // namespace

TEST_F(RemoteItems, TheNewestPageReplacesTheRowsAndStartsTheEarlierRowsOver)
{
    HarnessSession& mirror = hostMirror();
    // The stale row shares no id with the page, so its absence afterwards shows a replacement and
    // not a merge.
    mirror.setItems({HarnessItem("old", HarnessItem::Kind::user, "stale")});
    host->daemon.answer(itemsTarget(mirror, "limit=200"), {{200, newestRowsPage}});
    // waitForFinished() rethrows an exception stored in the future, so a failed load fails the
    // test here.
    finished(host->binding.loadItems(mirror)).waitForFinished();
    EXPECT_EQ(rowTexts(mirror.items()), (QStringList {"u2:and the footer?", "a2:Fixed too."}));
    EXPECT_EQ(mirror.name(), "Footer fixes") << "the page's session keys apply too";
    EXPECT_EQ(mirror.remoteLink->archivedRows, 40);
    EXPECT_TRUE(mirror.archive().hasMoreEarlier);
}

TEST_F(RemoteItems, APageForAMirrorThatWentOrAStoppedBindingChangesNothing)
{
    const std::vector<std::pair<const char*, std::function<void(HarnessSession&)>>> cases = {
        {"the binding stopped", [this](HarnessSession&) { host->binding.active = false; }},
        {"the mirror was closed", [](HarnessSession& mirror) { HarnessSession::removeRemote(mirror); }},
    };
    for (const auto& [name, meanwhile] : cases) {
        // The first case leaves the shared binding stopped, so it is started again before the next
        // mirror is read.
        host->binding.active = true;
        HarnessSession& mirror = hostMirror();
        // Closing a mirror may destroy it, and the guarded pointer then turns null instead of
        // dangling.
        const QPointer<HarnessSession> held(&mirror);
        mirror.setItems({HarnessItem("kept", HarnessItem::Kind::user, "still here")});
        const QString target = itemsTarget(mirror, "limit=200");
        host->daemon.answer(target, {{200, newestRowsPage}});
        // The answer is held back so that the change falls between the request and its page.
        host->daemon.hold(target);
        QFuture<void> read = host->binding.readItems(mirror);
        // The change must wait until the request has reached the daemon; made earlier, it could
        // stop the read from starting and the late page would go untested.
        ASSERT_TRUE(waitUntil([&] { return !host->daemon.requestsFor(target).empty(); })) << name;
        meanwhile(mirror);
        host->daemon.release(target);
        finished(read);
        // Rows can be compared only while the mirror still exists. If closing destroyed it, the
        // case shows that the late page is handled without its target.
        if (held) {
            EXPECT_EQ(rowTexts(held->items()), (QStringList {"kept:still here"})) << name;
        }
    }
}

TEST_F(RemoteItems, AClosedSessionIsNotReadAgain)
{
    HarnessSession& mirror = hostMirror();
    mirror.remoteLink->didClose();
    QFuture<void> load = finished(host->binding.loadItems(mirror));
    // The refusal arrives through the future: loadItems itself returns normally and the stored
    // HostError is thrown on waiting.
    EXPECT_THROW(load.waitForFinished(), HostError);
    EXPECT_TRUE(host->daemon.received().empty());
}

TEST_F(RemoteItems, EarlierRowsComeBeforeTheOldestShownWithoutTouchingTheMirror)
{
    HarnessSession& mirror = hostMirror();
    mirror.setItems({HarnessItem("u9", HarnessItem::Kind::user, "latest")});
    // The slash in the row id must be escaped in the query, so "u/9" is sent as "u%2F9".
    host->daemon.answer(itemsTarget(mirror, "before=u%2F9&limit=60"),
                        {{200, R"({"items": [{"id": "u1", "kind": "user", "text": "first"}], "hasMore": false,
                                   "archivedRows": 7})"}});
    // The caller names the row to read before. It need not be one the mirror shows: here the
    // mirror holds "u9" and the request asks for "u/9".
    const RemoteSessionBinding::EarlierPage page = finished(host->binding.earlierPage(mirror, "u/9", 60)).result();
    EXPECT_EQ(rowTexts(page.rows), (QStringList {"u1:first"}));
    EXPECT_FALSE(page.hasMore);
    // The count of archived rows is a fact about the host's session, so it is updated on the link
    // even though the rows are just handed back to the caller.
    EXPECT_EQ(mirror.remoteLink->archivedRows, 7);
    EXPECT_EQ(rowTexts(mirror.items()), (QStringList {"u9:latest"}));
}
