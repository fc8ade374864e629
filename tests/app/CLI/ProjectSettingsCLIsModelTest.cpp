// The model behind a project's command-line tools pane: its custom-tool form,
// status texts and actions.

#include "app/CLI/ProjectSettingsCLIsModel.h"
#include "core/CLI/CLICatalog.h"
#include "tests/app/CLI/ProjectCLIsFixture.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives the pane's model without any widgets: a test builds a pane over a stored project, calls
// setters and actions as the view would, then reads back the pane's texts, the stored records and
// the keychain. The pane writes through the shared service, so a test can also change the service
// after the pane exists and expect the pane to follow. Work such as installs and keychain writes
// ends later, so those results are waited for. The counter raised by the remote status provider
// shows whether an action caused a new probe.
class CLIsPaneModel : public ProjectCLIsFixture {
protected:
    void SetUp() override
    {
        ProjectCLIsFixture::SetUp();
        // A remote project's refresh asks the remote side: each one is counted.
        service.remoteStatusProvider = [this](const QUuid&) {
            // Counted when the provider is called, not when its future is read, so a test can
            // compare the number straight after an action.
            ++refreshes;
            return QtFuture::makeReadyFuture(ProjectCLIs::Statuses {});
        };
    }

    // Without a fixture map the statuses come from the service. An empty map is not the same as
    // none: it still marks the pane as running on fixtures, which FixturesStartNoRefresh relies
    // on. The pane gets a plain pointer to the service, so it must not outlive the test.
    std::unique_ptr<ProjectSettingsCLIsModel> model(const QUuid& project,
                                                    std::optional<ProjectSettingsCLIsModel::Statuses> fixture = {})
    {
        return std::make_unique<ProjectSettingsCLIsModel>(*store.project(project), &service, std::move(fixture));
    }

    // Returns a copy, so a list taken before an action can be compared with the one after it. The
    // project must exist in the store, since the lookup is dereferenced unchecked.
    std::vector<ProjectCLIRecord> records(const QUuid& project) const { return store.project(project)->clis; }
    std::optional<ProjectCLIRecord> recordOf(const QUuid& project, const QString& id) const
    {
        for (const ProjectCLIRecord& found : records(project))
            if (found.id == id)
                return found;
        return std::nullopt;
    }

    // GoogleTest builds a new fixture object for each test, so the count starts from zero every
    // time.
    int refreshes = 0;
};

// Holds the four fields just as a user would type them, untrimmed, so one row of a table can be
// both the input and the failure message.
struct CustomForm {
    const char* name;
    const char* command;
    const char* signInCommand;
    const char* configEnvVar;
};

// Sets all four fields, so nothing from an earlier row is left when the same pane is filled again.
void fill(ProjectSettingsCLIsModel& model, const CustomForm& form)
{
    model.setName(QString::fromUtf8(form.name));
    model.setCommand(QString::fromUtf8(form.command));
    model.setSignInCommand(QString::fromUtf8(form.signInCommand));
    model.setConfigEnvVar(QString::fromUtf8(form.configEnvVar));
}

} // namespace

TEST_F(CLIsPaneModel, CustomToolForm)
{
    // The first two rows are valid; each later row spoils a single field, so a failure points at
    // one rule. The variable may start with an underscore and hold digits (_A1) but not start with
    // a digit (1X), and names such as PATH are refused. The two commands may not be blank, start
    // with a dash or start with an assignment such as A=1.
    const std::pair<CustomForm, bool> cases[] = {
        {{"My CLI", "mycli", "mycli login", "_A1"}, true},
        {{"My CLI", "mycli", R"("my cli" login)", "MYCLI_HOME"}, true},
        {{"My CLI", "mycli", "mycli login", " X"}, false},
        {{"My CLI", "mycli", "mycli login", "X "}, false},
        {{"My CLI", "mycli", "mycli login", "1X"}, false},
        {{"My CLI", "mycli", "mycli login", "A-B"}, false},
        {{"My CLI", "mycli", "mycli login", "PATH"}, false},
        {{"My CLI", "mycli", "mycli login", "HOME"}, false},
        {{"My CLI", "mycli", "mycli login", "XDG_CONFIG_HOME"}, false},
        {{" \n", "mycli", "mycli login", "X"}, false},
        {{"My CLI", "  ", "mycli login", "X"}, false},
        {{"My CLI", "mycli", "\t\n", "X"}, false},
        {{"My CLI", "mycli", "mycli login", ""}, false},
        {{"My CLI", "-x", "mycli login", "X"}, false},
        {{"My CLI", " -x", "mycli login", "X"}, false},
        {{"My CLI", "A=1", "mycli login", "X"}, false},
        {{"My CLI", "mycli", "A=1 tool login", "X"}, false},
        {{"My CLI", "mycli", "--login", "X"}, false},
    };
    // One pane serves all rows, so validity must follow the current fields and not stick from the
    // row before.
    const auto pane = model(local);
    for (const auto& [form, valid] : cases) {
        fill(*pane, form);
        EXPECT_EQ(pane->validCustom(), valid)
            << form.name << "|" << form.command << "|" << form.signInCommand << "|" << form.configEnvVar;
    }

    // Adding checks the form again by itself, so calling it with an invalid form stores no record.
    const auto refused = model(local);
    fill(*refused, {"My CLI", "-x", "mycli login", "X"});
    refused->addCustom();
    EXPECT_TRUE(records(local).empty());
}

