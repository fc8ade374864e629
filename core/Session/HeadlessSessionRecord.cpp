/*
 * Converts transcript rows, pending questions and the session record to JSON and back. Free-form
 * parts, such as a row's input or a question list, are kept as JSON text inside a byte field, so
 * reading them takes two steps: decode the field, then parse its text. Both steps throw on bad
 * data, and parse errors are rethrown with the path of the field they came from. The writing and
 * reading halves of each type must keep the same key names.
 */
#include "core/Session/HeadlessSessionRecord.h"

#include "core/Harness/BrowserTranscriptRow.h"

namespace mirovanti {

namespace {

// Compact JSON text; text that is not UTF-8 cannot be written and throws.
QByteArray headlessJsonText(const Json& value, const char* what)
{
    try {
        return QByteArray::fromStdString(value.dump());
    } catch (const Json::exception& error) {
        throw Error(QStringLiteral("The %1 cannot be written as JSON: %2").arg(QLatin1String(what), QString::fromUtf8(error.what())));
    }
}

// Stored JSON text of an input: an object, or an array read as an empty input.
Json headlessStoredInput(const QByteArray& text, const QStringList& path)
{
    Json parsed;
    try {
        parsed = parseJson(text);
    } catch (const DecodeError& error) {
        // The parser sees just the inner text, so the error is raised again with the path of the
        // field that held it.
        throw DecodeError(DecodeError::Kind::DataCorrupted, path, error.description());
    }
    if (parsed.is_object())
        return parsed;
    if (parsed.is_array())
        return Json::object();
    // Valid JSON of another kind, such as null, 3 or "text", is refused rather than read as empty.
    throw DecodeError(DecodeError::Kind::DataCorrupted, path, QStringLiteral("The input is not a JSON object or array."));
}

} // namespace

// A row without an input is refused at writing time, because item() requires that key and could
// not read the row back.
Json HeadlessStoredItem::toJson(const HarnessItem& item)
{
    const BrowserTranscriptRow row = BrowserTranscriptRow::from(item);
    if (!row.input)
        throw Error(QStringLiteral("The input of the row %1 cannot be written as JSON.").arg(item.id()));
    return row.toJson();
}

// The row supplies all other fields; the input is decoded again from its own text and replaces the
// row's, so a damaged input throws with its path.
HarnessItem HeadlessStoredItem::item(const JsonDecoder& decoder)
{
    const BrowserTranscriptRow row = BrowserTranscriptRow::fromJson(decoder);
    const QByteArray text = decoder.keyed().decode<QByteArray>("input");
    HarnessItem::Fields fields = row.item().fields();
    fields.input = headlessStoredInput(text, decoder.path() << QStringLiteral("input"));
    return HarnessItem(std::move(fields));
}

// Flattens the request into two independent JSON texts. request() reads the question list with the
// decoder of UserQuestionRequest::Question, so the keys written here must be those that decoder
// expects.
HeadlessStoredQuestion::HeadlessStoredQuestion(const UserQuestionRequest& request)
    : id(request.id), source(request.source), answersAsTurn(request.answersAsTurn)
{
    input = headlessJsonText(request.input, "input of a question");
    Json list = Json::array();
    for (const UserQuestionRequest::Question& question : request.questions) {
        Json options = Json::array();
        for (const UserQuestionRequest::Question::Option& option : question.options)
            options.push_back({{"label", option.label}, {"description", option.description}});
        list.push_back({{"question", question.question},
                        {"header", question.header},
                        {"multiSelect", question.multiSelect},
                        {"options", std::move(options)}});
    }
    questions = headlessJsonText(list, "question");
}

// Rebuilds the request from both texts. The fields are parsed separately, so an error names either
// "questions" or "input"; an input stored as an array comes back as an empty object.
UserQuestionRequest HeadlessStoredQuestion::request() const
{
    Json list;
    try {
        list = parseJson(questions);
    } catch (const DecodeError& error) {
        throw DecodeError(DecodeError::Kind::DataCorrupted, {QStringLiteral("questions")}, error.description());
    }
    UserQuestionRequest request;
    request.id = id;
    // The list is rooted at "questions", so an error in a single question is reported beneath that
    // key.
    request.questions = JsonDecoder(list, {QStringLiteral("questions")}).decode<std::vector<UserQuestionRequest::Question>>();
    request.input = headlessStoredInput(input, {QStringLiteral("input")});
    request.answersAsTurn = answersAsTurn;
    request.source = source;
    return request;
}

// Writing tests for inferred and fromJson() tests for protocol, yet both values survive the round
// trip because each is written under its own word.
Json HeadlessStoredQuestion::toJson() const
{
    return {{"id", id},
            {"questions", questions},
            {"input", input},
            {"source", source == UserQuestionRequest::Source::inferred ? "inferred" : "protocol"},
            {"answersAsTurn", answersAsTurn}};
}

// Leaves both JSON texts unparsed, so a damaged question is not noticed until request() is called.
HeadlessStoredQuestion HeadlessStoredQuestion::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HeadlessStoredQuestion question;
    question.id = keyed.decode<QString>("id");
    question.questions = keyed.decode<QByteArray>("questions");
    question.input = keyed.decode<QByteArray>("input");
    question.source = keyed.decode<QString>("source") == QLatin1String("protocol") ? UserQuestionRequest::Source::protocol
                                                                                    : UserQuestionRequest::Source::inferred;
    question.answersAsTurn = keyed.decode<bool>("answersAsTurn");
    return question;
}

