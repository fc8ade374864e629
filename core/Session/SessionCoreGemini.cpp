// The session core's handling of agy: runs and their numbering, reply steps,
// tool steps, sub-agents, system messages, questions and the run's result.

#include "core/Session/SessionCore.h"

#include "core/Foundation/PathText.h"
#include "core/Foundation/StoredFile.h"
#include "core/Harness/HarnessText.h"
#include "core/Harness/JsonFields.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace mirovanti {

// One step update, as either road reads it.
struct SessionCore::GeminiStep {
    // Goes into the row id through geminiRowID, so all updates of one step in a run meet the same
    // row.
    qint64 index = 0;
    QString type;
    // DONE and ERROR are told apart; any other value leaves a tool row pending. Both roads fill in
    // ACTIVE when the state is missing.
    QString state;
    std::optional<QString> textDelta;
    // tool_name, else the name inside tool_info.
    std::optional<QString> name;
    Json parameters = Json::object();
    std::optional<QString> output;
    // The message of tool_info's error, when it has one.
    std::optional<QString> errorMessage;
    std::vector<GeminiSubagent> subagents;
    std::optional<QString> text;
    std::optional<QString> message;
};

// The end of a run in the form both handleGemini overloads hand to geminiResult. Each field but
// the list may be absent.
struct SessionCore::GeminiResult {
    std::optional<QString> status;
    std::optional<QString> error;
    std::optional<QString> response;
    // The display name of each denied action, when it has one.
    std::vector<std::optional<QString>> denied;
};

namespace {

const QString done = QStringLiteral("DONE");
const QString failedState = QStringLiteral("ERROR");

// Maps agy's file tools to the names shown on their rows. A tool missing here is never reported to
// the host as having written a file.
const QHash<QString, QString>& geminiWriteTools()
{
    static const QHash<QString, QString> tools = {
        {QStringLiteral("write_to_file"), QStringLiteral("Write")},
        {QStringLiteral("replace_file_content"), QStringLiteral("Edit")},
        {QStringLiteral("multi_replace_file_content"), QStringLiteral("Edit")},
        {QStringLiteral("sed_file"), QStringLiteral("Edit")},
        {QStringLiteral("notebook_edit"), QStringLiteral("NotebookEdit")},
    };
    return tools;
}

} // namespace

// The typed road; the overload below reads the same events from plain JSON. Both only translate
// into GeminiStep and GeminiResult and share the handling after that, so a new field must be read
// in both. Unknown events are ignored.
void SessionCore::handleGemini(const CLIEvent::GeminiEvent& event)
{
    if (event.event == QLatin1String("init"))
        return geminiInit(event.conversation_id);
    if (event.event == QLatin1String("step_update")) {
        if (!event.step_update)
            return;
        const auto& s = *event.step_update;
        GeminiStep step {.index = s.step_index, .type = s.step_type, .state = s.state.value_or(QStringLiteral("ACTIVE")),
                         .textDelta = s.text_delta, .name = s.tool_name, .text = s.text, .message = s.message};
        if (s.tool_info) {
            if (!step.name)
                step.name = s.tool_info->name;
            if (s.tool_info->parameters && s.tool_info->parameters->foundation().is_object())
                step.parameters = s.tool_info->parameters->foundation();
            step.output = s.tool_info->output;
            if (s.tool_info->error && s.tool_info->error->message)
                step.errorMessage = s.tool_info->error->message;
        }
        if (s.subagent_info && s.subagent_info->subagents)
            for (const auto& agent : *s.subagent_info->subagents)
                step.subagents.push_back({agent.type_name.value_or(QString()), agent.conversation_id.value_or(QString()),
                                          agent.log_uri.value_or(QString())});
        return geminiStep(step);
    }
    if (event.event == QLatin1String("result")) {
        if (!event.result)
            return;
        GeminiResult result {event.result->status, event.result->error, event.result->response, {}};
        if (event.denied_actions)
            for (const auto& denied : *event.denied_actions)
                result.denied.push_back(denied.display_name);
        geminiResult(result);
    }
}