TEST_F(CLIsPaneModel, AddCustomTrimsNameAndCommand)
{
    // Built directly because the helper above does not pass the fourth constructor argument.
    ProjectSettingsCLIsModel pane(*store.project(local), &service, std::nullopt, true);
    pane.setCustom(true);
    pane.setQuery("my");
    // The sign-in command has the same kind of stray spaces as the name and the command, but is
    // expected to be stored exactly as typed, double space included.
    fill(pane, {" \tMy CLI  ", "  mycli ", " mycli  login ", "MY_HOME"});
    pane.addCustom();
    ASSERT_EQ(records(local).size(), 1u);
    const ProjectCLIRecord added = records(local).front();
    // A UUID in text form has 32 hex digits and 4 dashes, which makes the 36 characters; the
    // anchors rule out braces and capital letters.
    EXPECT_TRUE(QRegularExpression("^custom-[0-9a-f-]{36}$").match(added.id).hasMatch()) << added.id.toStdString();
    EXPECT_EQ(added.custom, (CustomCLI {"My CLI", "mycli", " mycli  login ", "MY_HOME"}));
    EXPECT_FALSE(pane.adding() || pane.custom());
    EXPECT_EQ(pane.query(), "");
    EXPECT_EQ(pane.name(), " \tMy CLI  ") << "the form keeps its fields";

    // An add the service refuses leaves the add view as it was.
    pane.setCustom(true);
    pane.setQuery("dock");
    // The service refuses docker, so both the custom form and the query "dock" must survive. The
    // accepted vercel below resets the two, which shows that the reset depends on success.
    pane.add("docker", std::nullopt);
    EXPECT_TRUE(pane.custom());
    EXPECT_EQ(pane.query(), "dock");
    pane.add("vercel", std::nullopt);
    EXPECT_FALSE(pane.custom());
    EXPECT_EQ(pane.query(), "");
}

