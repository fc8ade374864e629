// The header of a server project's session pane: it follows its host's
// connection, and reopens the host's archived sessions through the host's
// daemon on this machine's loopback, asking for an account where the host
// cannot tell one.

#include "tests/app/Registry/ConnectedHost.h"
#include "tests/app/SessionPane/SessionPaneFixture.h"

#include "app/Host/HostRegistry.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Views/SessionPane/HarnessPaneHeader.h"
#include "app/Models/HarnessPaneTab.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>

namespace mirovanti::test {

namespace {

// Puts a pane header in front of a fake host daemon and checks what it draws and which requests it
// causes. A canned listing is read into the binding's archive, a mirror conversation is shown in
// the header, and a click on an archived row leads, perhaps after a question about the account, to
// a create request that ends in a selected session or an error note. Registry, loading state, tab
// setting and account chooser are shared beyond a test, so the fixture sets them up and puts them
// back.
const QString resumedID = "6B0D2C9E-11A4-4F3B-9E2D-7C5A3B1F0E42";

// An archived session that needs an account choice among two entries both
// shown as "Default" (the engine's default account and an account of that
// name), and two sessions whose account the host knows.
const char* remoteHeaderListing = R"([
  {"sessionID": "6b0d2c9e-11a4-4f3b-9e2d-7c5a3b1f0e42", "needsProfileChoice": true, "profileChoices": ["", "Default"],
   "origin": "pane", "engine": "claude", "cliID": "c-7", "title": "Migrate the billing tables", "model": "opus",
   "modified": %1, "home": "/home/dev/.claude", "isThread": false},
  {"engine": "codex", "cliID": "t-4", "title": "Flaky upload test", "model": "gpt-5-codex", "modified": %2,
   "profile": "ops", "home": "/home/dev/.codex-profiles/ops", "isThread": false, "profileChoices": ["", "ops"]},
  {"engine": "gemini", "cliID": "g-2", "title": "Sketch the onboarding screens", "modified": %3,
   "home": "/home/dev/.gemini", "isThread": false, "origin": "terminal"}
])";

} // namespace