void SessionCore::handleGemini(const Json& event)
{
    const auto name = jsonField::string(event, "event");
    if (name == QLatin1String("init"))
        return geminiInit(jsonField::string(event, "conversation_id"));
    if (name == QLatin1String("step_update")) {
        const Json* s = jsonField::object(event, "step_update");
        const Json* index = s ? jsonField::member(*s, "step_index") : nullptr;
        // Without a whole-number index no row id can be built, so the update is dropped. The check
        // also keeps get() from being used on another type.
        if (!index || !index->is_number_integer())
            return;
        GeminiStep step {.index = index->get<qint64>(),
                         .type = jsonField::string(*s, "step_type").value_or(QString()),
                         .state = jsonField::string(*s, "state").value_or(QStringLiteral("ACTIVE")),
                         .textDelta = jsonField::string(*s, "text_delta"),
                         .name = jsonField::string(*s, "tool_name"),
                         .text = jsonField::string(*s, "text"),
                         .message = jsonField::string(*s, "message")};
        if (const Json* info = jsonField::object(*s, "tool_info")) {
            if (!step.name)
                step.name = jsonField::string(*info, "name");
            if (const Json* parameters = jsonField::object(*info, "parameters"))
                step.parameters = *parameters;
            step.output = jsonField::string(*info, "output");
            if (const Json* error = jsonField::object(*info, "error"))
                step.errorMessage = jsonField::string(*error, "message");
        }
        if (const Json* info = jsonField::object(*s, "subagent_info"))
            if (const Json* agents = jsonField::objects(*info, "subagents"))
                for (const Json& agent : *agents)
                    step.subagents.push_back({jsonField::string(agent, "type_name").value_or(QString()),
                                              jsonField::string(agent, "conversation_id").value_or(QString()),
                                              jsonField::string(agent, "log_uri").value_or(QString())});
        return geminiStep(step);
    }
    if (name == QLatin1String("result")) {
        const Json* r = jsonField::object(event, "result");
        if (!r)
            return;
        GeminiResult result {jsonField::string(*r, "status"), jsonField::string(*r, "error"), jsonField::string(*r, "response"), {}};
        if (const Json* denied = jsonField::array(event, "denied_actions"))
            for (const Json& entry : *denied)
                result.denied.push_back(jsonField::string(entry, "display_name"));
        geminiResult(result);
    }
}

// Step 5 of run 3 becomes gemini-3-5. The id depends on the current geminiTurn, so geminiInit must
// have set the number before the first step of a run arrives.
QString SessionCore::geminiRowID(qint64 index) const
{
    return QStringLiteral("gemini-%1-%2").arg(geminiTurn).arg(index);
}

// Starts a run. An event without a conversation id skips the resume check and leaves the stored
// thread alone, but still opens a new turn with its own number.
void SessionCore::geminiInit(const std::optional<QString>& conversationID)
{
    if (conversationID && !conversationID->isEmpty()) {
        if (const auto resuming = m_host.geminiResuming())
            m_host.settleResume(*resuming == *conversationID ? SessionResumeOutcome::restored() : SessionResumeOutcome::historyLost(),
                                HarnessProvider::gemini, true);
        // Cleared once the outcome is settled, so a later init doesn't judge the same resume
        // again.
        m_host.setGeminiResuming(std::nullopt);
        if (m_host.geminiThreadID() != conversationID) {
            m_host.setGeminiThreadID(conversationID);
            m_host.persistSession();
        }
    }
    // Remembers where this run's rows begin, which keeps geminiResult from overwriting a reply of
    // an earlier run.
    m_geminiTurnStart = qsizetype(m_host.items().size());
    m_geminiSubagentLogs.clear();
    geminiTurn = nextTurn(std::max(geminiTurn, m_host.archivedIDFloor().geminiTurn), QStringLiteral("gemini-"));
    m_host.setBusy(true);
}

