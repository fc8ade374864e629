/*
 * Turns one agent request into one desktop command and one JSON answer. perform cuts the command
 * out of the path, posts an activity note and hands over to runCommand, which reads the arguments
 * and either answers from the desktop directly or passes through gated, where guardAction asks the
 * policy and may wait for the person. Steps that follow a future are chained with andThen on the
 * main thread, and a thrown or stored exception travels down that chain to perform, which makes it
 * the error answer.
 */
#include "app/Agent/MacBridge.h"

#include "app/Agent/BrowserBridge.h"
#include "app/MacControl/MacError.h"
#include "core/Agent/AgentPolicy.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTextBoundaryFinder>
#include <cmath>
#include <memory>

namespace mirovanti::MacBridge {

namespace {

PanelHooks& panelHooks()
{
    static PanelHooks hooks;
    return hooks;
}

QObject* mainThread()
{
    // Continuations given this object run in its thread. It is null until the application object
    // exists, so requests must not be served before then.
    return QCoreApplication::instance();
}

QFuture<QString> answerText(const QString& text)
{
    return QtFuture::makeReadyFuture(text);
}

// Wraps an exception as an already finished future, so a refusal known at once reaches the caller
// the same way as a later one.
template <typename T> QFuture<T> failedFuture(const std::exception_ptr& error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

// Runs `next` on the main thread with the value of `first`; a failure of
// either is the failure of the whole.
template <typename T, typename Next> QFuture<QString> andThen(QFuture<T> first, Next next)
{
    // Shared because several callbacks hold it, and whichever ends the chain must finish this same
    // promise.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    const auto fail = [promise](const std::exception_ptr& error) {
        promise->setException(error);
        promise->finish();
    };
    receivedBy(mainThread(), first)
        .then(mainThread(),
            [promise, fail, next](const T& value) {
                QFuture<QString> rest;
                // next may throw before it returns a future, as gated's does on a refusal. The
                // exception then ends the chain here, since rest holds nothing to wait for.
                try {
                    rest = next(value);
                } catch (...) {
                    fail(std::current_exception());
                    return;
                }
                receivedBy(mainThread(), rest).then(mainThread(),
                        [promise](const QString& text) {
                            promise->addResult(text);
                            promise->finish();
                        })
                    .onFailed(mainThread(), [fail] { fail(std::current_exception()); });
            })
        .onFailed(mainThread(), [fail] { fail(std::current_exception()); });
    return promise->future();
}

std::optional<QString> optionalText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// An empty string counts as missing. The exception needs no handling by the callers here: both
// perform and andThen catch it.
QString requiredText(const Json& body, const char* key)
{
    std::optional<QString> value = optionalText(body, key);
    if (!value || value->isEmpty())
        throw MacError(QStringLiteral("Missing “") + QLatin1String(key) + QStringLiteral("”."));
    return *value;
}

int wholeNumber(const Json& body, const char* key, int fallback)
{
    const auto it = body.find(key);
    // 3000000000 is beyond int and 2.0 is not a JSON integer, so both give the fallback instead of
    // a converted number.
    if (it == body.end() || !it->is_number_integer())
        return fallback;
    const qint64 value = it->get<qint64>();
    return value < INT_MIN || value > INT_MAX ? fallback : int(value);
}

// A coordinate written as a whole number, toward zero; one that is missing,
// not finite or too large for a whole number is no coordinate.
std::optional<std::pair<double, qint64>> coordinate(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    // The limit lies just under the largest qint64, about 9.22e18, so the cast below can't
    // overflow.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return std::nullopt;
    return std::pair { value, qint64(value) };
}

// Characters as a person counts them: an emoji is one.
QList<qsizetype> characterEnds(const QString& text)
{
    // Each entry is the offset just past one character, so the list's size is the character count.
    // Offset 0 isn't listed, and empty text gives an empty list.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    QList<qsizetype> ends;
    for (qsizetype end; (end = graphemes.toNextBoundary()) != -1;)
        ends << end;
    return ends;
}

QString titleCase(const QString& words)
{
    QString out = words;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (i == 0 || out.at(i - 1) == QLatin1Char(' '))
            out[i] = out.at(i).toUpper();
    return out;
}

QString approvalSummary(const QString& action, QString target)
{
    // The pair goes first so that a Windows line end becomes one space, not two.
    target.replace(QLatin1String("\r\n"), QLatin1String(" "));
    target.replace(QLatin1Char('\n'), QLatin1Char(' '));
    target.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Cuts between whole characters, so no surrogate pair is split: 51 characters become the first
    // 50, which end at index 49 of the list, plus the ellipsis, while 50 stay as they are.
    if (const QList<qsizetype> ends = characterEnds(target); ends.size() > 50)
        target = target.left(ends.at(49)) + QStringLiteral("…");
    return titleCase(action) + QLatin1Char(' ') + target;
}

// Every desktop action is judged as an interactive action on its own words.
QFuture<bool> guardAction(AgentPolicy& policy, const QString& action, const QString& target)
{
    // Opening Notes, for example, is judged as a click on the words "open Notes", whatever the
    // desktop command really is.
    const AgentPolicy::Decision decision
        = policy.evaluate(QStringLiteral("click"), action + QLatin1Char(' ') + target, QString());
    switch (decision.kind) {
    case AgentPolicy::Decision::Kind::allow:
        return QtFuture::makeReadyFuture(true);
    case AgentPolicy::Decision::Kind::block:
        // A block is a failure rather than a false, so the agent reads the policy's reason and not
        // the message for a declined request.
        return failedFuture<bool>(
            std::make_exception_ptr(MacError(QStringLiteral("Blocked: ") + decision.text + QLatin1Char('.'))));
    case AgentPolicy::Decision::Kind::ask:
        break;
    }
    // Only a decision to ask brings the panel out. Either hook may be unset, and calling an empty
    // std::function would throw.
    const PanelHooks& hooks = panelHooks();
    if (hooks.open)
        hooks.open();
    if (hooks.engage)
        hooks.engage();
    return policy.requestApproval(approvalSummary(action, target), decision.text);
}

// Runs `work` once the gate lets it.
template <typename Work>
QFuture<QString> gated(AgentPolicy& policy, const QString& action, const QString& target, Work work)
{
    // work is called only on a true answer, so nothing it does can happen while approval is
    // pending. Throwing on false makes the refusal the command's error.
    return andThen(guardAction(policy, action, target), [work](bool approved) {
        if (!approved)
            throw MacError(QStringLiteral("The user declined that."));
        return work();
    });
}

// The readable name of a referenced element: its title, else the reference.
QFuture<QString> describe(Desktop& desktop, const QString& reference)
{
    return andThen(desktop.inspect(reference), [reference](const QString& inspection) {
        for (const QString& line : inspection.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.startsWith(QLatin1String("AXTitle: ")))
                return answerText(line.mid(9));
        return answerText(reference);
    });
}

QString appList(const QList<MacControl::AppInfo>& apps)
{
    if (apps.isEmpty())
        return QStringLiteral("Nothing is running.");
    QStringList lines;
    for (const MacControl::AppInfo& app : apps)
        lines << (app.isFrontmost ? QStringLiteral("▸ ") : QStringLiteral("  ")) + app.name
                + (app.isHidden ? QStringLiteral(" [hidden]") : QString());
    return lines.join(QLatin1Char('\n'));
}

QString permissionReport(const MacControl::Permissions& granted)
{
    const auto state = [](bool yes) { return yes ? QStringLiteral("granted") : QStringLiteral("not granted"); };
    return QStringLiteral("Accessibility: ") + state(granted.accessibility) + QStringLiteral("\nScreen Recording: ")
        + state(granted.screenRecording);
}

// Runs the first branch whose name matches exactly. Arguments read here throw straight to perform,
// before the policy is asked; work behind the gate reports its failures through the returned
// future.
QFuture<QString> runCommand(const QString& command, const Json& body, Desktop& desktop, AgentPolicy& policy)
{
    // Refers to body, so it may be used only before runCommand returns. Work that runs later holds
    // its own copies, as the request may be gone by then.
    const auto text = [&body](const char* key) { return requiredText(body, key); };
    // Pending work keeps this pointer, so the desktop must outlive the returned future; the same
    // goes for the policy that click and fill refer to.
    Desktop* on = &desktop;

    if (command == QLatin1String("perms"))
        return answerText(permissionReport(desktop.permissions()));
    if (command == QLatin1String("apps"))
        return answerText(appList(desktop.runningApps()));
    if (command == QLatin1String("front")) {
        const std::optional<MacControl::AppInfo> app = desktop.frontmostApp();
        if (!app)
            return answerText(QStringLiteral("Nothing is frontmost."));
        return answerText(
            app->bundleID.isEmpty() ? app->name : app->name + QStringLiteral(" (") + app->bundleID + u')');
    }
    if (command == QLatin1String("open")) {
        const QString name = text("name");
        return gated(policy, QStringLiteral("open"), name, [on, name] { return on->openApp(name); });
    }
    if (command == QLatin1String("quit")) {
        const QString name = text("name");
        return gated(policy, QStringLiteral("quit"), name, [on, name] { return answerText(on->quitApp(name)); });
    }
    if (command == QLatin1String("url")) {
        const QString address = text("url");
        // Strict parsing rejects malformed text instead of repairing it.
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid())
            throw MacError(QStringLiteral("“") + address + QStringLiteral("” isn't a URL."));
        return gated(policy, QStringLiteral("open"), address, [on, url, address] {
            on->openUrl(url);
            return answerText(QStringLiteral("Opened ") + address + u'.');
        });
    }
    if (command == QLatin1String("script")) {
        const QString source = text("source");
        // Only the exact text "js" selects JavaScript; a missing or differently spelt language
        // runs as AppleScript.
        const MacControl::ScriptLanguage language = optionalText(body, "language") == QLatin1String("js")
            ? MacControl::ScriptLanguage::javaScript
            : MacControl::ScriptLanguage::appleScript;
        return gated(policy, QStringLiteral("run a script"), source, [on, source, language] {
            return andThen(on->runScript(source, language, 60), [](const QString& output) {
                return answerText(output.isEmpty() ? QStringLiteral("Ran. (no output)") : output);
            });
        });
    }
    if (command == QLatin1String("shortcuts"))
        return desktop.listShortcuts();
    if (command == QLatin1String("shortcut")) {
        const QString name = text("name");
        const QString input = optionalText(body, "input").value_or(QString());
        return gated(policy, QStringLiteral("run the shortcut"), name,
            [on, name, input] { return on->runShortcut(name, input); });
    }
    if (command == QLatin1String("ui"))
        return desktop.snapshot(optionalText(body, "app"), wholeNumber(body, "limit", 200));
    if (command == QLatin1String("menu"))
        return desktop.menuTree(optionalText(body, "app"), 2);
    if (command == QLatin1String("inspect"))
        return desktop.inspect(text("ref"));
    if (command == QLatin1String("click")) {
        const QString reference = text("ref");
        // The name is looked up first so that the policy and the person judge the element's title
        // rather than its reference. If the lookup fails, neither is asked and nothing is pressed.
        return andThen(describe(desktop, reference), [on, &policy, reference](const QString& name) {
            return gated(policy, QStringLiteral("click"), name, [on, reference] { return on->press(reference); });
        });
    }
    if (command == QLatin1String("fill")) {
        const QString reference = text("ref");
        return andThen(describe(desktop, reference), [on, &policy, reference, body](const QString& name) {
            return gated(policy, QStringLiteral("type into"), name,
                [on, reference, body] { return on->setValue(reference, requiredText(body, "value")); });
        });
    }
    if (command == QLatin1String("focus"))
        return desktop.focus(text("ref"));
    if (command == QLatin1String("shot"))
        return desktop.screenshot();
    if (command == QLatin1String("tap")) {
        const auto x = coordinate(body, "x");
        const auto y = coordinate(body, "y");
        if (!x || !y)
            throw MacError(QStringLiteral("Missing coordinates."));
        const int count = wholeNumber(body, "count", 1);
        // The text shows whole numbers while the click gets the exact values: x 12.7 and y 40.2
        // read as "12,40" in both the request and the answer.
        const QString point = QString::number(x->second) + u',' + QString::number(y->second);
        return gated(policy, QStringLiteral("click"), QStringLiteral("the screen at ") + point,
            [on, x = x->first, y = y->first, count, point] {
                on->click(x, y, count);
                return answerText(QStringLiteral("Clicked ") + point + u'.');
            });
    }
    if (command == QLatin1String("type")) {
        const QString typed = text("text");
        return gated(policy, QStringLiteral("type"), typed, [on, typed] {
            on->type(typed);
            // Counts whole characters, so an emoji adds 1 even when it takes several UTF-16 units.
            return answerText(QStringLiteral("Typed %1 characters.").arg(characterEnds(typed).size()));
        });
    }
    if (command == QLatin1String("key")) {
        const QString keys = text("keys");
        return gated(policy, QStringLiteral("press"), keys, [on, keys] {
            on->pressKey(keys);
            return answerText(QStringLiteral("Pressed ") + keys + u'.');
        });
    }
    if (command == QLatin1String("scroll")) {
        return answerText(desktop.scroll(wholeNumber(body, "dx", 0), wholeNumber(body, "dy", 0)));
    }
    // An empty command ends here too, as from a path of just "mac/".
    throw MacError(QStringLiteral("Unknown command “") + command + QStringLiteral("”."));
}

// Must not throw on a bad body, because perform calls it outside its try block and before
// arguments are checked: an open without a name gives "Opening an app".
QString activityNote(const QString& command, const Json& body)
{
    const auto value = [&body](const char* key, const char* fallback) {
        return optionalText(body, key).value_or(QString::fromUtf8(fallback));
    };
    if (command == QLatin1String("open"))
        return QStringLiteral("Opening ") + value("name", "an app");
    if (command == QLatin1String("quit"))
        return QStringLiteral("Quitting ") + value("name", "an app");
    if (command == QLatin1String("ui") || command == QLatin1String("menu"))
        return QStringLiteral("Reading ") + value("app", "the screen");
    if (command == QLatin1String("click") || command == QLatin1String("tap"))
        return QStringLiteral("Clicking");
    if (command == QLatin1String("fill") || command == QLatin1String("type"))
        return QStringLiteral("Typing");
    if (command == QLatin1String("key"))
        return QStringLiteral("Pressing ") + value("keys", "a key");
    if (command == QLatin1String("script"))
        return QStringLiteral("Running a script");
    if (command == QLatin1String("shortcut"))
        return QStringLiteral("Running ") + value("name", "a shortcut");
    if (command == QLatin1String("shot"))
        return QStringLiteral("Looking at the screen");
    return QStringLiteral("Working");
}

} // namespace

