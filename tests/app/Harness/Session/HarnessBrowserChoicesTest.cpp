/*
 * Checks how an agent session takes over browser choices remembered from earlier use: role,
 * account per engine, model, permission and browsing mode. Choices go in through
 * adoptBrowserChoices and are then compared in three places: the session's accessors, its
 * browserChoices value, and the JSON state file it saves. Two further tests run the other way,
 * from stored or remote state to text: one writes state files by hand and reads their summaries,
 * the other reads the account line of a remote design agent. That last one depends on the shared
 * HostRegistry, so it has to take its entry out again.
 */
#include "tests/app/Harness/HarnessFixture.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Host/HostRegistry.h"
#include "tests/support/FakeHostDaemon.h"
#include "app/Host/HostdHttpClient.h"
#include "tests/support/NullRemoteLink.h"

#include "app/Web/BrowserAgentActivity.h"

using namespace mirovanti;
using namespace mirovanti::test;

using HarnessBrowserChoices = HarnessFixture;

namespace {

// The JSON state files in the listing test spell this same UUID out as text, so a change here must
// be made there too.
const QUuid choiceAccount = QUuid::fromString(u"33333333-3333-4333-8333-333333333333");

// Only the browsing mode varies between callers; the other values are fixed so that the assertions
// can name them. The initialiser is positional: role, profiles, model, permission, mode.
HarnessSession::BrowserChoices remembered(const std::optional<QString>& mode)
{
    return {"codex/gpt-6-luna/high", {{"codex", choiceAccount}}, "haiku", "plan", mode};
}

// Rebuilds the choices from the file on disk rather than from the session, so comparing the two
// shows that a save took place. It expects a profiles object whose values are UUID text.
HarnessSession::BrowserChoices readChoices(const HarnessSession& agent)
{
    QFile file(*agent.browserStateURL);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const Json state = parseJson(file.readAll());
    HarnessSession::BrowserChoices choices;
    choices.role = QString::fromStdString(state.value("role", ""));
    for (auto pin = state["profiles"].begin(); pin != state["profiles"].end(); ++pin)
        choices.profiles.insert(QString::fromStdString(pin.key()), *parseUuid(QString::fromStdString(pin->get<std::string>())));
    choices.model = QString::fromStdString(state.value("model", ""));
    choices.permission = QString::fromStdString(state.value("permission", ""));
    // An absent key leaves the mode unset, which compares differently from a mode that is present
    // but empty.
    if (state.contains("browserMode"))
        choices.browserMode = QString::fromStdString(state["browserMode"].get<std::string>());
    return choices;
}

void writeChoiceFile(const QString& path, const QByteArray& bytes)
{
    // Opening with WriteOnly truncates, so one path can serve several cases in turn. The file is
    // closed when the function returns, before a caller reads it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST_F(HarnessBrowserChoices, AFreshAgentTakesRememberedChoicesButNeverUnrestrictedBrowsing)
{
    // Two cases change on the way in: "unrestricted" is lowered to askFirst, and no remembered
    // mode gives askFirst as well. "readOnly" and "askFirst" pass through unchanged.
    const struct {
        std::optional<QString> mode;
        BrowserAgentActivity::Mode expected;
    } cases[] = {
        {"readOnly", BrowserAgentActivity::Mode::readOnly},
        {"askFirst", BrowserAgentActivity::Mode::askFirst},
        {"unrestricted", BrowserAgentActivity::Mode::askFirst},
        {std::nullopt, BrowserAgentActivity::Mode::askFirst},
    };
    for (const auto& c : cases) {
        // A new file name for each case keeps the state saved by the previous case from being
        // picked up.
        const auto agent = HarnessSession::standaloneAgent(dir.path() + "/" + uuidText(QUuid::createUuid()) + ".json",
                                                           dir.path(), std::nullopt, projectID, false);
        agent->adoptBrowserChoices(remembered(c.mode));
        EXPECT_EQ(agent->browserActivity->mode(), c.expected) << c.mode.value_or("(none)").toStdString();
        EXPECT_EQ(agent->browserProfiles.value("codex"), choiceAccount);
        // The single role string "codex/gpt-6-luna/high" is split at its slashes into the three
        // parts of the ThreadRole.
        EXPECT_EQ(agent->mainRole(), (ThreadRole {HarnessProvider::codex, "gpt-6-luna", "high"}));
        EXPECT_EQ(agent->model(), HarnessModel::haiku);
        EXPECT_EQ(agent->permission(), HarnessPermission::bypassPermissions) << "a remembered mode never narrows full access";
        EXPECT_EQ(readChoices(*agent), agent->browserChoices()) << "adopted choices are saved";
    }
}

TEST_F(HarnessBrowserChoices, AConversationUnderWayKeepsItsChoices)
{
    const QString file = dir.path() + "/used.json";
    const auto agent = HarnessSession::standaloneAgent(file, dir.path(), std::nullopt, projectID, false);
    // One user row is enough to make the conversation count as under way, and adoption then leaves
    // it alone.
    agent->setItems({HarnessItem("u1", HarnessItem::Kind::user, "hi")});
    const auto before = agent->browserChoices();
    // Removing whatever has been saved so far means that a file found afterwards could only come
    // from the adopt call.
    QFile::remove(file);
    agent->adoptBrowserChoices(remembered("readOnly"));
    EXPECT_EQ(agent->browserChoices(), before);
    EXPECT_FALSE(QFileInfo::exists(file)) << "nothing changed, nothing saved";

    const auto design = HarnessSession::standaloneAgent(dir.path() + "/design.json", dir.path(), std::nullopt,
                                                        projectID, true);
    // The pin for claude is there to be cleared: after adoption neither it nor the remembered
    // codex pin remains.
    design->browserProfiles.insert("claude", choiceAccount);
    design->adoptBrowserChoices(remembered(std::nullopt));
    EXPECT_TRUE(design->browserProfiles.isEmpty());
    EXPECT_TRUE(design->browserChoices().profiles.isEmpty());
    EXPECT_FALSE(design->browserChoices().browserMode);
}

TEST_F(HarnessBrowserChoices, StateFilesAreListedByEngineTitleAndAccount)
{
    // Longer than a title may be: the transcript case expects these 80 characters cut to 60.
    const QString row80 = QString(80, 'x');
    // The cases fix an order of precedence. For the engine, a codex key beats a gemini key, a role
    // counts when there is no history, and a bare transcript means claude. For the title, a name
    // beats the automatic title, and "New session" is used when there is nothing to draw on. The
    // gemini case finds its account under profileState while the outer profiles object is empty.
    const struct {
        const char* name;
        QByteArray state;
        HarnessProvider provider;
        QString title;
        std::optional<QUuid> account;
    } cases[] = {
        {"codex wins over agy",
         R"({"id":"33333333-3333-4333-8333-333333333333","model":"opus","permission":"plan","codex":"c","gemini":"g",
             "profiles":{"codex":"33333333-3333-4333-8333-333333333333"}})",
         HarnessProvider::codex, "New session", choiceAccount},
        {"a transcript alone is Claude",
         QByteArray(R"({"id":"33333333-3333-4333-8333-333333333333","model":"opus","permission":"plan","transcript":[
             {"id":"u","kind":{"user":{}},"text":")") + row80.toUtf8()
             + R"(","foldsBeforeTool":false,"attachments":[],"name":"","summary":"","status":{"ok":{}},"result":"",
             "isError":false}]})",
         HarnessProvider::claude, QString(60, 'x'), std::nullopt},
        {"a name wins",
         R"({"id":"33333333-3333-4333-8333-333333333333","model":"opus","permission":"plan","name":"Named",
             "automaticTitle":"Auto","gemini":"g","profileState":{"profiles":{"gemini":"33333333-3333-4333-8333-333333333333"}},
             "profiles":{}})",
         HarnessProvider::gemini, "Named", choiceAccount},
        {"a role without history", R"({"id":"33333333-3333-4333-8333-333333333333","model":"opus","permission":"plan",
             "role":"codex/gpt-6-luna/high","automaticTitle":"Auto"})",
         HarnessProvider::codex, "Auto", std::nullopt},
    };
    for (const auto& c : cases) {
        const QString path = dir.path() + "/summary.json";
        writeChoiceFile(path, c.state);
        const auto summary = HarnessSession::browserSummary(path);
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(summary->provider, c.provider) << c.name;
        EXPECT_EQ(summary->title, c.title) << c.name;
        EXPECT_EQ(summary->profileID, c.account) << c.name;
    }
    // An id that does not parse gives no summary at all, the same result as a file that does not
    // exist.
    writeChoiceFile(dir.path() + "/bad.json", R"({"id":"not a uuid","model":"opus","permission":"plan"})");
    EXPECT_FALSE(HarnessSession::browserSummary(dir.path() + "/bad.json"));
    EXPECT_FALSE(HarnessSession::browserSummary(dir.path() + "/missing.json"));
}