// Holds the headers and the host as members so that TearDown can end them in a fixed order:
// headers first, then the base fixture, then the host.
class RemotePaneHeader : public SessionPaneFixture {
protected:
    void SetUp() override
    {
        SessionPaneFixture::SetUp();
        remote.id = QUuid::createUuid();
        remote.name = QStringLiteral("billing");
        remote.path = QStringLiteral("/srv/billing");
        remote.hostID = QStringLiteral("h1");
        remote.tint = TintColor::teal;
        HostRegistry::shared().hosts = {HostRecord {"h1", "Build box", "box.internal", "dev"}};
        savedChooser = HarnessPaneHeader::profileChooser();
        // Starts on another tab than chat, so that a resume that switches to chat can be seen.
        HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::trajectory);
    }
    void TearDown() override
    {
        // The tests' choosers capture locals by reference and must not remain installed once the
        // test body has ended.
        HarnessPaneHeader::profileChooser() = savedChooser;
        // The headers were built on the fixture's store, so they go before the base fixture is
        // torn down.
        headers.clear();
        SessionPaneFixture::TearDown();
        host.reset();
        HostRegistry::shared().hosts.clear();
        HostRegistry::shared().states.clear();
        HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::chat);
    }

    HarnessPaneHeader& header()
    {
        // The vector holds pointers, so a reference returned earlier stays valid when another
        // header is added and the vector grows.
        headers.push_back(std::make_unique<HarnessPaneHeader>(store, remote));
        HarnessPaneHeader& made = *headers.back();
        made.resize(760, 46);
        made.show();
        return made;
    }
    // The shown conversation: a mirror of the host, with words in it.
    HarnessSession& shownMirror()
    {
        HarnessSession& mirror = HarnessSession::makeRemote(remote, std::nullopt, true, std::nullopt, false, false);
        mirror.remoteLink->created = true;
        // Two minutes ago is later than the newest archived entry, which is three hours old.
        mirror.remoteLink->activeAt = QDateTime::currentDateTimeUtc().addSecs(-120);
        mirror.appendItem(HarnessItem("u", HarnessItem::Kind::user, "Why do invoices round down?"));
        return mirror;
    }
    HarnessNavigation navigation()
    {
        HarnessNavigation nav;
        // Does the real selection and also records the id, which gives the tests a value to wait
        // on when a resume finishes.
        nav.select = [this](const QUuid& id) {
            selected = id;
            HarnessSession::select(id, remote.id);
        };
        return nav;
    }
    void connectHost(const HostConnectionState& state) { HostRegistry::shared().setConnection("h1", state); }

    // What the header draws as its title (the label keeps the whole title as its tooltip).
    static QString drawnTitle(const HarnessPaneHeader& shown)
    {
        // Takes the first label that has a tooltip, so it depends on the title being the first
        // such label in the header. An empty result means no label had one.
        for (const QLabel* label : shown.findChildren<QLabel*>())
            if (!label->toolTip().isEmpty())
                return label->toolTip();
        return {};
    }
    // The texts the picker shows.
    static QStringList pickerTexts(const HarnessPaneHeader& shown)
    {
        QStringList texts;
        if (shown.picker())
            for (const QLabel* label : shown.picker()->findChildren<QLabel*>())
                texts << label->text();
        return texts;
    }
    // The host with the listing read into its archive.
    void hostWithArchive()
    {
        host = std::make_unique<ConnectedHost>();
        host->daemon.capabilities(QStringList {"session-archive", "session-titles"});
        // Three hours, two days and nine days ago.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The arg() calls fill %1, %2 and %3 in turn, as each replaces the lowest marker left. The
        // ages are in seconds: 3 * 3600 is 10800 for the first entry.
        host->daemon.answer(archiveTarget(), {{200, QString::fromUtf8(remoteHeaderListing)
                                                        .arg(now - 3 * 3600)
                                                        .arg(now - 2 * 86400)
                                                        .arg(now - 9 * 86400)
                                                        .toUtf8()}});
        connectHost({HostConnectionState::Kind::connected, {}});
        // Marks the session list as read by hand, so the header does not stay in its loading
        // state; only the archive is really fetched.
        RemoteSessionLoading::state(remote.id).knowsList = true;
        RemoteSessionLoading::state(remote.id).setList({});
        QFuture<void> read = host->binding.refreshArchive(remote);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return read.isFinished(); }));
    }
    // The fake daemon matches answers by target, so the id must be spelled exactly as the app
    // spells it in its requests.
    QString archiveTarget() const { return "/projects/" + uuidText(remote.id) + "/sessions/archive"; }
    QString createTarget() const { return "/projects/" + uuidText(remote.id) + "/sessions"; }
    void answerResumedItems()
    {
        // The query is part of the target. hasMore is false, so this single page is the whole
        // conversation.
        host->daemon.answer("/sessions/" + resumedID + "/items?limit=200",
                            {{200, R"({"items": [{"id": "u1", "kind": "user", "text": "move the tables"}], "hasMore": false})"}});
    }
    // The daemon answers with the archived session's own id, which is why the resumed conversation
    // can be found under resumedID.
    static FakeHostDaemon::Answer createdAnswer()
    {
        return {200, QByteArray(R"({"conversation": ")") + resumedID.toUtf8()
                         + R"(", "engine": "claude", "title": "Migrate the billing tables"})"};
    }
    // Clicks the picker's row of the record.
    static void clickRow(HarnessPaneHeader& shown, const QString& id)
    {
        ASSERT_TRUE(shown.picker());
        QWidget* row = shown.picker()->row(id);
        ASSERT_TRUE(row) << id.toStdString();
        // The row itself is only a container; the click has to land on the button inside it.
        QTest::mouseClick(row->findChild<QAbstractButton*>(), Qt::LeftButton);
    }
    static QStringList errorNotes(const HarnessSession& session)
    {
        QStringList out;
        // Counts only notes flagged as errors, so messages and ordinary notes in the conversation
        // do not disturb the comparisons.
        for (const HarnessItem& row : session.items())
            if (row.kind() == HarnessItem::Kind::note && row.isError())
                out << row.text();
        return out;
    }

    Project remote;
    std::unique_ptr<ConnectedHost> host;
    std::vector<std::unique_ptr<HarnessPaneHeader>> headers;
    std::optional<QUuid> selected;
    HarnessPaneHeader::ProfileChooser savedChooser;
};