void SessionCore::geminiStep(const GeminiStep& step)
{
    // Questions are looked for first and whatever the step type is; once offered, the step gets no
    // tool row.
    if (offerGeminiQuestion(step.index, step.name, step.parameters))
        return;
    if (step.type == QLatin1String("agent_response")) {
        if (!step.textDelta || step.textDelta->isEmpty())
            return;
        const QString key = geminiRowID(step.index);
        const bool finished = step.state == done;
        if (const auto index = firstIndex(key)) {
            update(*index, [&](HarnessItem& row) {
                // Pieces are joined untrimmed and the text is trimmed only when the step is done.
                // Trimming earlier would turn "Hello " and "world" into "Helloworld".
                row.appendText(*step.textDelta);
                if (finished)
                    row.setText(row.text().trimmed());
            });
        } else {
            append(HarnessItem({.id = key, .kind = HarnessItem::Kind::assistant,
                                .text = finished ? step.textDelta->trimmed() : *step.textDelta, .foldsBeforeTool = true}));
        }
    } else if (step.type == QLatin1String("tool")) {
        adoptGemini(step);
    } else if (step.type == QLatin1String("subagent")) {
        adoptGeminiSubagents(step.subagents, step.index, step.state);
    } else if (step.type == QLatin1String("system_message")) {
        // The text field is preferred; message is used only when text is absent, not when it is
        // empty.
        noteGeminiSystemMessage(step.text ? step.text : step.message, step.index);
    }
}

void SessionCore::geminiResult(const GeminiResult& result)
{
    refreshGeminiSubagents();
    // A non-empty error fails the run whatever the status says, and the status ERROR does so even
    // without an error text.
    const bool failed = result.status == failedState || (result.error && !result.error->isEmpty());
    if (failed) {
        const QString note = m_host.failureNote(result.error && !result.error->isEmpty() ? *result.error : QStringLiteral("the turn failed"),
                                                std::nullopt);
        if (!hasToolOrReply())
            m_host.setStartupError(note);
        appendNote(note, true);
    } else {
        const QString final = result.response.value_or(QString()).trimmed();
        m_host.turnRecord().respond(final);
        if (!final.isEmpty()) {
            const std::vector<HarnessItem>& items = m_host.items();
            // Finds the row the final text belongs to: the last assistant row of this run that
            // follows the last tool row. With the run starting at 10 and rows 10 reply, 11 tool,
            // 12 reply, lower becomes 12 and row 12 is rewritten. Without row 12 the text is
            // appended. A tool at row 4 of an earlier run gives 5, and max keeps lower at 10.
            qsizetype lower = m_geminiTurnStart;
            for (qsizetype i = qsizetype(items.size()); i-- > 0;)
                if (items[std::size_t(i)].kind() == HarnessItem::Kind::tool) {
                    lower = std::max(lower, i + 1);
                    break;
                }
            std::optional<std::size_t> reply;
            for (qsizetype i = qsizetype(items.size()); i-- > lower;)
                if (items[std::size_t(i)].kind() == HarnessItem::Kind::assistant) {
                    reply = std::size_t(i);
                    break;
                }
            if (reply)
                update(*reply, [&](HarnessItem& row) {
                    row.setText(final);
                    // Streamed replies are created as folding before a tool; the final answer must
                    // not, so the mark is taken off.
                    row.setFoldsBeforeTool(false);
                });
            else
                append(HarnessItem(nextID(), HarnessItem::Kind::assistant, final));
        }
    }
    // Denied actions are noted after a successful run too and don't turn it into a failure.
    if (!result.denied.empty()) {
        QStringList names;
        for (const auto& name : result.denied)
            if (name)
                names << *name;
        appendNote(QStringLiteral("agy denied: ") + names.join(QStringLiteral(", ")), true);
    }
    m_host.finishTurn(failed ? EngineTurn::State::failed : EngineTurn::State::completed);
    reportLastReply();
}

// Returns true only when a question was opened, which ends the handling in geminiStep. If the
// parameters don't form a valid request, the result is false and the step goes on as an ordinary
// tool row.
bool SessionCore::offerGeminiQuestion(qint64 index, const std::optional<QString>& name, const Json& parameters)
{
    if (name != QLatin1String("ask_question"))
        return false;
    const auto request = UserQuestionRequest::fromAskQuestion(parameters, geminiRowID(index));
    if (!request)
        return false;
    openQuestion(*request); // a repeated update offers it once
    return true;
}

