// Codex items and agy steps as rows of a side chat. Both engines report an
// item or step several times while it runs: its row id joins the turn and
// the engine's own id, and every report replaces the row.
#include "core/Brisenta/BrisentaChat.h"

namespace mirovanti {

namespace {

// A missing member and one that is not a string both give an empty string.
QString nativeTextOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Returns a pointer into the object, so the object has to outlive it. A JSON null member gives a
// pointer to null, not a null pointer.
const Json* nativeMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// agy's parameters, with `key` taken from `source` (removed when it has none).
Json nativeRenamed(Json parameters, const char* key, const char* source)
{
    // The source member stays beside the copy: {"CommandLine": "ls"} becomes {"CommandLine": "ls",
    // "command": "ls"}. Without a source, a member already named like the key is removed, so the
    // key never holds anything but the source's value.
    const auto it = parameters.find(source);
    if (it != parameters.end())
        parameters[key] = *it;
    else
        parameters.erase(key);
    return parameters;
}

} // namespace

// Builds the row anew from each report and hands it to upsert, so nothing from an earlier report
// survives unless the new one repeats it. The typed event gives the plain fields, the raw line the
// nested JSON that goes into the row as it is.
void BrisentaChat::handleCodex(const CLIEvent::ItemEvent& event, const Json& raw)
{
    const CLIEvent::Item& item = event.item;
    // Item "7" of turn T gets the id "codex-T-7" in each of its reports, and another id in the
    // next turn.
    const QString id = QStringLiteral("codex-") + m_nativeTurn + QLatin1Char('-') + item.id;
    const bool complete = event.type == QLatin1String("item.completed");
    // Falls back to an empty object, so the lookups below need no further check.
    const Json* rawMember = nativeMember(raw, "item");
    const Json rawItem = rawMember && rawMember->is_object() ? *rawMember : Json::object();

    if (item.type == QLatin1String("agent_message")) {
        // Earlier reports of a message are ignored; its text appears once, when it is complete.
        if (complete && item.text)
            upsert({.id = id, .kind = BrisentaItem::Kind::assistant, .text = *item.text});
        return;
    }
    if (item.type == QLatin1String("error")) {
        note(item.message.value_or(QStringLiteral("The tool failed.")), BrisentaItem::Tone::stderr_);
        return;
    }
    BrisentaItem tool {.id = id, .kind = BrisentaItem::Kind::tool};
    if (item.type == QLatin1String("command_execution")) {
        tool.name = QStringLiteral("Bash");
        tool.input = {{"command", item.command.value_or(QString())}};
        tool.result = item.aggregated_output.value_or(QString());
    } else if (item.type == QLatin1String("file_change")) {
        // The first path stands for the whole change in "file_path", while the result lists them
        // all: changes to a.cpp and b.cpp give "a.cpp" as the path and both names on separate
        // lines as the result.
        const std::vector<CLIEvent::Item::Change> changes = item.changes.value_or(std::vector<CLIEvent::Item::Change> {});
        const Json* rawChanges = nativeMember(rawItem, "changes");
        tool.name = QStringLiteral("Edit");
        tool.input = {{"file_path", changes.empty() ? QString() : changes.front().path},
                     {"changes", rawChanges ? *rawChanges : Json::array()}};
        QStringList paths;
        for (const CLIEvent::Item::Change& change : changes)
            paths << change.path;
        tool.result = paths.join(QLatin1Char('\n'));
    } else if (item.type == QLatin1String("mcp_tool_call")) {
        // Server "docs" with tool "search" becomes "mcp__docs__search".
        tool.name = QStringLiteral("mcp__") + item.server.value_or(QStringLiteral("server")) + QStringLiteral("__")
            + item.tool.value_or(QStringLiteral("tool"));
        const Json* arguments = nativeMember(rawItem, "arguments");
        tool.input = arguments && arguments->is_object() ? *arguments : Json::object();
        const Json* result = nativeMember(rawItem, "result");
        tool.result = textOf(result ? result : nativeMember(rawItem, "error"));
    } else {
        // Item types not named above make no row.
        return;
    }
    // Until completion the row keeps its default status. A completed item without an exit code
    // counts as successful, as file changes and tool calls may have none.
    if (complete)
        tool.status = item.exit_code && *item.exit_code != 0 ? BrisentaItem::ToolStatus::error : BrisentaItem::ToolStatus::ok;
    // A failed call says so in its status or with an error; "error": null is no error.
    const Json* error = nativeMember(rawItem, "error");
    // Has to come after the exit code check, because it overrides the ok set there.
    if (nativeTextOf(rawItem, "status") == QLatin1String("failed") || (error && !error->is_null()))
        tool.status = BrisentaItem::ToolStatus::error;
    upsert(tool);
}

// One turn runs from "init" through "step_update" events to "result". Unlike the Codex reports,
// steps build on the row they already have, since a report may carry only what is new.
void BrisentaChat::handleGemini(const CLIEvent::GeminiEvent& event)
{
    if (event.event == QLatin1String("init")) {
        if (event.conversation_id && !event.conversation_id->isEmpty())
            setClaudeSessionID(event.conversation_id);
        // Comes before any step, so that their row ids carry the new turn.
        startNativeTurn();
    } else if (event.event == QLatin1String("step_update") && event.step_update) {
        const CLIEvent::GeminiEvent::Step& step = *event.step_update;
        const QString id = QStringLiteral("gemini-") + m_nativeTurn + QLatin1Char('-') + QString::number(step.step_index);
        // Points into the row list, so both branches copy the row before upsert can move the
        // storage.
        const BrisentaItem* existing = row(id);
        if (step.step_type == QLatin1String("agent_response") && step.text_delta) {
            BrisentaItem answer = existing ? *existing : BrisentaItem {.id = id, .kind = BrisentaItem::Kind::assistant};
            answer.text += *step.text_delta;
            // Trimmed only at the end: trimming after each piece would turn "Hello " and "world"
            // into "Helloworld".
            if (step.state == QStringLiteral("DONE"))
                answer.text = answer.text.trimmed();
            upsert(answer);
        } else if (step.step_type == QLatin1String("tool")) {
            // Starting from the existing row keeps a result that an earlier report brought when
            // this one has no output.
            BrisentaItem tool = existing ? *existing : BrisentaItem {.id = id, .kind = BrisentaItem::Kind::tool};
            const auto& info = step.tool_info;
            const QString toolName = step.tool_name ? *step.tool_name
                : info && info->name                ? *info->name
                                                    : QStringLiteral("tool");
            // Parameters that are missing or not an object become an empty object, which
            // nativeRenamed and the target lookup rely on.
            const Json parameters =
                info && info->parameters && info->parameters->foundation().is_object() ? info->parameters->foundation()
                                                                                       : Json::object();
            // These two tools get the names and input keys that the Claude and Codex rows use for
            // the same work; other tools keep their own.
            if (toolName == QLatin1String("run_command")) {
                tool.name = QStringLiteral("Bash");
                tool.input = nativeRenamed(parameters, "command", "CommandLine");
            } else if (toolName == QLatin1String("write_to_file")) {
                tool.name = QStringLiteral("Write");
                tool.input = nativeRenamed(parameters, "file_path", "TargetFile");
            } else {
                tool.name = toolName;
                tool.input = parameters;
            }
            // States other than DONE and ERROR, and a missing one, leave the step pending.
            tool.status = step.state == QStringLiteral("DONE") ? BrisentaItem::ToolStatus::ok
                : step.state == QStringLiteral("ERROR")        ? BrisentaItem::ToolStatus::error
                                                               : BrisentaItem::ToolStatus::pending;
            const Json* target = nativeMember(parameters, "TargetFile");
            // A file write without output shows the path it wrote to as its result.
            if (info && info->output)
                tool.result = *info->output;
            else if (toolName == QLatin1String("write_to_file") && target && target->is_string())
                tool.result = QString::fromStdString(target->get<std::string>());
            // Comes last so that the error message replaces any output set just above.
            if (step.state == QStringLiteral("ERROR")) {
                const std::optional<QString> message = info && info->error ? info->error->message : std::nullopt;
                tool.result = message.value_or(QStringLiteral("The tool failed."));
            }
            upsert(tool);
        }
    } else if (event.event == QLatin1String("result") && event.result) {
        const CLIEvent::GeminiEvent::Result& result = *event.result;
        const QString response = result.response.value_or(QString()).trimmed();
        // An error text counts as a failure whatever the status says. Text already streamed stays
        // in its rows, and the note follows it.
        if (result.status == QStringLiteral("ERROR") || (result.error && !result.error->isEmpty())) {
            note(result.error && !result.error->isEmpty() ? *result.error : QStringLiteral("The turn failed."),
                 BrisentaItem::Tone::stderr_);
        } else if (!response.isEmpty()) {
            // The final answer replaces what the turn streamed after its last tool call.
            qsizetype from = m_nativeTurnStart;
            for (qsizetype i = qsizetype(m_items.size()) - 1; i >= 0; --i)
                if (m_items[size_t(i)].kind == BrisentaItem::Kind::tool) {
                    // With the turn starting at row 4 and its last tool at row 6, the search
                    // begins at row 7. A last tool at row 2 belongs to an earlier turn, and the
                    // start stays at 4.
                    from = std::max(from, i + 1);
                    break;
                }
            BrisentaItem* answer = nullptr;
            // Goes backwards, so the latest answer row is the one replaced; text written before
            // the tool call keeps its own row.
            for (qsizetype i = qsizetype(m_items.size()) - 1; i >= from && !answer; --i)
                if (m_items[size_t(i)].kind == BrisentaItem::Kind::assistant)
                    answer = &m_items[size_t(i)];
            if (answer) {
                answer->text = response;
                Q_EMIT changed();
            } else {
                // Nothing was streamed after the last tool, so the response becomes a new row.
                append({.id = freshID(), .kind = BrisentaItem::Kind::assistant, .text = response});
            }
        }
        // Noted after failures and successes alike; actions without a display name are left out of
        // the list.
        if (event.denied_actions && !event.denied_actions->empty()) {
            QStringList names;
            for (const CLIEvent::GeminiEvent::Denied& denied : *event.denied_actions)
                if (denied.display_name)
                    names << *denied.display_name;
            note(QStringLiteral("agy denied: ") + names.join(QStringLiteral(", ")), BrisentaItem::Tone::stderr_);
        }
        // Ends the turn for each result, including one with neither response nor error.
        completeNativeTurn();
    }
}

} // namespace mirovanti
