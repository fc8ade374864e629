/*
 * Takes one browser command from request to answer. `perform` gathers a `Request`, `decide` adds
 * what depends on the page and asks the gate, and the command then goes to `refuse`, `ask` or
 * `run`; `ask` itself ends in one of the other two. The request is copied from step to step,
 * because the steps wait for the page, the person or the command. A path ends by calling `answer`,
 * which finishes the promise behind the returned future, and by then the step is in the journal if
 * it has words for it.
 */
#include "app/Web/BrowserSingleCommand.h"

#include "app/Web/AgentBrowser.h"
#include "app/Web/BrowserActionGate.h"
#include "app/Web/BrowserAgentActivity.h"
#include "app/Web/BrowserAgentTabs.h"
#include "app/Web/BrowserCommandSwitch.h"
#include "app/Web/BrowserPageCalls.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Agent/BrowserPageSnapshot.h"
#include "core/Agent/ControlCallers.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QPointer>
#include <QPromise>

namespace mirovanti::BrowserBridge {

namespace {

const QString declinedAnswer
    = QStringLiteral("declined by the person — do not retry; ask them or continue with something else");

// A value of another type counts as absent: a `ref` given as the number 12 yields none, just as a
// missing one does.
std::optional<QString> argumentText(const Json& arguments, const char* key)
{
    const auto it = arguments.find(key);
    if (it == arguments.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// What the gate, the approval and the journal know of one request.
struct Request {
    QString command;
    Json arguments;
    // Weak, since the page can close while an approval is waiting.
    QPointer<WebController> controller;
    std::optional<BrowserTab> tab;
    // Owning, so the browser outlives the waits between the steps.
    std::shared_ptr<AgentBrowser> browser;
    QPointer<BrowserAgentActivity> activity;
    QString agentLabel;
    qint64 turn = 0;
    std::optional<QString> ref;
    std::optional<QString> url;
    // The page's address when `decide` ran; it is not updated while the person thinks.
    QString current;
    QString description;
    QString element;
    // The address the command is about: the `url` argument, the tab to be closed, or else the
    // current page.
    QString target;
    QString host;
    QString place;
    QString value;
    // Stays 0 when the argument is missing or no integer.
    qint64 index = 0;
    // An empty verb means that a run of this command is not journaled; a refusal still is.
    QString verb;
    QString detail;
    // Finishes the promise, so a request may call it only once.
    Done<Json> answer;

    std::optional<QUuid> tabID() const { return tab ? std::optional<QUuid>(tab->id) : std::nullopt; }
};

// Gives the verb and detail of the journal line, and an empty pair for a command it has no words
// for. A `fill` of the element Email with "x" becomes “Filled “Email”” with the detail "x". It
// reads `element`, `place`, `value` and `index`, which must be set before.
std::pair<QString, QString> journalWords(const Request& request)
{
    const QString& command = request.command;
    const QString quotedElement = QStringLiteral("“") + request.element + QStringLiteral("”");
    if (command == QLatin1String("navigate"))
        return {QStringLiteral("Opened"), request.place};
    if (command == QLatin1String("click"))
        return {QStringLiteral("Clicked"), {}};
    if (command == QLatin1String("fill") || command == QLatin1String("type"))
        return {QStringLiteral("Filled ") + quotedElement, request.value};
    if (command == QLatin1String("select"))
        return {QStringLiteral("Selected ") + quotedElement, request.value};
    if (command == QLatin1String("submit"))
        return {QStringLiteral("Submitted"), {}};
    if (command == QLatin1String("snapshot"))
        return {QStringLiteral("Snapshot"), {}};
    static const QHash<QString, QString> placeVerbs {
        {QStringLiteral("text"), QStringLiteral("Read")},        {QStringLiteral("html"), QStringLiteral("Read")},
        {QStringLiteral("screenshot"), QStringLiteral("Screenshot")}, {QStringLiteral("newtab"), QStringLiteral("New tab")},
        {QStringLiteral("back"), QStringLiteral("Back")},        {QStringLiteral("forward"), QStringLiteral("Forward")},
        {QStringLiteral("reload"), QStringLiteral("Reloaded")},  {QStringLiteral("eval"), QStringLiteral("Ran script")},
    };
    if (const auto it = placeVerbs.find(command); it != placeVerbs.end())
        return {*it, request.place};
    if (command == QLatin1String("closetab"))
        return {QStringLiteral("Closed tab"), QString::number(request.index)};
    return {};
}

// The part that refusals and runs share; the callers add outcome and mode, and `run` replaces the
// tab and address when the command has changed them.
BrowserAgentActivity::Step step(const Request& request)
{
    BrowserAgentActivity::Step step;
    step.turn = request.turn;
    step.verb = request.verb;
    step.detail = request.detail;
    step.tabID = request.tabID();
    step.host = request.host;
    step.url = request.target;
    return step;
}

// Journals the refusal, then answers. The short reason "declined" goes into the journal as it is,
// while the agent gets the longer sentence that tells it not to retry.
void refuse(const Request& request, const QString& reason)
{
    if (request.activity) {
        BrowserAgentActivity::Step refused = step(request);
        // A command without journal words appears under its own name with a capital, so "scroll"
        // is shown as "Scroll".
        if (refused.verb.isEmpty()) {
            refused.verb = request.command;
            if (!refused.verb.isEmpty())
                refused.verb[0] = refused.verb[0].toUpper();
        }
        refused.ok = false;
        refused.mode = request.activity->mode();
        refused.refusal = reason;
        request.activity->record(refused);
    }
    request.answer(Json {{"error", (reason == QLatin1String("declined") ? declinedAnswer : reason).toStdString()}});
}

// Marks the element of the approval the person is shown now, on its page.
void markPending(const Request& request)
{
    if (!request.activity)
        return;
    // Read at the time of the call, so once one approval has ended this marks the element of
    // whichever is pending now, perhaps on another tab.
    const std::optional<BrowserAgentActivity::Approval>& pending = request.activity->pending();
    if (!pending || !pending->ref || !pending->tabID)
        return;
    WebRegistry& registry = request.browser ? request.browser->webRegistry() : WebRegistry::shared();
    if (WebController* page = registry.existingController(*pending->tabID))
        evaluate(BrowserPageSnapshot::waitingCall(*pending->ref, pending->agentLabel), page, [](const QString&) {});
}

// Decides whether a reply counts as a failed step. An `error` member settles it; otherwise the
// first of `result`, `text` and `html` that is present is checked for a known opening. `{"result":
// "stale: …"}` has failed, while a first member that is no string counts as success.
bool failed(const Json& reply)
{
    if (reply.contains("error"))
        return true;
    QString text;
    for (const char* key : {"result", "text", "html"}) {
        if (const auto it = reply.find(key); it != reply.end()) {
            text = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
            break;
        }
    }
    for (const char* prefix : {"stale:", "unknown ref", "ref ", "error:", "Error:"})
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

void run(const Request& request)
{
    // Read before the command starts, so the journal shows the mode it ran under even if the
    // person switches while it runs.
    const BrowserAgentActivity::Mode mode
        = request.activity ? request.activity->mode() : BrowserAgentActivity::Mode::unrestricted;
    receivedBy(QCoreApplication::instance(),
        execute(request.command, request.arguments, request.controller, request.tab, request.browser.get(),
            request.activity, request.agentLabel))
        .then(QCoreApplication::instance(), [request, mode](const Json& reply) {
            if (request.activity && !request.verb.isEmpty()) {
                BrowserAgentActivity::Step ran = step(request);
                // `newtab` ends in another tab than it began in, so its step is filed under the
                // agent's tab as found after the command.
                std::optional<BrowserTab> stepTab = request.tab;
                if (request.command == QLatin1String("newtab"))
                    stepTab = request.browser ? agentTab(*request.browser, label(request.arguments)) : std::nullopt;
                ran.tabID = stepTab ? std::optional<QUuid>(stepTab->id) : std::nullopt;
                QString url = request.target;
                // In the same tab the live address is read, because a click may have led
                // elsewhere; for another tab its stored address is used. `closetab` keeps the
                // address found beforehand, as its tab may no longer exist.
                if (request.command != QLatin1String("closetab")) {
                    if (ran.tabID == request.tabID())
                        url = address(request.controller);
                    else if (stepTab)
                        url = stepTab->address;
                }
                ran.url = url;
                const QString host = QUrl(url).host();
                // An address such as about:blank has no host; the host from before the command is
                // then kept.
                ran.host = host.isEmpty() ? request.host : host;
                if (request.command == QLatin1String("snapshot"))
                    ran.detail = QString::number(reply.value("count", 0)) + QStringLiteral(" elements");
                ran.ok = !failed(reply);
                ran.mode = mode;
                request.activity->record(ran);
            }
            // The command may have loaded a new document and so wiped the mark of an approval
            // still on show.
            markPending(request);
            request.answer(reply);
        });
}

// Puts the command before the person and goes on only after a yes that still holds. The caller
// must be waiting both before the question and after it, and the gate is asked a second time
// before the run.
void ask(const Request& request)
{
    BrowserAgentActivity::Approval approval;
    approval.action = request.command;
    approval.summary = approvalSummary(request.command, request.element, request.value, request.place, request.host,
                                       request.index);
    approval.target = request.description;
    approval.host = request.host;
    approval.tabID = request.tabID();
    approval.ref = request.ref;
    approval.matchedRule = matchedRule(request.description, request.host);
    approval.agentLabel = request.agentLabel;
    // A caller that has gone takes its approval with it: nobody would see the
    // action run, and a caller that retries would have it run twice.
    const QString caller = ControlCallers::of(request.arguments);
    if (!ControlCallers::shared().isWaiting(caller))
        return refuse(request, QStringLiteral("declined"));
    // If another approval is already pending, this element is not marked yet; `markPending` does
    // so when the earlier one has ended.
    if (!request.activity->pending() && request.ref)
        evaluate(BrowserPageSnapshot::waitingCall(*request.ref, request.agentLabel), request.controller,
                 [](const QString&) {});
    // Connected before the approval is requested, so a caller that leaves straight after is still
    // noticed. Resolving with false sends the request down the same path as a no from the person.
    // The shared pointer lets the later callback cut the connection.
    auto withdrawal = std::make_shared<QMetaObject::Connection>(QObject::connect(
        &ControlCallers::shared(), &ControlCallers::gone, request.activity,
        [activity = request.activity, id = approval.id, caller](const QString& gone) {
            if (gone == caller)
                activity->resolve(id, false);
        }));
    request.activity->requestApproval(approval).then(QCoreApplication::instance(), [request, withdrawal, caller](bool approved) {
        QObject::disconnect(*withdrawal);
        // The old mark is cleared first and the next approval's set afterwards; the other way
        // round, two approvals on one page would lose the second mark.
        evaluate(BrowserPageSnapshot::clearWaitingCall(), request.controller, [request, approved, caller](const QString&) {
            markPending(request);
            // Checked here and not on the person's answer alone, since clearing the mark takes
            // another round trip to the page in which the caller can leave.
            if (!approved || !request.activity || !ControlCallers::shared().isWaiting(caller))
                return refuse(request, QStringLiteral("declined"));
            // The mode is read anew, so a change made during the wait can still refuse the
            // command. A result of "ask" is not put to the person again, who has just agreed.
            const GateDecision again = gateDecision(request.command, request.url, request.current,
                                                    request.activity->mode());
            if (again.kind == GateDecision::Kind::refuse)
                return refuse(request, again.reason);
            run(request);
        });
    });
}

// Fills the fields in the order they build on each other: the target gives host and place, and
// these with the element give the journal words. An empty description means the command named no
// element.
void decide(Request request, const QString& description)
{
    request.description = description;
    request.element = elementName(description);
    request.current = address(request.controller);
    if (request.command == QLatin1String("closetab")) {
        const std::vector<BrowserTab> tabs = request.browser ? request.browser->tabs() : std::vector<BrowserTab> {};
        // With three tabs, index 2 gives the third tab's address; 3 or −1 is out of range and
        // falls back to the current page.
        request.target = request.index >= 0 && request.index < qint64(tabs.size())
                             ? tabs[size_t(request.index)].address
                             : request.current;
    } else {
        request.target = request.url.value_or(request.current);
    }
    request.host = hostOf(request.target);
    request.place = place(request.target);
    std::tie(request.verb, request.detail) = journalWords(request);
    const GateDecision decision = gateDecision(request.command, request.url, request.current,
                                               request.activity->mode());
    switch (decision.kind) {
    case GateDecision::Kind::refuse: return refuse(request, decision.reason);
    case GateDecision::Kind::ask: return ask(request);
    case GateDecision::Kind::allow: return run(request);
    }
}

} // namespace

QFuture<Json> perform(const QString& command, const Json& arguments, WebController* controller,
                      const std::optional<BrowserTab>& tab, AgentBrowser* browser, BrowserAgentActivity* activity,
                      const QString& agentLabel)
{
    // Without an activity there is no mode or journal to go by, so the command is executed
    // directly.
    if (!activity || !controller)
        return execute(command, arguments, controller, tab, browser, activity, agentLabel);
    // Shared because `answer` must be copyable along with the request, and a `QPromise` can only
    // be moved.
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    QFuture<Json> future = promise->future();
    Request request;
    request.command = command;
    request.arguments = arguments.is_object() ? arguments : Json::object();
    request.controller = controller;
    request.tab = tab;
    request.browser = browser ? browser->retained() : nullptr;
    request.activity = activity;
    request.agentLabel = agentLabel;
    // Taken now, so the step is filed under the turn that issued the command even if another has
    // begun by the time it is recorded.
    request.turn = activity->currentTurn();
    request.ref = argumentText(request.arguments, "ref");
    request.url = argumentText(request.arguments, "url");
    request.value = argumentText(request.arguments, "value").value_or(QString());
    if (const auto it = request.arguments.find("index"); it != request.arguments.end() && it->is_number_integer())
        request.index = it->get<qint64>();
    request.answer = [promise](Json reply) {
        promise->addResult(std::move(reply));
        promise->finish();
    };
    // Without a `ref` the decision falls inside this call; with one, the page is first asked to
    // describe the element, and the gate waits for that.
    if (!request.ref)
        decide(std::move(request), QString());
    else
        describe(*request.ref, controller, [request](const QString& description) { decide(request, description); });
    return future;
}

} // namespace mirovanti::BrowserBridge