TEST_F(CLIsPaneModel, StatusTexts)
{
    using Status = ProjectCLIStatus;
    const ProjectCLIRecord vercel {"vercel"};
    const ProjectCLIRecord custom {"custom-1", CustomCLI {"Mine", "mine", "mine login", "MINE_HOME"}};
    // Rows that give no warning default to an empty one, so they also check that no warning is
    // shown for them.
    struct Case {
        ProjectCLIRecord record;
        Status status;
        bool remote;
        const char* text;
        QString warning = {};
    };
    // An account that is literally "Signed in" is not turned into "Signed in as Signed in", while
    // the account "a" is. The second value, when present, follows after a dot. An unknown status
    // carrying a message changes a catalog tool from "Checking…" to "Sign-in unknown"; a custom
    // tool keeps its text and shows the message just as a warning.
    const Case cases[] = {
        {vercel, {Status::SignedIn {"Signed in", std::nullopt}}, false, "Signed in"},
        {vercel, {Status::SignedIn {"Signed in", "key saved"}}, false, "Signed in · key saved"},
        {vercel, {Status::SignedIn {"a", "key saved"}}, false, "Signed in as a · key saved"},
        {vercel, {Status::SignedIn {"a", std::nullopt}}, false, "Signed in as a"},
        {vercel, {Status::Unsupported {"Not on this system."}}, false, "Not on this system."},
        {vercel, {Status::NotInstalled {}}, false, "Not installed on this computer"},
        {vercel, {Status::NotInstalled {}}, true, "Not installed on this server"},
        {vercel, {Status::SignedOut {}}, false, "Not signed in for this project"},
        {custom, {Status::Unknown {}}, false, "Account status is unavailable for custom CLIs"},
        {vercel, {Status::Unknown {}}, false, "Checking…"},
        {vercel, {Status::Unknown {"WARNING: old"}}, false, "Sign-in unknown", "WARNING: old"},
        {custom, {Status::Unknown {"WARNING: old"}}, false, "Account status is unavailable for custom CLIs",
         "WARNING: old"},
    };
    for (const Case& test : cases) {
        // The one status is keyed by the record's own id, and the project is chosen per row
        // because the wording differs between this computer and this server.
        const auto pane = model(test.remote ? remote : local, ProjectSettingsCLIsModel::Statuses {{test.record.id, test.status}});
        EXPECT_EQ(pane->statusText(test.record), test.text);
        EXPECT_EQ(pane->statusWarning(test.record), test.warning) << test.text;
    }

    // What the pane is in the middle of comes first.
    service.add("gh", std::nullopt, local);
    const auto pane = model(local);
    pane->setInstallConfirmation("gh");
    // The install ends only after some waiting, so the checks that follow, which do not wait,
    // still see it in progress.
    pane->installConfirmed();
    EXPECT_EQ(pane->statusText({"gh"}), "Installing…");
    // A sign-in for one tool must not hide the install of another: vercel waits for the browser
    // while gh goes on installing.
    pane->startSignIn(vercel);
    EXPECT_EQ(pane->statusText(vercel), "Waiting for the browser…");
    EXPECT_EQ(pane->statusText({"gh"}), "Installing…");

    record(remote, "gh");
    const auto server = model(remote, ProjectSettingsCLIsModel::Statuses {{"gh", {Status::SignedOut {}}}});
    server->setInstallConfirmation("gh");
    server->installConfirmed();
    // The flag is raised after the install has begun because an outdated host would refuse to
    // start one. Both conditions then hold at once and the update text has to win.
    service.setHostNeedsUpdate(remote, true);
    EXPECT_EQ(server->statusText({"gh"}), "Needs hostd update") << "even while installing";
    // This tool has no status in the fixtures; without the flag it would read as a custom tool
    // whose account status is unavailable.
    EXPECT_EQ(server->statusText(custom), "Needs hostd update");
}

TEST_F(CLIsPaneModel, StatusesComeFromTheFixturesFirst)
{
    // gh is known to both sources with different answers, vercel to the service alone and flyctl
    // to neither, so the checks cover the fixture, the service and the default status in turn.
    service.setStatus(local, {{"gh", {ProjectCLIStatus::SignedOut {}}}, {"vercel", {ProjectCLIStatus::NotInstalled {}}}});
    const auto pane = model(local, ProjectSettingsCLIsModel::Statuses {{"gh", {ProjectCLIStatus::NotInstalled {}}}});
    EXPECT_EQ(pane->status("gh"), ProjectCLIStatus {ProjectCLIStatus::NotInstalled {}});
    EXPECT_EQ(pane->status("vercel"), ProjectCLIStatus {ProjectCLIStatus::NotInstalled {}});
    EXPECT_EQ(pane->status("flyctl"), ProjectCLIStatus {});
    // A second pane without fixtures sees the service's answer for gh, so the first pane's
    // fixtures were not written into the service.
    EXPECT_EQ(model(local)->status("gh"), ProjectCLIStatus {ProjectCLIStatus::SignedOut {}});
}

TEST_F(CLIsPaneModel, CanAdd)
{
    record(local, "gh");
    record(remote, "gh");
    const auto pane = model(local);
    EXPECT_TRUE(pane->canAdd(*CLICatalog::entry("vercel")));
    EXPECT_FALSE(pane->canAdd(*CLICatalog::entry("gh"))) << "already there";
    EXPECT_FALSE(pane->canAdd(*CLICatalog::entry("docker"))) << "cannot be kept apart per project";
    const auto server = model(remote);
    EXPECT_TRUE(server->canAdd(*CLICatalog::entry("vercel")));
    // The flag is changed under a pane that already exists, so the answer must be worked out on
    // each call and not kept from construction.
    service.setHostNeedsUpdate(remote, true);
    EXPECT_FALSE(server->canAdd(*CLICatalog::entry("vercel")));
}

