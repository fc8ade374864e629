// The session core's handling of Codex: the thread, turn starts and ends,
// failures, and the items of a turn as transcript rows.

#include "core/Session/SessionCore.h"

#include "core/Foundation/PathText.h"
#include "core/Harness/JsonFields.h"

#include <QRegularExpression>


namespace mirovanti {

namespace {

// A declined item counts as failed too; an item without a status does not.
bool isFailed(const Json& item)
{
    const auto status = jsonField::string(item, "status");
    return status == QLatin1String("failed") || status == QLatin1String("declined");
}

std::optional<QString> codexError(const Json& item)
{
    // The message of an error object comes first. An empty message reads as no error, so an MCP
    // call in adoptCodex isn't marked as failed because of it.
    if (const Json* error = jsonField::object(item, "error"))
        if (const auto message = jsonField::string(*error, "message"))
            return message->isEmpty() ? std::nullopt : message;
    return jsonField::text(item, "error");
}

// codex's "Reconnecting... 2/5 (why)": the attempt and how many it makes, when
// they are there.
std::optional<EngineRetry> codexReconnect(const QString& message)
{
    // The count is optional as a whole: "Reconnecting... 2/5 (why)" gives attempt 2 of 5, while a
    // bare "Reconnecting…" still matches and leaves both unset. Six digits at most keep toLongLong
    // far from overflow. Because the two numbers match together or not at all, testing the first
    // capture covers the second.
    static const QRegularExpression form(QStringLiteral(R"(^\s*Reconnecting(?:\.{3}|…)?\s*(?:(\d{1,6})\s*/\s*(\d{1,6}))?)"));
    const QRegularExpressionMatch match = form.match(message);
    if (!match.hasMatch())
        return std::nullopt;
    EngineRetry retry {.announcedAt = QDateTime::currentDateTimeUtc(), .reconnects = true};
    if (match.hasCaptured(1)) {
        retry.attempt = match.captured(1).toLongLong();
        retry.attempts = match.captured(2).toLongLong();
    }
    return retry;
}

} // namespace

// Among turn events only turn.started is told apart, and any other completes the turn. Failed
// turns come as failure events, where turn.failed ends the turn and other types only leave a line.
// Remaining kinds are ignored.
void SessionCore::handleCodex(const CLIEvent& event)
{
    switch (event.kind()) {
    case CLIEvent::Case::thread:
        if (const QString& id = event.as<CLIEvent::ThreadEvent>()->thread_id; !id.isEmpty())
            codexThreadStarted(id);
        return;
    case CLIEvent::Case::turn:
        if (event.as<CLIEvent::TurnEvent>()->type == QLatin1String("turn.started"))
            codexTurnStarted();
        else
            codexTurnCompleted();
        return;
    case CLIEvent::Case::item: {
        const auto& item = *event.as<CLIEvent::ItemEvent>();
        return adoptCodex(item.item.toJson(), item.type == QLatin1String("item.completed"));
    }
    case CLIEvent::Case::failure: {
        const auto& failure = *event.as<CLIEvent::FailureEvent>();
        std::optional<qint64> code;
        if (failure.error) {
            if (failure.error->code)
                code = SessionFailureKind::wholeCode(&failure.error->code->foundation());
            // The error's status is a fallback, used only when its code is missing or gives no
            // whole number.
            if (!code && failure.error->status)
                code = SessionFailureKind::wholeCode(&failure.error->status->foundation());
        }
        if (failure.type == QLatin1String("turn.failed"))
            codexTurnFailed(failure.error ? failure.error->message : std::nullopt, code);
        else if (failure.message && !failure.message->isEmpty())
            codexErrorLine(*failure.message, code);
        return;
    }
    default:
        return;
    }
}

void SessionCore::codexThreadStarted(const QString& threadID)
{
    const auto stored = m_host.codexThreadID();
    if (stored == threadID)
        return;
    if (stored) // asked to resume one thread, given another
        m_host.settleResume(SessionResumeOutcome::historyLost(), HarnessProvider::codex, true);
    m_host.setCodexThreadID(threadID);
    m_host.persistSession();
}

void SessionCore::codexTurnStarted()
{
    // The number goes into the row ids that adoptCodex builds, so an item id that comes back in a
    // later turn gets its own row: codex-4-item_0, then codex-5-item_0. Counting starts from the
    // larger of this counter and the archived floor; with 3 and 7 it starts from 7, so archived
    // rows aren't met again.
    codexTurn = nextTurn(std::max(codexTurn, m_host.archivedIDFloor().codexTurn), QStringLiteral("codex-"));
    m_host.setBusy(true);
}

void SessionCore::codexTurnCompleted()
{
    resumeAfterRetry();
    m_host.finishTurn(EngineTurn::State::completed);
    reportLastReply();
}

void SessionCore::codexTurnFailed(const std::optional<QString>& message, std::optional<qint64> code)
{
    if (m_host.codexResumeLost(message))
        return; // the host runs the turn again without the lost thread
    const QString note = m_host.failureNote(message.value_or(QStringLiteral("the turn failed")), code);
    // Tested before the note is appended. A failure with no tool or reply before it is also kept
    // as the startup error; if codex gave no message, the startup error is cleared and only the
    // general note appears.
    if (!hasToolOrReply())
        m_host.setStartupError(message ? std::optional(note) : std::nullopt);
    // codex prints the error it ends on, then the failure carrying it again.
    const std::vector<HarnessItem>& rows = m_host.items();
    // The finished note texts are compared, so the repeat is recognised only when failureNote
    // worded both the same way and no other row came between.
    if (rows.empty() || rows.back().kind() != HarnessItem::Kind::note || !rows.back().isError() || rows.back().text() != note)
        appendNote(note, true);
    m_host.finishTurn(EngineTurn::State::failed);
}

// A reconnect changes the phase and leaves no row. The phase goes back to running with the next
// item or the turn's completion, through resumeAfterRetry.
void SessionCore::codexErrorLine(const QString& message, std::optional<qint64> code)
{
    if (auto retry = codexReconnect(message)) {
        m_host.setEngineRetry(std::move(*retry));
        m_host.setEnginePhase(SessionEnginePhase::retrying);
        return;
    }
    appendNote(m_host.failureNote(message, code), true);
}

// Turns an MCP result into readable text: a string stays as it is, a list of pure text parts is
// joined by line breaks, and the rest is shown as JSON.
QString SessionCore::codexResult(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    if (value.is_object()) {
        const Json* content = jsonField::objects(value, "content");
        // Members that are null may stand beside content, but one with a value would be lost if
        // only the texts were shown, so it sends the whole object to the JSON form. A part that
        // isn't text does the same.
        const bool onlyContent = std::all_of(value.items().begin(), value.items().end(), [](const auto& member) {
            return member.key() == "content" || member.value().is_null();
        });
        if (content && onlyContent
            && std::all_of(content->begin(), content->end(), [](const Json& part) { return jsonField::string(part, "type") == QLatin1String("text"); })) {
            QStringList texts;
            for (const Json& part : *content)
                if (const auto text = jsonField::string(part, "text"))
                    texts << *text;
            return texts.join(QLatin1Char('\n'));
        }
    }
    if (const auto text = jsonField::compactText(value))
        return *text;
    // The replace handler puts a substitute character for invalid UTF-8, where the default would
    // throw.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace)); // shown all the same
}

void SessionCore::adoptCodex(const Json& item, bool finished)
{
    // Called before the id is checked, since even an item that gets no row shows that codex is
    // connected again.
    resumeAfterRetry();
    const auto itemID = jsonField::text(item, "id");
    if (!itemID)
        return;
    const QString id = QStringLiteral("codex-%1-%2").arg(codexTurn).arg(*itemID);
    const auto type = jsonField::string(item, "type");

    if (type == QLatin1String("agent_message") || type == QLatin1String("reasoning")) {
        if (!finished)
            return; // text rows appear only when the item completes
        const QString text = jsonField::string(item, "text").value_or(QString()).trimmed();
        if (text.isEmpty())
            return;
        const bool message = type == QLatin1String("agent_message");
        if (message)
            m_host.turnRecord().respond(text);
        if (const auto index = firstIndex(id))
            update(*index, [&](HarnessItem& row) { row.setText(text); });
        else
            append(HarnessItem({.id = id, .kind = message ? HarnessItem::Kind::assistant : HarnessItem::Kind::thinking,
                                .text = text, .foldsBeforeTool = message}));
        return;
    }
    if (type == QLatin1String("error")) {
        // An error item is codex's warning: the turn goes on.
        QString text = jsonField::string(item, "message").value_or(QString()).trimmed();
        if (text.isEmpty())
            text = QStringLiteral("Codex reported a warning");
        // The warning is added once and without the error mark, so codexTurnFailed never takes it
        // for the note of the failure.
        if (!firstIndex(id))
            append(HarnessItem({.id = id, .kind = HarnessItem::Kind::note, .text = text}));
        return;
    }

    // Work is done on a copy of the row, so fields this update lacks, such as a command's output,
    // keep their earlier value. Nothing shows in the transcript until store() puts the copy back.
    const auto existing = firstIndex(id);
    HarnessItem row = existing ? m_host.items()[*existing] : HarnessItem(id, HarnessItem::Kind::tool);
    const bool failed = isFailed(item);
    bool settled = false;
    if (jsonField::string(item, "status") == QLatin1String("in_progress")) {
        row.setStatus(failed ? HarnessItem::Status::error : HarnessItem::Status::pending);
    } else if (finished || failed) {
        // An item counts as settled when it completed or failed, unless its status still says
        // in_progress. The branches below ask for finished as well, so a failure in an unfinished
        // update doesn't yet bring the final handling.
        row.setStatus(failed ? HarnessItem::Status::error : HarnessItem::Status::ok);
        settled = true;
    } else {
        row.setStatus(HarnessItem::Status::pending);
    }
    row.setIsError(failed);

    if (!type) {
        row.setName(QStringLiteral("codex"));
    } else if (type == QLatin1String("command_execution")) {
        row.setName(QStringLiteral("Bash"));
        if (const auto command = jsonField::string(item, "command"))
            row.setInput({{"command", command->toStdString()}});
        if (const auto output = jsonField::string(item, "aggregated_output"))
            row.setResult(*output);
        if (finished && settled) {
            // The exit code can turn a completed command into an error: with exit_code 1 and no
            // failed status the row still ends as error. A missing code counts as 0.
            const bool error = failed || jsonField::integer(item, "exit_code").value_or(0) != 0;
            row.setIsError(error);
            row.setStatus(error ? HarnessItem::Status::error : HarnessItem::Status::ok);
        }
    } else if (type == QLatin1String("file_change")) {
        const Json* changes = jsonField::objects(item, "changes");
        QStringList names;
        QStringList lines;
        QStringList paths;
        if (changes)
            for (const Json& change : *changes)
                if (const auto path = jsonField::string(change, "path")) {
                    names << lastPathComponent(*path);
                    // A change of kind add to /src/a.cpp gives the line "add /src/a.cpp"; without
                    // a kind it says update.
                    lines << jsonField::string(change, "kind").value_or(QStringLiteral("update")) + QLatin1Char(' ') + *path;
                    paths << *path;
                }
        row.setName(QStringLiteral("Edit"));
        row.setInput({{"changes", changes ? *changes : Json::array()}});
        row.setSummary(names.join(QStringLiteral(", ")));
        row.setResult(lines.join(QLatin1Char('\n')));
        // Paths are reported as written only once the change is complete and not failed. Until
        // then the row merely lists them, and a failure replaces the list with codex's error, or
        // with a notice above the list.
        if (finished && settled) {
            if (failed) {
                row.setResult(codexError(item).value_or(QStringLiteral("the patch was not applied\n") + lines.join(QLatin1Char('\n'))));
            } else {
                for (const QString& path : paths)
                    if (!path.isEmpty())
                        m_host.wrote(path);
            }
        }
    } else if (type == QLatin1String("mcp_tool_call")) {
        row.setName(jsonField::string(item, "server").value_or(QStringLiteral("mcp")) + QLatin1Char('.')
                    + jsonField::string(item, "tool").value_or(QStringLiteral("call")));
        if (const Json* arguments = jsonField::member(item, "arguments"); arguments && !arguments->is_null())
            row.setInput(arguments->is_object() ? *arguments : Json {{"arguments", *arguments}});
        if (const Json* result = jsonField::member(item, "result"); result && !result->is_null())
            row.setResult(codexResult(*result));
        // An error in the item outweighs both its result and its status, so a call reported as
        // completed still ends as an error row.
        if (const auto error = codexError(item)) {
            row.setResult(*error);
            row.setIsError(true);
            row.setStatus(HarnessItem::Status::error);
        } else if (failed && row.result().isEmpty()) {
            row.setResult(QStringLiteral("the MCP call failed"));
        }
    } else if (type == QLatin1String("web_search")) {
        row.setName(QStringLiteral("WebSearch"));
        row.setSummary(jsonField::string(item, "query").value_or(QString()));
    } else if (type == QLatin1String("todo_list")) {
        QStringList texts;
        if (const Json* entries = jsonField::objects(item, "items"))
            for (const Json& entry : *entries)
                if (const auto text = jsonField::string(entry, "text"))
                    texts << *text;
        row.setName(QStringLiteral("TodoWrite"));
        row.setSummary(texts.join(QStringLiteral(" · ")));
    } else {
        row.setName(*type);
    }

    store(row);
    m_host.ran(row);
    // Only the completed item passes its result on; otherwise each update would send the same
    // output again.
    if (finished && !row.result().isEmpty())
        if (const auto output = m_host.onOutput())
            output(row.result());
}

} // namespace mirovanti