// The first key that yields text wins, so their order decides when several are present. A relative
// value is joined to the root: src/a.cpp under /work gives /work/src/a.cpp. Without a usable key
// there is no path and no file is reported.
std::optional<QString> SessionCore::geminiTargetPath(const Json& parameters, const QString& root)
{
    for (const char* key : {"TargetFile", "AbsolutePath", "FilePath", "File", "NotebookPath", "file_path", "path"})
        if (const auto value = jsonField::text(parameters, key))
            return value->startsWith(QLatin1Char('/')) ? *value : QDir(root).filePath(*value);
    return std::nullopt;
}

void SessionCore::adoptGemini(const GeminiStep& step)
{
    const QString id = geminiRowID(step.index);
    const QString name = step.name.value_or(QStringLiteral("tool"));
    const auto existing = firstIndex(id);
    // An existing row is copied, so output from an earlier update stays when this one brings none.
    HarnessItem row = existing ? m_host.items()[*existing] : HarnessItem(id, HarnessItem::Kind::tool);
    row.setInput(step.parameters);
    row.setStatus(step.state == done ? HarnessItem::Status::ok
                  : step.state == failedState ? HarnessItem::Status::error
                                              : HarnessItem::Status::pending);
    row.setIsError(step.state == failedState);
    if (step.output)
        row.setResult(*step.output);

    // Filled only for a writing tool whose step is done and whose path is known, so pending or
    // failed edits are not reported as written.
    std::optional<QString> written;
    if (name == QLatin1String("run_command")) {
        row.setName(QStringLiteral("Bash"));
        if (const auto command = jsonField::string(step.parameters, "CommandLine"))
            row.setSummary(*command);
    } else if (const auto writer = geminiWriteTools().constFind(name); writer != geminiWriteTools().cend()) {
        row.setName(*writer);
        if (const auto path = geminiTargetPath(step.parameters, m_host.workingPath())) {
            row.setSummary(lastPathComponent(*path));
            // For write_to_file the path always replaces the output; the other writing tools show
            // it only when they have no output of their own.
            if (name == QLatin1String("write_to_file") || row.result().isEmpty())
                row.setResult(*path);
            if (step.state == done)
                written = path;
        }
    } else if (name == QLatin1String("generate_image")) {
        row.setName(QStringLiteral("Image"));
        auto summary = jsonField::string(step.parameters, "ImageName");
        if (!summary)
            summary = jsonField::string(step.parameters, "Prompt");
        row.setSummary(text::leadingCharacters(summary.value_or(QString()), 80));
    } else if (name == QLatin1String("invoke_subagent")) {
        row.setName(QStringLiteral("Subagent"));
        auto summary = jsonField::string(step.parameters, "TypeName");
        if (!summary)
            summary = jsonField::string(step.parameters, "Role");
        row.setSummary(summary.value_or(QString()));
    } else {
        row.setName(name);
        QString summary;
        // An unknown tool is summed up by its first string value in key order:
        // {"Count":3,"Query":"x","Url":"y"} gives x.
        for (const auto& [key, value] : step.parameters.items()) // keys ascend
            if (value.is_string()) {
                summary = QString::fromStdString(value.get<std::string>());
                break;
            }
        row.setSummary(summary);
    }
    // Comes after the branches above, so that the error also replaces a path or partial output
    // they put there.
    if (step.state == failedState)
        row.setResult(step.errorMessage.value_or(QStringLiteral("the tool failed")));

    if (written)
        m_host.wrote(*written);
    store(row);
    m_host.ran(row);
    if (step.state == done && !row.result().isEmpty())
        if (const auto output = m_host.onOutput())
            output(row.result());
}