TEST_F(CLIsPaneModel, PastedTokens)
{
    service.add("gh", std::nullopt, local);
    const auto pane = model(local);
    // For a tool that takes a pasted token, starting a sign-in opens the token sheet by setting
    // its id and creates no flow.
    pane->startSignIn({"gh"});
    EXPECT_EQ(pane->tokenCLI(), "gh");
    EXPECT_FALSE(pane->signIn()) << "a pasted token needs no terminal";

    // A line break inside the token is refused at once, with no wait, and the typed text stays for
    // correction.
    pane->setToken("a\nb");
    pane->saveToken();
    EXPECT_EQ(pane->error(), "Couldn't save the token. Check the value and try again.");
    EXPECT_EQ(pane->token(), "a\nb");
    EXPECT_EQ(pane->tokenCLI(), "gh") << "the sheet stays open";

    keychain->failWrites = true;
    pane->setToken("T");
    pane->saveToken();
    EXPECT_EQ(pane->tokenCLI(), "gh") << "the sheet waits for the keychain";
    // The message from the refused token must be gone by now. Were it still set, this wait would
    // end immediately and the next check would read the old text.
    ASSERT_TRUE(waitUntil([&] { return pane->error().has_value(); }));
    EXPECT_EQ(pane->error(), "The keychain refused.");
    EXPECT_EQ(pane->token(), "T");
    EXPECT_EQ(pane->tokenCLI(), "gh");

    keychain->failWrites = false;
    // The failed write left "T" in the field, so the retry needs no retyping.
    pane->saveToken();
    ASSERT_TRUE(waitUntil([&] { return !pane->tokenCLI(); }));
    EXPECT_EQ(keychain->value(ProjectCLIs::tokenKey(local, "gh")), "T");
    EXPECT_EQ(pane->token(), "");
    EXPECT_FALSE(pane->tokenCLI()) << "the sheet closes";
    EXPECT_FALSE(pane->error());

    // Closing the sheet and starting a sign-in both forget a typed token.
    pane->setTokenCLI("gh");
    pane->setToken("U");
    pane->setTokenCLI(std::nullopt);
    EXPECT_EQ(pane->token(), "");
    pane->setTokenCLI("gh");
    pane->setToken("U");
    // vercel signs in through a flow and does not use the sheet, yet the token typed for gh must
    // be dropped all the same.
    pane->startSignIn({"vercel"});
    EXPECT_EQ(pane->token(), "");
}

TEST_F(CLIsPaneModel, SignInsMakeAFlowForEveryToolWithoutAPastedToken)
{
    const ProjectCLIRecord custom {"custom-1", CustomCLI {"Mine", "mine", "mine login", "MINE_HOME"}};
    // The shown name comes from the catalog for vercel and from the record for a custom tool; an
    // id found in neither place is shown as it is.
    const std::pair<ProjectCLIRecord, const char*> cases[] = {
        {{"vercel"}, "Vercel"},
        {custom, "Mine"},
        {{"nosuch"}, "nosuch"},
    };
    const auto pane = model(local);
    for (const auto& [tool, name] : cases) {
        pane->startSignIn(tool);
        // Asserted, not expected, because the lines below dereference the flow. The loop does not
        // end the earlier flow, so a new sign-in has to replace it.
        ASSERT_TRUE(pane->signIn());
        EXPECT_FALSE(pane->tokenCLI());
        EXPECT_EQ(pane->signIn()->name(), name);
        EXPECT_EQ(pane->signIn()->cliID(), tool.id);
        EXPECT_EQ(pane->signIn()->projectName(), store.project(local)->name);
        EXPECT_FALSE(pane->signIn()->started()) << "its sheet starts it";
    }
    // The spy must be attached while the pane still hands out the flow. Its wait counts only
    // signals that arrive during the wait, so the flow has to be destroyed after endSignIn()
    // returns, not inside it.
    QSignalSpy gone(pane->signIn(), &QObject::destroyed);
    pane->endSignIn();
    EXPECT_FALSE(pane->signIn());
    EXPECT_TRUE(gone.wait(30000));
}

TEST_F(CLIsPaneModel, FailedInstall)
{
    record(local, "gh");
    const auto pane = model(local);
    pane->setInstallConfirmation("gh");
    pane->installConfirmed();
    // Confirming moves the id from the pending question to the running install at once, before the
    // outcome is known.
    EXPECT_FALSE(pane->installConfirmation());
    EXPECT_EQ(pane->installing(), "gh");
    ASSERT_TRUE(waitUntil([&] { return !pane->installing(); }));
    EXPECT_EQ(pane->error(), "Installation is unavailable.");

    // With no sheet open the call must return before it touches the error, or the install's
    // message would be lost.
    pane->saveToken();
    EXPECT_EQ(pane->error(), "Installation is unavailable.") << "no token sheet: nothing happens";
}

