#include "app/Agent/MacBridge.h"

#include "app/MacControl/MacError.h"
#include "core/Agent/AgentPolicy.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <gtest/gtest.h>

using namespace mirovanti;
using MacControl::AppInfo;

namespace {

QFuture<QString> macFailure(const QString& message)
{
    QPromise<QString> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(MacError(message)));
    promise.finish();
    return promise.future();
}

// Answers like a desktop and writes down each call, as "name(arguments)".
class RecordingDesktop final : public MacBridge::Desktop {
public:
    MacControl::Permissions permissions() override { return { true, false }; }
    QList<AppInfo> runningApps() override { return apps; }
    std::optional<AppInfo> frontmostApp() override { return front; }
    QFuture<QString> openApp(const QString& name) override { return answer("openApp(" + name + ")"); }
    QString quitApp(const QString& name) override
    {
        calls << "quitApp(" + name + ")";
        return "Asked " + name + " to quit.";
    }
    void openUrl(const QUrl& url) override { calls << "openUrl(" + url.toString() + ")"; }
    QFuture<QString> runScript(const QString& source, MacControl::ScriptLanguage language, double timeout) override
    {
        return answer(QStringLiteral("runScript(%1,%2,%3)")
                          .arg(source, language == MacControl::ScriptLanguage::javaScript ? "js" : "applescript")
                          .arg(timeout),
            scriptOutput);
    }
    QFuture<QString> listShortcuts() override { return answer("listShortcuts()"); }
    QFuture<QString> runShortcut(const QString& name, const QString& input) override
    {
        return answer("runShortcut(" + name + "," + input + ")");
    }
    QFuture<QString> snapshot(const std::optional<QString>& app, int limit) override
    {
        return answer(QStringLiteral("snapshot(%1,%2)").arg(app.value_or("none")).arg(limit));
    }
    QFuture<QString> menuTree(const std::optional<QString>& app, int depth) override
    {
        return answer(QStringLiteral("menuTree(%1,%2)").arg(app.value_or("none")).arg(depth));
    }
    QFuture<QString> inspect(const QString& reference) override
    {
        calls << "inspect(" + reference + ")";
        if (reference == "a1")
            return QtFuture::makeReadyFuture(QStringLiteral("AXRole: AXButton\n\nAXTitle: Send\nActions: press"));
        if (reference == "a2")
            return QtFuture::makeReadyFuture(QStringLiteral("AXRole: AXTextField"));
        return macFailure("No element " + reference + ". Take a new snapshot with ui.");
    }
    QFuture<QString> press(const QString& reference) override { return answer("press(" + reference + ")"); }
    QFuture<QString> setValue(const QString& reference, const QString& value) override
    {
        return answer("setValue(" + reference + "," + value + ")");
    }
    QFuture<QString> focus(const QString& reference) override { return answer("focus(" + reference + ")"); }
    QFuture<QString> screenshot() override { return answer("screenshot()"); }
    void click(double x, double y, int count) override
    {
        calls << QStringLiteral("click(%1,%2,%3)").arg(x).arg(y).arg(count);
    }
    void type(const QString& text) override { calls << "type(" + text + ")"; }
    void pressKey(const QString& keys) override { calls << "pressKey(" + keys + ")"; }
    QString scroll(int dx, int dy) override
    {
        calls << QStringLiteral("scroll(%1,%2)").arg(dx).arg(dy);
        return QStringLiteral("Scrolled.");
    }

    QList<AppInfo> apps;
    std::optional<AppInfo> front;
    std::optional<QString> scriptOutput;
    QStringList calls;

private:
    // The call itself is the answer, unless one is given.
    QFuture<QString> answer(const QString& call, const std::optional<QString>& text = std::nullopt)
    {
        calls << call;
        return QtFuture::makeReadyFuture(text.value_or(call));
    }
};

// A policy that answers as told and writes down what it was asked.
struct RecordingPolicy {
    explicit RecordingPolicy(AgentPolicy::Decision decision = {})
    {
        policy.overrideForTests(AgentPolicy::Override { AgentPolicy::Mode::guarded,
            [this, decision](const QString& action, const QString& target, const QString& host) {
                EXPECT_EQ(action, "click");
                EXPECT_TRUE(host.isEmpty());
                targets << target;
                return decision;
            } });
    }
    AgentPolicy policy;
    QStringList targets;
};

Json replyOf(QFuture<Json> reply)
{
    EXPECT_TRUE(test::waitUntil([&] { return reply.isFinished(); }));
    return reply.isFinished() ? reply.result() : Json();
}