TEST_F(RemotePaneHeader, TitleNewAndTheListFollowTheHostsConnection)
{
    connectHost({HostConnectionState::Kind::connecting, {}});
    HarnessPaneHeader& shown = header();
    HarnessSession& mirror = shownMirror();
    shown.setSession(mirror, navigation());
    shown.showSessions();
    // The mirror is set, yet its title gives way to a general one as long as the host is not
    // connected.
    EXPECT_EQ(drawnTitle(shown), "Server sessions");
    EXPECT_FALSE(shown.newButton()->isEnabled());
    EXPECT_TRUE(pickerTexts(shown).contains("Loading sessions from Build box…")) << pickerTexts(shown).join(" | ").toStdString();
    // Rescan is off while a connection is under way and comes back after a failure, as checked
    // further down.
    EXPECT_FALSE(shown.picker()->rescanRow()->isEnabled());
    saveWidgetPictures(*shown.sessionPopover(), "remote-sessions-loading");

    // Nothing but the registry's change redraws the header from here on.
    RemoteSessionLoading::state(remote.id).knowsList = true;
    RemoteSessionLoading::state(remote.id).setList({});
    RemoteSessionLoading::state(remote.id).setTranscript(mirror.id, {});
    connectHost({HostConnectionState::Kind::connected, {}});
    // Read straight after setConnection, without a wait: the header must have redrawn by the time
    // that call returns.
    EXPECT_EQ(drawnTitle(shown), mirror.title());
    EXPECT_TRUE(shown.newButton()->isEnabled());
    // This fragment occurs in both the loading and the failure headline, so one check rules out
    // either notice.
    EXPECT_FALSE(pickerTexts(shown).join(" ").contains("sessions from Build box"));
    // A mirror's row goes by its plain id, while an archived record's row id begins with
    // "archive:".
    EXPECT_TRUE(shown.picker()->row(uuidText(mirror.id)));

    connectHost({HostConnectionState::Kind::failed, "ssh did not connect within 20 seconds"});
    EXPECT_EQ(drawnTitle(shown), "Server sessions");
    EXPECT_FALSE(shown.newButton()->isEnabled());
    EXPECT_TRUE(shown.picker()->rescanRow()->isEnabled());
    const QStringList texts = pickerTexts(shown);
    EXPECT_TRUE(texts.contains("Couldn’t load sessions from Build box")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("ssh did not connect within 20 seconds")) << texts.join(" | ").toStdString();
    saveWidgetPictures(*shown.sessionPopover(), "remote-sessions-failed");

    // Another host's change leaves this header as it is.
    HostRegistry::shared().setConnection("h2", {HostConnectionState::Kind::connected, {}});
    EXPECT_EQ(drawnTitle(shown), "Server sessions");
}