TEST_F(CLIsPaneModel, AgentsSwitchRemovalAndSignOut)
{
    service.add("heroku", std::nullopt, local);
    // Gives the later sign-out something to delete; without a stored token its keychain wait would
    // pass at once.
    ASSERT_TRUE(stored(service.storePastedToken("H", "heroku", local)));
    const auto pane = model(local);
    pane->setAgents(false, "heroku");
    EXPECT_FALSE(recordOf(local, "heroku")->agents);

    // Created after the agents switch, so a signal from that call cannot satisfy the wait below.
    QSignalSpy changed(pane.get(), &ProjectSettingsCLIsModel::changed);
    pane->signOut("heroku");
    EXPECT_TRUE(waitUntil([&] { return !keychain->contains(ProjectCLIs::tokenKey(local, "heroku")); }));
    EXPECT_TRUE(waitUntil([&] { return changed.count() > 0; }));

    pane->confirmRemoval();
    EXPECT_TRUE(recordOf(local, "heroku")) << "nothing waits for a confirmation";
    pane->setRemoval("heroku");
    pane->confirmRemoval();
    // The pending id is cleared straight away, while the record may take longer to go and is
    // therefore waited for.
    EXPECT_FALSE(pane->removal());
    EXPECT_TRUE(waitUntil([&] { return !recordOf(local, "heroku"); }));
}

TEST_F(CLIsPaneModel, FixturesStartNoRefresh)
{
    record(remote, "gh");
    record(remote, "flyctl");
    // The map is empty but present, which is enough to keep the pane from probing.
    const auto pane = model(remote, ProjectSettingsCLIsModel::Statuses {});
    pane->add("vercel", std::nullopt);
    pane->setAgents(false, "gh");
    pane->setRemoval("flyctl");
    pane->confirmRemoval();
    pane->signOut("gh");
    pane->startSignIn({"vercel"});
    // Opens the token sheet for gh, without which saveToken() below would do nothing.
    pane->startSignIn({"gh"});
    pane->setToken("T");
    pane->saveToken();
    pane->setInstallConfirmation("gh");
    pane->installConfirmed();
    // The end of an install could also ask for a refresh, so the count is read only after it.
    ASSERT_TRUE(waitUntil([&] { return !pane->installing(); }));
    EXPECT_EQ(refreshes, 0);

    // This pane is a temporary that dies with the statement, so the probe has to be requested
    // before the statement ends.
    model(remote)->add("wrangler", std::nullopt);
    EXPECT_EQ(refreshes, 1) << "without fixtures, an action probes again";
}

TEST_F(CLIsPaneModel, AnOldHostDaemonStopsEveryAction)
{
    record(remote, "gh");
    service.setHostNeedsUpdate(remote, true);
    const auto pane = model(remote);
    // The setters still work on an outdated host. They prepare a pending removal, an install
    // question, an open sheet and a valid form, so the actions below are stopped by the host flag
    // and not by missing input.
    pane->setRemoval("gh");
    pane->setInstallConfirmation("gh");
    pane->setTokenCLI("gh");
    pane->setToken("T");
    fill(*pane, {"My CLI", "mycli", "mycli login", "MY_HOME"});
    // Attached after the setters, so the zero count at the end covers the actions alone.
    QSignalSpy changed(pane.get(), &ProjectSettingsCLIsModel::changed);
    const std::vector<ProjectCLIRecord> before = records(remote);

    pane->add("vercel", std::nullopt);
    pane->addCustom();
    pane->setAgents(false, "gh");
    pane->confirmRemoval();
    pane->signOut("gh");
    pane->installConfirmed();
    pane->startSignIn({"vercel"});
    pane->saveToken();

    EXPECT_EQ(records(remote), before);
    // What was pending stays pending, so the user loses neither the question nor the typed token.
    EXPECT_EQ(pane->removal(), "gh");
    EXPECT_EQ(pane->installConfirmation(), "gh");
    EXPECT_FALSE(pane->installing());
    EXPECT_EQ(pane->tokenCLI(), "gh");
    EXPECT_EQ(pane->token(), "T");
    EXPECT_FALSE(pane->signIn());
    EXPECT_FALSE(pane->error());
    EXPECT_TRUE(keychain->isEmpty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(refreshes, 0);
}