struct RouteCase {
    const char* path;
    const char* body;
    const char* reply;
    QStringList gateTargets;
    QStringList calls;
};

TEST(MacBridge, RoutesOverFakes)
{
    const RouteCase cases[] = {
        { "mac/", "{}", R"j({"error":"Unknown command “”."})j", {}, {} },
        { "mac/apps/x", "{}", R"j({"error":"Unknown command “apps/x”."})j", {}, {} },
        { "mac/perms", "{}", R"j({"ok":"Accessibility: granted\nScreen Recording: not granted"})j", {}, {} },
        { "mac/open", R"j({"name":"Files","_stage":"x"})j", R"j({"ok":"openApp(Files)"})j", { "open Files" },
            { "openApp(Files)" } },
        { "mac/open", R"j({"name":""})j", R"j({"error":"Missing “name”."})j", {}, {} },
        { "mac/quit", R"j({"name":3})j", R"j({"error":"Missing “name”."})j", {}, {} },
        { "mac/quit", R"j({"name":"Files"})j", R"j({"ok":"Asked Files to quit."})j", { "quit Files" },
            { "quitApp(Files)" } },
        { "mac/url", R"j({"url":"not a url"})j", R"j({"error":"“not a url” isn't a URL."})j", {}, {} },
        { "mac/url", R"j({"url":"https://example.com/a"})j", R"j({"ok":"Opened https://example.com/a."})j",
            { "open https://example.com/a" }, { "openUrl(https://example.com/a)" } },
        { "mac/script", R"j({"source":"1+1","language":"JS"})j", R"j({"ok":"runScript(1+1,applescript,60)"})j",
            { "run a script 1+1" }, { "runScript(1+1,applescript,60)" } },
        { "mac/script", R"j({"source":"1+1","language":"js"})j", R"j({"ok":"runScript(1+1,js,60)"})j",
            { "run a script 1+1" }, { "runScript(1+1,js,60)" } },
        { "mac/shortcuts", "{}", R"j({"ok":"listShortcuts()"})j", {}, { "listShortcuts()" } },
        { "mac/shortcut", R"j({"name":"Resize","input":""})j", R"j({"ok":"runShortcut(Resize,)"})j",
            { "run the shortcut Resize" }, { "runShortcut(Resize,)" } },
        { "mac/ui", R"j({"limit":"50"})j", R"j({"ok":"snapshot(none,200)"})j", {}, { "snapshot(none,200)" } },
        { "mac/ui", R"j({"app":"TestApp","limit":50})j", R"j({"ok":"snapshot(TestApp,50)"})j", {},
            { "snapshot(TestApp,50)" } },
        { "mac/menu", R"j({"app":""})j", R"j({"ok":"menuTree(,2)"})j", {}, { "menuTree(,2)" } },
        { "mac/inspect", R"j({"ref":"a1"})j", R"j({"ok":"AXRole: AXButton\n\nAXTitle: Send\nActions: press"})j", {},
            { "inspect(a1)" } },
        { "mac/click", R"j({"ref":"a1"})j", R"j({"ok":"press(a1)"})j", { "click Send" },
            { "inspect(a1)", "press(a1)" } },
        { "mac/click", R"j({"ref":"a2"})j", R"j({"ok":"press(a2)"})j", { "click a2" }, { "inspect(a2)", "press(a2)" } },
        { "mac/click", R"j({"ref":"a9"})j", R"j({"error":"No element a9. Take a new snapshot with ui."})j", {},
            { "inspect(a9)" } },
        { "mac/fill", R"j({"ref":"a1","value":""})j", R"j({"error":"Missing “value”."})j", { "type into Send" },
            { "inspect(a1)" } },
        { "mac/fill", R"j({"ref":"a1","value":"hi"})j", R"j({"ok":"setValue(a1,hi)"})j", { "type into Send" },
            { "inspect(a1)", "setValue(a1,hi)" } },
        { "mac/focus", R"j({"ref":"a2"})j", R"j({"ok":"focus(a2)"})j", {}, { "focus(a2)" } },
        { "mac/shot", "{}", R"j({"ok":"screenshot()"})j", {}, { "screenshot()" } },
        { "mac/tap", R"j({"x":"10","y":20})j", R"j({"error":"Missing coordinates."})j", {}, {} },
        { "mac/tap", R"j({"x":10})j", R"j({"error":"Missing coordinates."})j", {}, {} },
        { "mac/tap", R"j({"x":1e19,"y":2})j", R"j({"error":"Missing coordinates."})j", {}, {} },
        { "mac/tap", R"j({"x":10.7,"y":20.2})j", R"j({"ok":"Clicked 10,20."})j", { "click the screen at 10,20" },
            { "click(10.7,20.2,1)" } },
        { "mac/tap", R"j({"x":-3.9,"y":0,"count":2})j", R"j({"ok":"Clicked -3,0."})j", { "click the screen at -3,0" },
            { "click(-3.9,0,2)" } },
        { "mac/type", R"j({"text":"ab😀"})j", R"j({"ok":"Typed 3 characters."})j", { "type ab😀" }, { "type(ab😀)" } },
        { "mac/key", R"j({"keys":"cmd+s"})j", R"j({"ok":"Pressed cmd+s."})j", { "press cmd+s" },
            { "pressKey(cmd+s)" } },
        { "mac/scroll", R"j({"dx":1.5,"dy":-2})j", R"j({"ok":"Scrolled."})j", {}, { "scroll(0,-2)" } },
        { "mac/scroll", "{}", R"j({"ok":"Scrolled."})j", {}, { "scroll(0,0)" } },
    };
    for (const RouteCase& row : cases) {
        SCOPED_TRACE(std::string(row.path) + " " + row.body);
        RecordingDesktop desktop;
        RecordingPolicy gate;
        const Json reply = replyOf(MacBridge::perform(row.path, parseJson(row.body), desktop, gate.policy));
        EXPECT_EQ(reply, parseJson(row.reply));
        EXPECT_EQ(gate.targets, row.gateTargets);
        EXPECT_EQ(desktop.calls, row.calls);
    }
}

TEST(MacBridge, ListsAndFrontmost)
{
    RecordingDesktop desktop;
    RecordingPolicy gate;
    const auto reply
        = [&](const char* path) { return replyOf(MacBridge::perform(path, Json::object(), desktop, gate.policy)); };
    EXPECT_EQ(reply("mac/apps"), parseJson(R"j({"ok":"Nothing is running."})j"));
    EXPECT_EQ(reply("mac/front"), parseJson(R"j({"ok":"Nothing is frontmost."})j"));
    desktop.apps = { { "Files", "org.gnome.Nautilus", false, true }, { "TestApp", "", true, false },
        { "Terminal", "", false, false } };
    EXPECT_EQ(reply("mac/apps"), parseJson(R"j({"ok":"  Files [hidden]\n▸ TestApp\n  Terminal"})j"));
    desktop.front = AppInfo { "TestApp", "", true, false };
    EXPECT_EQ(reply("mac/front"), parseJson(R"j({"ok":"TestApp"})j"));
    desktop.front = AppInfo { "Files", "org.gnome.Nautilus", true, false };
    EXPECT_EQ(reply("mac/front"), parseJson(R"j({"ok":"Files (org.gnome.Nautilus)"})j"));
    desktop.scriptOutput = QString();
    EXPECT_EQ(replyOf(MacBridge::perform("mac/script", parseJson(R"j({"source":"x"})j"), desktop, gate.policy)),
        parseJson(R"j({"ok":"Ran. (no output)"})j"));
}

TEST(MacBridge, NotesWhatTheAgentDoes)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "mac/ui", "{}", "Reading the screen" },
        { "mac/menu", R"j({"app":"Files"})j", "Reading Files" },
        { "mac/open", R"j({"name":""})j", "Opening " },
        { "mac/quit", "{}", "Quitting an app" },
        { "mac/tap", "{}", "Clicking" },
        { "mac/fill", "{}", "Typing" },
        { "mac/key", "{}", "Pressing a key" },
        { "mac/script", "{}", "Running a script" },
        { "mac/shortcut", "{}", "Running a shortcut" },
        { "mac/shot", "{}", "Looking at the screen" },
        { "mac/perms", "{}", "Working" },
    };
    MacBridge::Activity& activity = MacBridge::Activity::shared();
    for (const auto& [path, body, note] : cases) {
        RecordingDesktop desktop;
        RecordingPolicy gate;
        QStringList seen;
        const QMetaObject::Connection watch
            = QObject::connect(&activity, &MacBridge::Activity::currentChanged, [&] { seen << activity.current(); });
        replyOf(MacBridge::perform(path, parseJson(body), desktop, gate.policy));
        QObject::disconnect(watch);
        // Shown while it ran, cleared after success and after failure alike.
        EXPECT_EQ(seen, (QStringList { note, QString() })) << path << body;
        EXPECT_TRUE(activity.current().isEmpty());
    }
}