Activity& Activity::shared()
{
    // Never deleted, so it can still be used while the program shuts down.
    static Activity* activity = new Activity;
    return *activity;
}

void Activity::setCurrent(const QString& note)
{
    if (note == m_current)
        return;
    // Stored before the signal, so a slot that reads current() gets the new note.
    m_current = note;
    Q_EMIT currentChanged();
}

void setPanelHooks(PanelHooks hooks)
{
    // Replaces both hooks at once; one left empty in the new pair is switched off.
    panelHooks() = std::move(hooks);
}

QFuture<Json> perform(const QString& path, const Json& body, Desktop& desktop, AgentPolicy& policy)
{
    // The route prefix has four characters, so "mac/open" gives "open".
    const QString command = path.mid(4);
    Activity::shared().setCurrent(activityNote(command, body));
    QFuture<QString> result;
    // Missing arguments and unknown commands throw straight out of runCommand. As a failed future
    // they share the reply path of later failures, which also clears the note.
    try {
        result = runCommand(command, body, desktop, policy);
    } catch (...) {
        result = failedFuture<QString>(std::current_exception());
    }
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    const auto reply = [promise](Json answer) {
        Activity::shared().setCurrent(QString());
        promise->addResult(std::move(answer));
        promise->finish();
    };
    receivedBy(mainThread(), result).then(mainThread(),
              [reply](const QString& text) {
                  reply(Json { { "ok", text.toStdString() } });
              })
        .onFailed(mainThread(),
            [reply](const std::exception& error) {
                reply(Json { { "error", error.what() } });
            })
        .onFailed(mainThread(), [reply] {
            reply(Json { { "error", "The command failed." } });
        });
    return promise->future();
}

QFuture<Json> perform(const QString& path, const Json& body)
{
    return perform(path, body, realDesktop(), AgentPolicy::shared());
}

void install()
{
    // The desktop and the policy are fetched at each request, not when the route is set.
    BrowserBridge::setRoute(
        BrowserBridge::RouteOwner::mac, [](const QString& path, const Json& body) { return perform(path, body); });
}

} // namespace mirovanti::MacBridge
