/*
 * Decides which page a browser command drives and hands it to BrowserBridge with that page's
 * controller. run() sends a command with a project to projectCommand(), which may offer its
 * address to the phone first and otherwise continues in inProjectBrowser(); the rest go to
 * appWideCommand(), which picks a pinned web app's page or the global browser. Refusals come back
 * as ready futures with an "error" field, so callers handle a single kind of answer. The two phone
 * hooks are process-wide and may be empty, and install() makes run() the bridge's route.
 */
#include "app/Harness/Commands/BrowserRouting.h"

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Harness/Commands/BrowserColumn.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/System/AppSection.h"
#include "app/System/WebAppStore.h"
#include "app/Web/BrowserAgentTabs.h"
#include "app/Web/BrowserCommandSwitch.h"
#include "app/Web/BrowserKeyboardKeeping.h"
#include "app/Web/BrowserSingleCommand.h"
#include "app/Web/BrowserSplit.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/ProjectBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Host/HostFutures.h"

#include <QCoreApplication>
#include <QWebEngineView>

namespace mirovanti::BrowserRouting {

namespace {

const QString agent = QStringLiteral("Agent");

PhoneClaim& phoneClaim()
{
    static PhoneClaim claim;
    return claim;
}

PhoneAppAddress& phoneAppAddress()
{
    static PhoneAppAddress isAppAddress;
    return isAppAddress;
}

void showBrowser(const QUuid& projectID)
{
    const ProjectStore* store = ProjectStore::current();
    const std::optional<Project> project = store ? store->project(projectID) : std::nullopt;
    // A project in browser view already shows its browser, so the column is opened just for the
    // other view modes. An unknown project also takes the column path.
    if (!project || project->viewMode != ProjectViewMode::browser)
        BrowserColumn::open(projectID);
}

// The project's mobile app belongs in the phone preview, never in a tab.
void leaveMobileApp(const BrowserTab& tab, const QUuid& projectID)
{
    // A live controller knows where the page is now; the address stored in the tab is used when
    // there is no controller yet.
    WebController* existing = WebRegistry::shared().existingController(tab.id);
    const QString address = existing ? existing->address() : tab.address;
    if (!phoneAppAddress() || !phoneAppAddress()(address, projectID))
        return;
    // The stored address and the loaded page are separate, so a tab with a live controller needs
    // both set to blank.
    if (ProjectStore* store = ProjectStore::current())
        store->setBrowserAddress(QStringLiteral("about:blank"), tab.id, projectID);
    if (existing)
        existing->webView()->load(QUrl(QStringLiteral("about:blank")));
}

QFuture<Json> refusal(const QString& message)
{
    return QtFuture::makeReadyFuture(Json {{"error", message.toStdString()}});
}

QString engineName(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("Claude");
    case HarnessProvider::codex: return QStringLiteral("Codex");
    case HarnessProvider::gemini: return QStringLiteral("Gemini");
    }
    return agent;
}

QFuture<Json> inProjectBrowser(const QString& command, const Json& body, const QUuid& projectID)
{
    // Made again here although projectCommand() has checked it, because the project may have
    // closed while the phone was being asked.
    std::optional<ProjectBrowser> browser = ProjectBrowser::make(projectID);
    if (!browser)
        return refusal(QStringLiteral("that project is no longer open"));
    showBrowser(projectID);
    const std::optional<BrowserTab> tab = BrowserBridge::agentTab(*browser, BrowserBridge::label(body));
    if (!tab)
        return refusal(QStringLiteral("no tab"));
    leaveMobileApp(*tab, projectID);
    WebController* controller = browser->webRegistry().controller(*tab);
    Q_EMIT BrowserBridge::projectUse().used({projectID, tab->id, command});
    // `browser` is a local and execute() takes a raw pointer, so the lambda captures this shared
    // pointer to keep the object alive until it runs.
    const std::shared_ptr<AgentBrowser> kept = browser->retained();
    return BrowserBridge::keepingKeyboardWhereItWas(
        [=] { return BrowserBridge::execute(command, body, controller, tab, kept.get(), nullptr, agent); });
}

QFuture<Json> projectCommand(const QString& command, const Json& body, const QUuid& projectID)
{
    // A closed project is refused before the phone is asked, so the phone cannot claim an address
    // for it.
    if (!ProjectBrowser::make(projectID))
        return refusal(QStringLiteral("that project is no longer open"));
    const std::optional<QString> address = BrowserBridge::requestedAddress(command, body);
    // A command that asks for no address has nothing to claim and goes straight to the browser, as
    // does everything while no claim is set.
    if (!address || !phoneClaim())
        return inProjectBrowser(command, body, projectID);
    // An answer from the phone ends the command; no answer or an exception falls back to the
    // browser. The continuation itself returns a future, and unwrap() flattens the nested pair
    // into the QFuture<Json> the caller expects.
    return phoneClaim()(*address, projectID)
        .then(QCoreApplication::instance(),
              [command, body, projectID](QFuture<std::optional<Json>> claimed) {
                  std::optional<Json> phone;
                  try {
                      phone = awaitHostResult(claimed);
                  } catch (const std::exception&) {
                      // no answer from the phone: the browser opens it
                  }
                  return phone ? QtFuture::makeReadyFuture(std::move(*phone)) : inProjectBrowser(command, body, projectID);
              })
        .unwrap();
}

QFuture<Json> appWideCommand(const QString& command, const Json& body, bool appWideStage)
{
    const AppSection section = AppSection::current(AppSettings::shared());
    // An app-wide stage bypasses the pinned web app even when one is on screen. An app ID the
    // store does not know falls through to the global browser below.
    if (!appWideStage && section.kind == AppSection::Kind::app) {
        if (const std::optional<WebApp> app = WebAppStore::shared().app(section.appID)) {
            if (BrowserBridge::tabCommands().contains(command))
                return refusal(app->name + QStringLiteral(" is a single page — there are no tabs here"));
            // A pinned app has no tab of its own, so one is built from its ID and address for the
            // registry to find a controller by.
            BrowserTab page;
            page.id = app->id;
            page.address = app->address;
            WebController* controller = WebRegistry::shared().controller(page);
            return BrowserBridge::execute(command, body, controller, std::nullopt, nullptr, nullptr, agent);
        }
    }
    const ProjectStore* store = ProjectStore::current();
    // Only the work section without a selected project gets the split opened here, and without a
    // workspace; elsewhere the command runs without opening anything.
    if (section.kind == AppSection::Kind::work && (!store || !store->selectedProjectID()))
        BrowserSplit::shared().open(std::nullopt);
    GlobalBrowser& browser = GlobalBrowser::shared();
    const std::optional<BrowserTab> tab = BrowserBridge::agentTab(browser, BrowserBridge::label(body));
    if (!tab)
        return refusal(QStringLiteral("no tab"));
    WebController* controller = browser.webRegistry().controller(*tab);
    // Activity stays null and the label stays "Agent" unless the browser agent's sessions are
    // already loaded and one is current. Then the command runs with that session's activity under
    // its engine's name.
    BrowserAgentActivity* activity = nullptr;
    QString label = agent;
    if (const BrowserAgentSessions* sessions = BrowserAgentSessions::sharedIfLoaded()) {
        if (HarnessSession* session = sessions->current()) {
            activity = session->browserActivity.get();
            label = engineName(session->provider());
        }
    }
    return BrowserBridge::keepingKeyboardWhereItWas(
        [=, &browser] { return BrowserBridge::perform(command, body, controller, tab, &browser, activity, label); });
}

} // namespace

// Setting an empty function removes the hook, after which requested addresses go directly to the
// browser.
void setPhoneClaim(PhoneClaim claim)
{
    phoneClaim() = std::move(claim);
}

void setPhoneAppAddress(PhoneAppAddress isAppAddress)
{
    phoneAppAddress() = std::move(isAppAddress);
}

QFuture<Json> run(const QString& command, const Json& body, const BrowserBridge::BrowserTarget& target)
{
    // A project in the target takes precedence, and appWideStage is then not looked at.
    if (target.project)
        return projectCommand(command, body, *target.project);
    return appWideCommand(command, body, target.appWideStage);
}

void install()
{
    BrowserBridge::setBrowserRoute(&run);
}

} // namespace mirovanti::BrowserRouting