TEST_F(HarnessBrowserChoices, ARemoteDesignAgentShowsItsHostAccount)
{
    HarnessSession& design = make();
    design.isDesignAgent = true;
    design.browserStateURL = dir.path() + "/d.json";
    Project server;
    server.hostID = "h1";
    auto link = std::make_shared<NullRemoteLink>(server);
    link->created = true;
    design.remoteLink = link;
    // The profile is a nested optional. Here the outer one is empty, meaning the host has not
    // reported yet; an outer value holding an empty inner one means the host reported its default
    // account.
    EXPECT_EQ(design.designAccountStatus(), "Account: syncing…") << "created, host profile not known yet";
    link->profile = std::optional<QString>();
    EXPECT_EQ(design.designAccountStatus(), "Account: Default");
    // No project names an account, so the host should run its default.
    link->profile = std::optional<QString>("home");
    // No binding is registered for "h1" yet, and the status then assumes that switching works. The
    // "Update host" text needs a binding whose capabilities have been read.
    EXPECT_EQ(design.designAccountStatus(), "Account: home · Switches before the next turn");
    // A host that lists no capabilities cannot switch.
    for (const bool canSwitch : {false, true}) {
        FakeHostDaemon daemon;
        daemon.capabilities(canSwitch ? std::optional(QStringList {"session-profile-switch"}) : std::nullopt);
        RemoteSessionBinding host;
        host.active = true;
        host.client = std::make_shared<HostdHttpClient>(daemon.address(), "token");
        // The registry holds a plain pointer to this loop's local binding. The next pass
        // overwrites the entry, and the last one is removed after the loop before the status is
        // read again.
        HostRegistry::shared().sessionBindings.insert("h1", &host);
        QFuture<RemoteSessionBinding::CapabilityState> read = host.readCapabilities(false);
        ASSERT_TRUE(waitUntil([&] { return read.isFinished(); }));
        EXPECT_EQ(design.designAccountStatus(), canSwitch ? "Account: home · Switches before the next turn"
                                                          : "Account: home · Update host to switch accounts");
    }
    HostRegistry::shared().sessionBindings.remove("h1");
    // The profile still says "home", yet the status goes back to the default, so the created flag
    // is looked at before the profile.
    link->created = false;
    EXPECT_EQ(design.designAccountStatus(), "Account: Default") << "the host makes it on the wanted account";
    design.remoteLink.reset();
}