Json HeadlessSession::HandoffRetry::toJson() const
{
    return {{"summary", summary}, {"note", note}};
}

// Both keys are required: settleResume() uses the summary and the note together.
HeadlessSession::HandoffRetry HeadlessSession::HandoffRetry::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("summary"), keyed.decode<QString>("note")};
}

// Plain assignments write keys that are present in every record, while putIfPresent() handles the
// optionals. A new field needs an entry here and in fromJson(), or it is lost at the next save and
// load.
Json HeadlessRecord::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["projectID"] = projectID;
    putIfPresent(json, "designID", designID);
    putIfPresent(json, "parent", parent);
    putIfPresent(json, "kind", kind);
    putIfPresent(json, "profile", profile);
    putIfPresent(json, "profileHome", profileHome);
    json["provider"] = provider;
    putIfPresent(json, "model", model);
    putIfPresent(json, "effort", effort);
    putIfPresent(json, "permission", permission);
    json["title"] = title;
    putIfPresent(json, "name", name);
    json["titleAttempted"] = titleAttempted;
    putIfPresent(json, "automaticTitle", automaticTitle);
    // Written through referenceSeconds() and read back by the QDateTime decoder, so the two must
    // agree on the form of a date.
    json["createdAt"] = referenceSeconds(createdAt);
    putIfPresent(json, "claudeSessionID", claudeSessionID);
    putIfPresent(json, "codexThreadID", codexThreadID);
    putIfPresent(json, "geminiThreadID", geminiThreadID);
    json["clientTurnIDs"] = clientTurnIDs;
    putIfPresent(json, "report", report);
    json["closed"] = closed;
    json["counter"] = counter;
    json["codexTurn"] = codexTurn;
    json["geminiTurn"] = geminiTurn;
    putIfPresent(json, "pendingHandoffSummary", pendingHandoffSummary);
    putIfPresent(json, "handoffRetry", handoffRetry);
    json["questions"] = questions;
    // Zero and an absent key mean the same: fromJson() falls back to 0, so a record with no
    // archived rows reads back unchanged.
    if (archivedRows != 0)
        json["archivedRows"] = archivedRows;
    putIfPresent(json, "archivedLastID", archivedLastID);
    putIfPresent(json, "compaction", compaction);
    return json;
}

// A missing required key throws and the whole record fails to read. titleAttempted and
// archivedRows have defaults, so a record without them still loads. The provider stays raw text,
// and whether it names a known engine is left to the caller.
HeadlessRecord HeadlessRecord::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // Designated initializers must follow the order in which HeadlessRecord declares its members;
    // moving a member there means moving its line here.
    return {
        .id = keyed.decode<QUuid>("id"),
        .projectID = keyed.decode<QUuid>("projectID"),
        .designID = keyed.decodeIfPresent<QUuid>("designID"),
        .parent = keyed.decodeIfPresent<QUuid>("parent"),
        .kind = keyed.decodeIfPresent<QString>("kind"),
        .profile = keyed.decodeIfPresent<QString>("profile"),
        .profileHome = keyed.decodeIfPresent<QString>("profileHome"),
        .provider = keyed.decode<QString>("provider"),
        .model = keyed.decodeIfPresent<QString>("model"),
        .effort = keyed.decodeIfPresent<QString>("effort"),
        .permission = keyed.decodeIfPresent<QString>("permission"),
        .title = keyed.decode<QString>("title"),
        .name = keyed.decodeIfPresent<QString>("name"),
        .titleAttempted = keyed.decode<bool>("titleAttempted", false),
        .automaticTitle = keyed.decodeIfPresent<QString>("automaticTitle"),
        .createdAt = keyed.decode<QDateTime>("createdAt"),
        .claudeSessionID = keyed.decodeIfPresent<QString>("claudeSessionID"),
        .codexThreadID = keyed.decodeIfPresent<QString>("codexThreadID"),
        .geminiThreadID = keyed.decodeIfPresent<QString>("geminiThreadID"),
        .clientTurnIDs = keyed.decode<std::vector<QUuid>>("clientTurnIDs"),
        .report = keyed.decodeIfPresent<EngineWorkerReport>("report"),
        .closed = keyed.decode<bool>("closed"),
        .counter = keyed.decode<qint64>("counter"),
        .codexTurn = keyed.decode<int>("codexTurn"),
        .geminiTurn = keyed.decode<int>("geminiTurn"),
        .pendingHandoffSummary = keyed.decodeIfPresent<QString>("pendingHandoffSummary"),
        .handoffRetry = keyed.decodeIfPresent<HeadlessSession::HandoffRetry>("handoffRetry"),
        .questions = keyed.decode<std::vector<HeadlessStoredQuestion>>("questions"),
        .archivedRows = keyed.decode<qint64>("archivedRows", 0),
        .archivedLastID = keyed.decodeIfPresent<QString>("archivedLastID"),
        .compaction = keyed.decodeIfPresent<TranscriptCompaction>("compaction"),
    };
}

} // namespace mirovanti