TEST_F(RemotePaneHeader, AnArchivedSessionResumesWithTheAccountChosenByPosition)
{
    hostWithArchive();
    HarnessPaneHeader& shown = header();
    HarnessSession& mirror = shownMirror();
    shown.setSession(mirror, navigation());
    shown.showSessions();
    ASSERT_TRUE(shown.picker());
    // Three archived entries and the shown mirror.
    EXPECT_EQ(shown.picker()->countText(), "4 sessions");
    saveWidgetPictures(*shown.sessionPopover(), "remote-sessions-archive");

    QStringList offered;
    // The answer is a position because the two names look alike on screen: 0 is the empty name of
    // the default account, 1 the account called "Default".
    HarnessPaneHeader::profileChooser() = [&](const QStringList& names) {
        offered = names;
        return std::optional(1); // the account named "Default", not the default account
    };
    host->daemon.answer(createTarget(), {createdAnswer()});
    answerResumedItems();
    // The listing spells this id in lower case; the row id and the request below carry it in upper
    // case.
    clickRow(shown, "archive:" + resumedID);
    ASSERT_TRUE(waitUntil([&] { return selected.has_value(); }));
    EXPECT_EQ(uuidText(*selected), resumedID);
    EXPECT_EQ(offered, (QStringList {"", "Default"}));
    const Json body = host->lastBody(createTarget());
    // Position 1 of the offered names, sent as the name itself.
    EXPECT_EQ(body.value("profile", Json()), "Default");
    EXPECT_EQ(body["resume"], Json::parse(R"({"cliID": "c-7", "sessionID": "6B0D2C9E-11A4-4F3B-9E2D-7C5A3B1F0E42",
                                             "profileConfirmed": true})"));
    EXPECT_EQ(HarnessPaneTabSetting::shared().value(), HarnessPaneTab::chat);
    HarnessSession* resumed = HarnessSession::thread(*selected, remote.id);
    ASSERT_TRUE(resumed);
    // Not waited for: the host's rows must already be in the conversation when it is selected.
    ASSERT_EQ(resumed->items().size(), 1u);
    EXPECT_EQ(resumed->items()[0].text(), "move the tables");
    // The record is a mirror now: listed once, under the conversation's id.
    QStringList ids;
    for (const SessionRecord& record : HarnessSession::remoteRecords(remote.id))
        ids << record.id;
    EXPECT_TRUE(ids.contains(resumedID));
    EXPECT_FALSE(ids.contains("archive:" + resumedID));
    EXPECT_TRUE(errorNotes(mirror).isEmpty());
}