void SessionCore::adoptGeminiSubagents(const std::vector<GeminiSubagent>& subagents, qint64 index, const QString& state)
{
    for (std::size_t i = 0; i < subagents.size(); ++i) {
        const GeminiSubagent& agent = subagents[i];
        // The first sub-agent takes the step's own row id and the others add their position:
        // gemini-3-5, then gemini-3-5-1. Updates find the right rows only while agy keeps the list
        // in the same order.
        const QString id = i == 0 ? geminiRowID(index) : geminiRowID(index) + QLatin1Char('-') + QString::number(i);
        const auto existing = firstIndex(id);
        HarnessItem row = existing ? m_host.items()[*existing] : HarnessItem(id, HarnessItem::Kind::tool);
        row.setName(QStringLiteral("Subagent"));
        row.setSummary(agent.type);
        row.setInput({{"type", agent.type.toStdString()}, {"conversation", agent.conversation.toStdString()}, {"log", agent.log.toStdString()}});
        row.setStatus(state == done ? HarnessItem::Status::ok : state == failedState ? HarnessItem::Status::error : HarnessItem::Status::pending);
        row.setIsError(state == failedState);
        if (state == failedState)
            row.setResult(QStringLiteral("the subagent failed"));
        else if (state == done)
            row.setResult(geminiSubagentMedia(agent.log).join(QLatin1Char('\n')));
        else
            row.setResult(QString());
        store(row);
        // Each finished row's log is remembered once, even if it held no media yet, so that
        // refreshGeminiSubagents can read it again later.
        if (state == done && !agent.log.isEmpty()
            && std::none_of(m_geminiSubagentLogs.begin(), m_geminiSubagentLogs.end(), [&](const auto& pair) { return pair.first == id; }))
            m_geminiSubagentLogs.emplace_back(id, agent.log);
    }
}

// Reads the remembered logs again, since media may be written after the step was reported done. An
// empty reading never wipes what a row shows, and only rows that ended well and whose media differ
// are updated.
void SessionCore::refreshGeminiSubagents()
{
    for (const auto& [id, log] : m_geminiSubagentLogs) {
        const QString media = geminiSubagentMedia(log).join(QLatin1Char('\n'));
        if (media.isEmpty())
            continue;
        const auto index = firstIndex(id);
        if (!index)
            continue;
        const HarnessItem& row = m_host.items()[*index];
        if (row.status() == HarnessItem::Status::ok && row.result() != media)
            update(*index, [&](HarnessItem& item) { item.setResult(media); });
    }
}

// Reads the log as one JSON object per line and collects the uri of each media entry. An invalid
// URL, a path that isn't absolute or an unreadable file gives an empty list, which callers treat
// as no media.
QStringList SessionCore::geminiSubagentMedia(const QString& location)
{
    QString path = location;
    if (location.startsWith(QLatin1String("file://"))) {
        const QUrl url(location, QUrl::StrictMode);
        if (!url.isValid())
            return {};
        path = url.toLocalFile();
    }
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    // A path the engine named: read without waiting, a regular file only.
    const std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes)
        return {};
    QStringList media;
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    for (const QString& line : QString::fromUtf8(*bytes).split(lineBreaks, Qt::SkipEmptyParts)) {
        const QByteArray bytes = line.toUtf8();
        // With exceptions off, a line that isn't JSON, such as one only half written, doesn't
        // throw and end the reading.
        const Json object = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        const Json* list = jsonField::objects(object, "media");
        if (!list)
            continue;
        for (const Json& entry : *list) {
            auto uri = jsonField::string(entry, "uri");
            if (!uri)
                continue;
            if (uri->startsWith(QLatin1String("file://")))
                if (const QUrl url(*uri, QUrl::StrictMode); url.isValid())
                    uri = url.toLocalFile();
            // Compared after file URLs became paths, so the same file named both ways is listed
            // once, at its first place.
            if (!media.contains(*uri))
                media << *uri;
        }
    }
    return media;
}

// Each system message is also a chance to refresh sub-agent media, even when its text is blank.
// The note is written once per step, and later updates with the same index leave it unchanged.
void SessionCore::noteGeminiSystemMessage(const std::optional<QString>& text, qint64 index)
{
    refreshGeminiSubagents();
    const QString trimmed = text.value_or(QString()).trimmed();
    const QString id = geminiRowID(index);
    if (!trimmed.isEmpty() && !firstIndex(id))
        append(HarnessItem(id, HarnessItem::Kind::note, trimmed));
}

} // namespace mirovanti
