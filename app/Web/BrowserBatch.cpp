/*
 * Works through a list of browser commands one at a time and gathers their answers into one reply.
 * `batch` checks the list and copies what the work needs into a shared `Run`. `next` picks the
 * step whose index equals the number of results so far and hands it to `perform`, and `append`
 * stores the answer and either ends the run or calls `next` again. A waiting continuation holds
 * the `Run`, which keeps it alive between steps. Each step must add exactly one result, or the
 * position goes wrong.
 */
#include "app/Web/BrowserBatch.h"

#include "app/Web/AgentBrowser.h"
#include "app/Web/BrowserAgentActivity.h"
#include "app/Web/BrowserAgentTabs.h"
#include "app/Web/BrowserSingleCommand.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QPointer>

namespace mirovanti::BrowserBridge {

namespace {

// The refusal text in `batch` spells out this number too, so the two change together.
constexpr size_t maxSteps = 24;

struct Run {
    Json steps;
    bool stopOnError = true;
    std::optional<Json> tabName;
    std::optional<Json> caller;
    QPointer<WebController> controller;
    std::optional<BrowserTab> tab;
    std::shared_ptr<AgentBrowser> browser;
    QPointer<BrowserAgentActivity> activity;
    QString agentLabel;
    Json results = Json::array();
    Done<Json> done;
};

// Declared ahead because `append` and `next` call each other.
void next(std::shared_ptr<Run> run);

void append(const std::shared_ptr<Run>& run, Json entry)
{
    // Read before the move below empties `entry`.
    const bool failed = entry.contains("error");
    run->results.push_back(std::move(entry));
    if (failed && run->stopOnError) {
        // The failed step counts as run: an error in the third of five steps answers `ran` 3 and
        // `of` 5.
        run->done(Json {{"results", run->results}, {"ran", run->results.size()}, {"of", run->steps.size()}});
        return;
    }
    next(run);
}

void next(std::shared_ptr<Run> run)
{
    const size_t index = run->results.size();
    if (index == run->steps.size()) {
        run->done(Json {{"results", run->results}, {"ran", index}, {"of", run->steps.size()}});
        return;
    }
    const Json& step = run->steps[index];
    const auto cmd = step.find("cmd");
    if (cmd == step.end() || !cmd->is_string() || cmd->get<std::string>().empty())
        return append(run, Json {{"step", index}, {"error", "cmd required"}});
    const QString given = QString::fromStdString(cmd->get<std::string>());
    const QString command = aliases().value(given, given);
    // A rejected step is a result like any other, so `stopOnError` decides whether the batch goes
    // on after it.
    const auto rejected = [&](const char* message) {
        append(run, Json {{"step", index}, {"cmd", given.toStdString()}, {"error", message}});
    };
    if (command == QLatin1String("batch"))
        return rejected("batch cannot nest");
    if (tabCommands().contains(command) && !run->tab)
        return rejected("this panel is a single page — there are no tabs here");
    // The step's own `_tab` and `_caller` are replaced by the batch's or dropped, so a step cannot
    // act under another name than the batch.
    Json arguments = step;
    arguments.erase("cmd");
    if (run->tabName)
        arguments["_tab"] = *run->tabName;
    else
        arguments.erase("_tab");
    if (run->caller)
        arguments["_caller"] = *run->caller;
    else
        arguments.erase("_caller");
    receivedBy(QCoreApplication::instance(),
        perform(command, arguments, run->controller, run->tab, run->browser.get(), run->activity, run->agentLabel))
        .then(QCoreApplication::instance(), [run, index, given, command, arguments](Json result) {
            // A tab command can leave the agent on a different tab, so the tab and its controller
            // are looked up again before the next step uses them.
            if (tabCommands().contains(command) && run->browser) {
                if (const std::optional<BrowserTab> tab = agentTab(*run->browser, label(arguments))) {
                    run->tab = tab;
                    run->controller = run->browser->webRegistry().controller(*tab);
                }
            }
            // An answer that is no object becomes an empty one, which has no `error` and so counts
            // as a success.
            if (!result.is_object())
                result = Json::object();
            result["step"] = index;
            result["cmd"] = given.toStdString();
            append(run, std::move(result));
        });
}

} // namespace

void batch(const Json& arguments, WebController* controller, const std::optional<BrowserTab>& tab,
           AgentBrowser* browser, BrowserAgentActivity* activity, const QString& agentLabel, Done<Json> done)
{
    const auto steps = arguments.find("steps");
    bool usable = steps != arguments.end() && steps->is_array() && !steps->empty();
    // One entry that is no object refuses the whole batch before a step has run.
    if (usable)
        for (const Json& step : *steps)
            usable = usable && step.is_object();
    if (!usable)
        return done(Json {{"error", "steps required — a JSON array of {\"cmd\": …} objects"}});
    if (steps->size() > maxSteps)
        return done(Json {{"error", "too many steps — 24 at most"}});
    auto run = std::make_shared<Run>();
    run->steps = *steps;
    if (const auto stop = arguments.find("stopOnError"); stop != arguments.end() && stop->is_boolean())
        run->stopOnError = stop->get<bool>();
    if (const auto name = arguments.find("_tab"); name != arguments.end())
        run->tabName = *name;
    if (const auto caller = arguments.find("_caller"); caller != arguments.end())
        run->caller = *caller;
    run->controller = controller;
    run->tab = tab;
    // The run outlives this call, so it shares ownership of the browser, while the controller and
    // the activity are only watched and turn null when destroyed.
    run->browser = browser ? browser->retained() : nullptr;
    run->activity = activity;
    run->agentLabel = agentLabel;
    run->done = std::move(done);
    next(run);
}

} // namespace mirovanti::BrowserBridge