TEST_F(RemotePaneHeader, AHostThatWantsAnAccountIsAskedOnceMore)
{
    // One round of the question. choice is a position in the names "" and "ops", and creates are
    // the daemon's answers to the create requests in order. The last case lists one refusal for
    // two requests, so it relies on the daemon repeating its last answer.
    struct Case {
        const char* name;
        std::optional<int> choice;              // none: the person cancels
        std::vector<FakeHostDaemon::Answer> creates;
        bool resumes;
        QStringList notes;
    };
    const FakeHostDaemon::Answer wantsAccount {
        409, R"({"error": {"code": "session_profile_required", "message": "Choose the account for this session"}})"};
    const std::vector<Case> cases = {
        {"the retry with the chosen account resumes", 0, {wantsAccount, createdAnswer()}, true, {}},
        {"cancelling the second question ends quietly", std::nullopt, {wantsAccount}, false, {}},
        {"a second refusal becomes a note", 1, {wantsAccount}, false, {"Choose the account for this session"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Host, header and mirror are built anew for each case, so request counts and notes start
        // from zero.
        hostWithArchive();
        HarnessPaneHeader& shown = header();
        HarnessSession& mirror = shownMirror();
        shown.setSession(mirror, navigation());
        shown.showSessions();
        // A fixture member that would otherwise still hold the id resumed in the first case.
        selected.reset();
        int asked = 0;
        HarnessPaneHeader::profileChooser() = [&](const QStringList& names) {
            ++asked;
            EXPECT_EQ(names, (QStringList {"", "ops"}));
            return each.choice;
        };
        host->daemon.answer(createTarget(), each.creates);
        answerResumedItems();
        // The host knows this one's account: nobody is asked before the first try.
        clickRow(shown, "archive:codex:/home/dev/.codex-profiles/ops:t-4");
        // Cancelling leaves the first request alone; any choice, the default account included,
        // sends a second one.
        const std::size_t tries = each.choice ? 2 : 1;
        ASSERT_TRUE(waitUntil([&] { return host->daemon.requestsFor(createTarget()).size() == tries; }));
        // A cancelled case has neither a selection nor a note to wait for, so it falls through to
        // the fixed pause.
        if (each.resumes) {
            ASSERT_TRUE(waitUntil([&] { return selected.has_value(); }));
        } else if (!each.notes.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return !errorNotes(mirror).isEmpty(); }));
        }
        // Nothing marks a question never asked: a span in which a second one would have come.
        QTest::qWait(50);
        EXPECT_EQ(asked, 1);
        const auto creates = host->daemon.requestsFor(createTarget());
        const Json first = parseJson(creates.front().request.body);
        EXPECT_EQ(first.value("profile", Json()), "ops") << "the record's own account";
        // Nobody has been asked yet, so the first try must not claim a confirmed account.
        EXPECT_FALSE(first["resume"].contains("profileConfirmed"));
        if (tries == 2) {
            const Json second = parseJson(creates.back().request.body);
            // Position 0 is the default account, which has no name to send, so the lookup gives
            // null; position 1 gives "ops".
            EXPECT_EQ(second.value("profile", Json()), *each.choice == 0 ? Json() : Json("ops"));
            EXPECT_EQ(second["resume"].value("profileConfirmed", Json()), true);
        }
        EXPECT_EQ(selected.has_value(), each.resumes);
        EXPECT_EQ(errorNotes(mirror), each.notes);
        // The next case replaces the host, so the header and conversations that used it are
        // removed before it.
        headers.clear();
        HarnessSession::closeAll();
        host.reset();
    }
}

// A daemon without the sessions route: the first message cannot make the
// session, and the header names no session and shows it neither live nor working.
TEST_F(RemotePaneHeader, ASessionTheHostCouldNotStartIsNeitherLiveNorNamed)
{
    host = std::make_unique<ConnectedHost>();
    // The project's own route works, so the refusal can only come from the create route.
    host->daemon.answer("/projects/" + uuidText(remote.id), {{200, "{}"}});
    // As a daemon answers a route it does not have.
    host->daemon.answer(createTarget(),
                        {{404, HostdWire::encode(HostdErrorBody {HostError::notFound(createTarget()).wireDetail()}.toJson())}});
    connectHost({HostConnectionState::Kind::connected, {}});
    RemoteSessionLoading::state(remote.id).knowsList = true;
    RemoteSessionLoading::state(remote.id).setList({});
    HarnessSession& fresh = HarnessSession::makeRemote(remote, std::nullopt, true, std::nullopt, false, false);
    HarnessPaneHeader& shown = header();
    shown.setSession(fresh, navigation());
    // The host has not created this conversation yet, so it has no title of its own to show.
    EXPECT_EQ(drawnTitle(shown), "New session");
    EXPECT_EQ(shown.badgeText(), "");

    fresh.send("Why do invoices round down?", false, false);
    // Must match word for word the message the app builds from the daemon's 404 body.
    const QString refusal = "Not found on the host: " + createTarget();
    ASSERT_TRUE(waitUntil([&] { return errorNotes(fresh).contains(refusal); })) << errorNotes(fresh).join(" | ").toStdString();
    // A missing route is not tried again.
    EXPECT_EQ(host->daemon.requestsFor(createTarget()).size(), 1u);
    EXPECT_FALSE(fresh.remoteLink->created);
    // Sending the message must not leave the header with a badge once the start was refused.
    EXPECT_EQ(shown.badgeText(), "");
    EXPECT_EQ(drawnTitle(shown), "New session");
    saveWidgetPictures(shown, "remote-header-start-refused");
}

} // namespace mirovanti::test