TEST(MacBridge, AskingThePerson)
{
    RecordingDesktop desktop;
    RecordingPolicy gate(AgentPolicy::Decision { AgentPolicy::Decision::Kind::ask, "It sends input." });
    QStringList panel;
    MacBridge::setPanelHooks({ [&] { panel << "open"; }, [&] { panel << "engaged"; } });
    QString source;
    for (int i = 0; i < 200; ++i)
        source += i == 10 ? QChar('\n') : QChar('a' + i % 26);

    QFuture<Json> declined
        = MacBridge::perform("mac/script", Json { { "source", source.toStdString() } }, desktop, gate.policy);
    ASSERT_TRUE(test::waitUntil([&] { return gate.policy.pending().has_value(); }));
    QString shown = source.left(50);
    shown[10] = ' ';
    EXPECT_EQ(gate.policy.pending()->summary, "Run A Script " + shown + "…");
    EXPECT_EQ(gate.policy.pending()->detail, "It sends input.");
    EXPECT_EQ(panel, (QStringList { "open", "engaged" }));
    EXPECT_FALSE(declined.isFinished());
    gate.policy.resolve(gate.policy.pending()->id, false);
    EXPECT_EQ(replyOf(declined), parseJson(R"j({"error":"The user declined that."})j"));
    EXPECT_TRUE(desktop.calls.isEmpty());

    QFuture<Json> approved = MacBridge::perform("mac/key", Json { { "keys", "return" } }, desktop, gate.policy);
    ASSERT_TRUE(test::waitUntil([&] { return gate.policy.pending().has_value(); }));
    EXPECT_EQ(gate.policy.pending()->summary, "Press return");
    gate.policy.resolve(gate.policy.pending()->id, true);
    EXPECT_EQ(replyOf(approved), parseJson(R"j({"ok":"Pressed return."})j"));
    EXPECT_EQ(desktop.calls, QStringList { "pressKey(return)" });

    // Without the panel the request still waits for the person.
    MacBridge::setPanelHooks({});
    // Characters are what a person counts: a long text of emoji is cut between them.
    const QString emoji = QStringLiteral("😀").repeated(60);
    QFuture<Json> waiting
        = MacBridge::perform("mac/type", Json { { "text", emoji.toStdString() } }, desktop, gate.policy);
    ASSERT_TRUE(test::waitUntil([&] { return gate.policy.pending().has_value(); }));
    EXPECT_EQ(gate.policy.pending()->summary, "Type " + QStringLiteral("😀").repeated(50) + "…");
    gate.policy.resolve(gate.policy.pending()->id, true);
    EXPECT_EQ(replyOf(waiting), parseJson(R"j({"ok":"Typed 60 characters."})j"));
}

