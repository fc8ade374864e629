/*
 * Turns a command name and its JSON arguments into calls on one page and a single JSON reply.
 * `execute` packs the request into a `Context` whose `answer` fulfils the returned future, and
 * `run` picks the handler by name. Handlers copy the context into their callbacks, which keeps the
 * promise and the browser alive until the page replies. A path through a handler has to end in one
 * call of `answer`, because that call also finishes the promise.
 */
#include "app/Web/BrowserCommandSwitch.h"

#include "app/Models/AppSettings.h"
#include "app/Web/AgentBrowser.h"
#include "app/Web/BrowserAgentActivity.h"
#include "app/Web/BrowserAgentTabs.h"
#include "app/Web/BrowserBatch.h"
#include "app/Web/BrowserPointer.h"
#include "app/Web/BrowserScreenshot.h"
#include "app/Web/WebController.h"
#include "core/Agent/AgentPolicy.h"
#include "core/Agent/BrowserPageSnapshot.h"
#include "core/Agent/ControlCallers.h"

#include <QPointer>
#include <QPromise>
#include <QWebEngineView>

namespace mirovanti::BrowserBridge {

namespace {

constexpr int defaultSnapshotLimit = 250;
constexpr int rawLimit = 500;
// The pause between pointing at an element and acting on it, used only when the agent cursor is
// shown.
constexpr int cursorTravelMs = 420;
// Gives an action time to start a page load before the loading state is looked at.
constexpr int afterActionMs = 400;

const QString truncationMark = QStringLiteral("\n…[truncated]");

Json refusal(const QString& message)
{
    return Json {{"error", message.toStdString()}};
}

// A value of another type counts as missing, while an empty string is returned as such; `eval`
// relies on that difference.
std::optional<QString> stringArgument(const Json& arguments, const char* key)
{
    const auto it = arguments.find(key);
    if (it == arguments.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QString nonEmpty(const Json& arguments, const char* key)
{
    return stringArgument(arguments, key).value_or(QString());
}

// Only JSON integers count: 250 is taken, 250.0 and "250" are treated as missing.
std::optional<qint64> integer(const Json& arguments, const char* key)
{
    const auto it = arguments.find(key);
    if (it == arguments.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// True only for a JSON `true`; the string "true" and the number 1 give false.
bool boolean(const Json& arguments, const char* key)
{
    const auto it = arguments.find(key);
    return it != arguments.end() && it->is_boolean() && it->get<bool>();
}

// Trims before cutting, so spaces at the front do not use up the allowed length.
QString trimmedCut(const QString& value, int count)
{
    const QString trimmed = value.trimmed();
    return trimmed.size() > count ? trimmed.left(count) : trimmed;
}

bool isElementAction(const QString& command)
{
    static const QSet<QString> names {QStringLiteral("click"), QStringLiteral("fill"), QStringLiteral("select"),
                                      QStringLiteral("hover"), QStringLiteral("submit")};
    return names.contains(command);
}

struct Context {
    QString command;
    Json arguments;
    QPointer<WebController> controller;
    std::optional<BrowserTab> tab;
    std::shared_ptr<AgentBrowser> browser;
    // Kept apart from the pointer, which turns null when the activity is destroyed: a command that
    // began with an activity would otherwise come under the shared policy halfway through.
    bool hasActivity = false;
    QPointer<BrowserAgentActivity> activity;
    QString agentLabel;
    Done<Json> answer;

    std::optional<QUuid> tabID() const { return tab ? std::optional<QUuid>(tab->id) : std::nullopt; }
};

// Clears the tab's pointer mark first, since it names an element of the page being left, then
// moves and answers once loading ends or the polls run out. The controller is used unchecked, so
// this must be called directly from `run`, before control returns to the event loop.
void pageMoves(const Context& context, const QString& note, const std::function<void(WebController&)>& move)
{
    BrowserPointer::shared().clear(context.tabID());
    move(*context.controller);
    settled(context.controller, note, context.answer);
}

void navigate(const Context& context)
{
    const QString url = nonEmpty(context.arguments, "url");
    if (url.isEmpty())
        return context.answer(refusal(QStringLiteral("url required")));
    if (!context.hasActivity && AgentPolicy::shared().mode() == AgentPolicy::Mode::readOnly
        && url.toLower().startsWith(QLatin1String("javascript:")))
        return context.answer(refusal(QStringLiteral("blocked: read-only mode")));
    BrowserPointer::shared().clear(context.tabID());
    context.controller->load(url);
    // The tab gets the requested address at once, without waiting for the load to succeed.
    if (context.tab && context.browser)
        context.browser->setAddress(url, context.tab->id);
    settled(context.controller, QStringLiteral("navigating"), context.answer);
}

void snapshot(const Context& context)
{
    const qint64 limit = integer(context.arguments, "limit").value_or(defaultSnapshotLimit);
    // Clamped while still 64 bits wide, so narrowing to int cannot wrap: -5 becomes 0 and
    // 5,000,000,000 becomes 2,147,483,647.
    evaluate(BrowserPageSnapshot::snapshotCall(int(std::clamp<qint64>(limit, 0, INT_MAX))), context.controller,
             [answer = context.answer](const QString& reply) {
                 // Parsing without exceptions turns bad text into a value that is no object. The
                 // "error: …" text of a page that did not answer therefore ends up, shortened, in
                 // `raw`.
                 Json object = Json::parse(reply.toStdString(), nullptr, false);
                 if (object.is_object())
                     return answer(std::move(object));
                 answer(Json {{"error", "snapshot failed"}, {"raw", truncated(reply, rawLimit).toStdString()}});
             });
}

// Performs the action without asking the policy, so callers must have settled that first. With the
// cursor shown it points, waits and then fires; otherwise it fires at once.
void act(const Context& context, const QString& ref, const QString& value)
{
    const bool cursor = AppSettings::shared().showAgentCursor();
    auto fire = [context, ref, value] {
        const QString call = BrowserPageSnapshot::actCall(context.command, ref, value,
                                                          integer(context.arguments, "version"));
        evaluate(call, context.controller, [context](const QString& result) {
            // The address and title are read after this wait, so that they describe the page an
            // action such as a click or submit led to.
            waitForLoad(context.controller, afterActionMs, [context, result] {
                context.answer(Json {{"result", result.toStdString()},
                                     {"url", address(context.controller).toStdString()},
                                     {"title", title(context.controller).toStdString()}});
            });
        });
    };
    if (!cursor)
        return fire();
    // The reply is ignored: the action goes ahead even if pointing failed or ran into the
    // deadline.
    evaluate(BrowserPageSnapshot::pointCall(context.command, ref, value), context.controller,
             [context, fire](const QString&) {
                 QTimer::singleShot(cursorTravelMs, Qt::PreciseTimer, QCoreApplication::instance(), fire);
             });
}

// Describes the element first, because both the policy and the approval prompt work with its
// readable description instead of the bare reference. Then it acts, refuses or asks, as the policy
// decides.
void elementAction(const Context& context)
{
    const QString ref = nonEmpty(context.arguments, "ref");
    if (ref.isEmpty())
        return context.answer(refusal(QStringLiteral("ref required — take a snapshot and use its ref")));
    const QString value = nonEmpty(context.arguments, "value");
    describe(ref, context.controller, [context, ref, value](const QString& target) {
        // The page can disappear while the description is awaited. There is then no host to judge,
        // and `act` ends with the deadline's error text as its result.
        if (context.hasActivity || !context.controller)
            return act(context, ref, value);
        const QString host = context.controller->webView()->url().host();
        const AgentPolicy::Decision decision = AgentPolicy::shared().evaluate(context.command, target, host);
        switch (decision.kind) {
        case AgentPolicy::Decision::Kind::allow: return act(context, ref, value);
        case AgentPolicy::Decision::Kind::block:
            return context.answer(refusal(QStringLiteral("blocked: ") + decision.text));
        case AgentPolicy::Decision::Kind::ask: break;
        }
        const QString who = label(context.arguments);
        // The agent's name goes in front when there is one: "Research" and "Click Save" give
        // "Research: Click Save".
        const QString summary = who.isEmpty() ? decision.text : who + QStringLiteral(": ") + decision.text;
        AgentPolicy::shared()
            .requestApproval(summary, host + QStringLiteral(" — ") + target)
            .then(QCoreApplication::instance(), [context, ref, value](bool approved) {
                // Nobody would see the action of a caller that has gone.
                if (approved && ControlCallers::shared().isWaiting(ControlCallers::of(context.arguments)))
                    act(context, ref, value);
                else
                    context.answer(refusal(QStringLiteral("the user declined this action")));
            });
    });
}

// `key` is captured as a bare pointer that is read after this call has returned, so pass a string
// literal. An evaluation error arrives under the same key, as text.
void pageText(const Context& context, const QString& script, const char* key)
{
    evaluate(script, context.controller, [answer = context.answer, key](const QString& reply) {
        answer(Json {{key, truncated(reply).toStdString()}});
    });
}

void eval(const Context& context)
{
    const std::optional<QString> script = stringArgument(context.arguments, "script");
    // Only a missing script or one that is not a string is refused here; an empty string goes
    // through to the page.
    if (!script)
        return context.answer(refusal(QStringLiteral("script required")));
    if (!context.hasActivity && AgentPolicy::shared().mode() == AgentPolicy::Mode::readOnly)
        return context.answer(refusal(QStringLiteral("blocked: read-only mode allows reading, not scripting")));
    pageText(context, *script, "result");
}

void tabCommand(const Context& context)
{
    if (!context.browser)
        return context.answer(refusal(QStringLiteral("this panel is a single page — there are no tabs here")));
    // Done before `strip`, which may close the tab that tells the project. `tabs` is the one tab
    // command that leaves the marks alone.
    if (context.command != QLatin1String("tabs"))
        BrowserPointer::shared().clearProject(projectID(context.tab));
    context.answer(strip(context.command, context.arguments, *context.browser, label(context.arguments)));
}

void highlight(const Context& context)
{
    const QString ref = nonEmpty(context.arguments, "ref");
    if (ref.isEmpty())
        return context.answer(refusal(QStringLiteral("ref required — take a snapshot and use its ref")));
    // The first non-empty caption wins: the given label, the acting agent's label, the context's
    // label, then "Agent". Only the given one is cut to 40 characters here.
    QString caption = trimmedCut(nonEmpty(context.arguments, "label"), 40);
    for (const QString& fallback : {label(context.arguments), context.agentLabel, QStringLiteral("Agent")})
        if (caption.isEmpty())
            caption = fallback;
    const QString note = trimmedCut(nonEmpty(context.arguments, "text"), 120);
    evaluate(BrowserPageSnapshot::highlightCall(ref, caption, note), context.controller,
             [context, ref, caption, note](const QString& reply) {
                 // The mark is set only after the page confirms, so a failed highlight leaves the
                 // previous mark in place. Any other reply, the deadline's text included, is
                 // answered as not found.
                 if (reply != QLatin1String("highlighted"))
                     return context.answer(refusal(QStringLiteral("ref not found — take a snapshot and use its ref")));
                 describe(ref, context.controller, [context, ref, caption, note](const QString& target) {
                     BrowserPointer::shared().set(BrowserPointer::Mark {projectID(context.tab), context.tabID(), ref,
                                                                        caption, note, target,
                                                                        QDateTime::currentDateTimeUtc()});
                     context.answer(Json {{"ok", true},
                                          {"ref", ref.toStdString()},
                                          {"target", target.toStdString()},
                                          {"url", address(context.controller).toStdString()}});
                 });
             });
}

// Expects a live controller, which `execute` has checked. The names are compared exactly, case
// included.
void run(const Context& context)
{
    const QString& command = context.command;
    if (command == QLatin1String("batch"))
        return batch(context.arguments, context.controller, context.tab, context.browser.get(), context.activity,
                     context.agentLabel, context.answer);
    if (command == QLatin1String("url"))
        return context.answer(Json {{"url", address(context.controller).toStdString()},
                                    {"title", title(context.controller).toStdString()},
                                    {"loading", context.controller->isLoading()}});
    if (command == QLatin1String("navigate"))
        return navigate(context);
    if (command == QLatin1String("back"))
        return pageMoves(context, command, [](WebController& page) { page.goBack(); });
    if (command == QLatin1String("forward"))
        return pageMoves(context, command, [](WebController& page) { page.goForward(); });
    if (command == QLatin1String("reload"))
        return pageMoves(context, command, [](WebController& page) { page.reload(); });
    if (command == QLatin1String("snapshot"))
        return snapshot(context);
    if (isElementAction(command))
        return elementAction(context);
    if (command == QLatin1String("text"))
        return pageText(context, QStringLiteral("document.body ? document.body.innerText : ''"), "text");
    if (command == QLatin1String("html"))
        return pageText(context, QStringLiteral("document.documentElement.outerHTML"), "html");
    if (command == QLatin1String("eval"))
        return eval(context);
    if (command == QLatin1String("screenshot")) {
        // The cursor is hidden first to keep it out of the picture; the screenshot is taken
        // whatever the page replies.
        return evaluate(BrowserPageSnapshot::hideCursorCall(), context.controller, [context](const QString&) {
            screenshot(context.controller, boolean(context.arguments, "inline"), context.answer);
        });
    }
    if (tabCommands().contains(command))
        return tabCommand(context);
    if (command == QLatin1String("highlight"))
        return highlight(context);
    if (command == QLatin1String("unhighlight")) {
        // The stored mark is cleared even if the page did not answer, so it cannot outlast a page
        // that hangs.
        return evaluate(BrowserPageSnapshot::clearHighlightCall(), context.controller, [context](const QString&) {
            BrowserPointer::shared().clear(context.tabID());
            context.answer(Json {{"ok", true}});
        });
    }
    // Unknown names need an answer too, or the caller's future would never finish.
    context.answer(refusal(QStringLiteral("unknown command: ") + command));
}

} // namespace

// The mark comes on top of the limit: 12,001 characters become the first 12,000 plus the mark,
// while exactly 12,000 stay untouched.
QString truncated(const QString& text, int limit)
{
    return text.size() > limit ? text.left(limit) + truncationMark : text;
}

QFuture<Json> execute(const QString& command, const Json& arguments, WebController* controller,
                      const std::optional<BrowserTab>& tab, AgentBrowser* browser, BrowserAgentActivity* activity,
                      const QString& agentLabel)
{
    // Shared because `answer` is a copyable std::function, while a QPromise can only be moved.
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    QFuture<Json> future = promise->future();
    // Arguments that are no object become an empty one, so the lookups by key simply find nothing.
    Context context {command,
                     arguments.is_object() ? arguments : Json::object(),
                     controller,
                     tab,
                     browser ? browser->retained() : nullptr,
                     activity != nullptr,
                     activity,
                     agentLabel,
                     [promise](Json reply) {
                         promise->addResult(std::move(reply));
                         promise->finish();
                     }};
    if (!controller)
        context.answer(refusal(QStringLiteral("no tab")));
    else
        run(context);
    return future;
}

} // namespace mirovanti::BrowserBridge