TEST(MacBridge, ABlockedActionRunsNothing)
{
    RecordingDesktop desktop;
    RecordingPolicy gate(AgentPolicy::Decision { AgentPolicy::Decision::Kind::block, "read-only mode" });
    EXPECT_EQ(replyOf(MacBridge::perform("mac/open", Json { { "name", "Files" } }, desktop, gate.policy)),
        parseJson(R"j({"error":"Blocked: read-only mode."})j"));
    EXPECT_TRUE(desktop.calls.isEmpty());
}

// What exists only on macOS is refused by the real desktop without starting anything.
TEST(MacBridge, MacOnlyCommandsOnTheRealDesktop)
{
    AgentPolicy policy;
    const std::pair<const char*, const char*> cases[] = {
        { "mac/script", "AppleScript and JavaScript for Automation are only available on macOS." },
        { "mac/shortcuts", "Shortcuts are only available on macOS." },
        { "mac/shortcut", "Shortcuts are only available on macOS." },
        { "mac/url", "System Settings panes are only available on macOS." },
    };
    const Json body = parseJson(
        R"j({"source":"beep","language":"js","name":"Resize","url":"x-apple.systempreferences:com.apple.preference.security"})j");
    // Any tool that could be asked to do these leaves a mark when it runs.
    const QString tools = test::home() + QStringLiteral("/mac-only-tools");
    const QString mark = test::home() + QStringLiteral("/mac-only-ran");
    ASSERT_TRUE(QDir().mkpath(tools));
    for (const char* name : { "osascript", "shortcuts", "xdg-open", "gio", "open", "sh", "bash" }) {
        QFile tool(tools + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/dash\necho \"$0\" >> " + mark.toUtf8() + "\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", tools.toUtf8());
    for (const auto& [route, message] : cases)
        EXPECT_EQ(
            replyOf(MacBridge::perform(route, body, MacBridge::realDesktop(), policy)), (Json { { "error", message } }))
            << route;
    qputenv("PATH", path);
    EXPECT_FALSE(QFile::exists(mark));
}

} // namespace
