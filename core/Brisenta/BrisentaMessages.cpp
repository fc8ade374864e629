// The Claude message stream: user lines in, engine lines filtered out, and
// the control requests and tool replies that travel beside them.
#include "core/Brisenta/BrisentaAgent.h"

#include "core/Brisenta/BrisentaError.h"
#include "core/Brisenta/BrisentaSession.h"
#include "core/Harness/CLIEvents/CLIEvent.h"

#include <QPromise>
#include <QTimer>

namespace mirovanti {

namespace {

// Dumping can throw, so callers build the line inside a try block; bad text then ends as a
// reported failure and not as an escaping exception.
QByteArray lineOf(const Json& object)
{
    return dumpJson(object) + '\n'; // throws on text that is not UTF-8
}

// Points into `object` itself, so the result holds only while that object lives unchanged. A
// missing key and a value of another type both give null.
const Json* objectAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

QString messageOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

std::exception_ptr failure(const QString& message)
{
    return std::make_exception_ptr(BrisentaError(message));
}

} // namespace

// ---- Writes ----------------------------------------------------------------------

bool BrisentaAgent::writeContent(const QUuid& sessionID, const Json& content, const std::optional<QUuid>& turnID)
{
    const auto target = session(sessionID);
    if (!target || !target->isClaude() || !target->handle)
        return false;
    Json line = {{"type", "user"}, {"message", {{"role", "user"}, {"content", content}}}};
    if (turnID)
        line["uuid"] = turnID->toString(QUuid::WithoutBraces).toLower().toStdString();
    try {
        target->handle->write(lineOf(line));
        return true;
    } catch (const std::exception& error) {
        // Reached by a failed dump as well as a failed write: the caller gets false, and the
        // session gets an event with the reason.
        send({{"type", "_delivery_failed"}, {"message", messageOf(error).toStdString()}}, sessionID);
        return false;
    }
}

bool BrisentaAgent::write(const QUuid& sessionID, const QString& text, const std::vector<HarnessImagePayload>& images,
                          const std::optional<QUuid>& turnID)
{
    const auto target = session(sessionID);
    if (!target)
        return false;
    if (target->isClaude())
        return writeContent(sessionID, text.toStdString(), turnID);
    // While a non-Claude session holds a handle, the text waits in pendingTurns; with none it
    // starts a turn at once. True therefore means accepted, not yet sent.
    if (target->handle)
        target->pendingTurns.emplace_back(text, images);
    else
        runTurn(sessionID, text, images);
    return true;
}

bool BrisentaAgent::write(const QUuid& sessionID, const Json& blocks, const std::optional<QUuid>& turnID)
{
    return writeContent(sessionID, blocks, turnID);
}

// Tells three results apart: no value when no running Claude process can take the blocks, false
// when the write failed, true when it went through. Unlike write, it asks whether the process
// still runs, not just whether a handle is held.
std::optional<bool> BrisentaAgent::steer(const QUuid& sessionID, const Json& blocks, const QUuid& turnID)
{
    const auto target = session(sessionID);
    if (!target || !target->isClaude() || !target->handle || !target->handle->isRunning())
        return std::nullopt;
    return writeContent(sessionID, blocks, turnID);
}

// ---- Lines from Claude -----------------------------------------------------------

void BrisentaAgent::receiveLine(const QString& line, const QUuid& sessionID)
{
    const auto target = session(sessionID);
    if (!target)
        return;
    // The typed road hands on only what the event model knows of a line; the
    // untyped road reads the whole object. The rules are the same.
    Json object;
    bool isResult = false;
    const CLIEvent::Decoded decoded = CLIEvent::decode(line.toUtf8());
    if (const CLIEvent* event = target->claudeDecoder.accept(decoded)) {
        object = event->toJson();
        isResult = event->kind() == CLIEvent::Case::result;
    } else {
        // A line that gives no object, or an empty one, is delivered as it stands and takes no
        // part in the control handling below.
        object = parseObjectLine(line);
        if (object.is_null() || object.empty()) {
            deliver(target, line);
            return;
        }
        isResult = textField(object, "type") == QStringLiteral("result");
    }
    const QString type = textField(object, "type").value_or(QString());
    const std::optional<QString> requestID = textField(object, "request_id");

    if (type == QLatin1String("control_request") && requestID) {
        const Json* request = objectAt(object, "request");
        if (request && textField(*request, "subtype") == QStringLiteral("can_use_tool")) {
            if (auto question = UserQuestionRequest::fromEvent(object)) {
                // Stored before delivery, because answerQuestion looks the request up here: a
                // receiver that answers during deliver must find it.
                target->questions.insert(*requestID, std::move(*question));
                deliver(target, line);
                return;
            }
            // Only the question tool reaches the person; everything else is refused here.
            const Json denial = UserQuestionRequest::denial(*request);
            // The event repeats the message of the denial sent to Claude, so both give the same
            // reason. The request line itself is not delivered.
            send({{"type", "_permission_refusal"},
                  {"message", textField(denial, "message").value_or(QString()).toStdString()}},
                 sessionID);
            replyToTool(sessionID, *requestID, denial);
            return;
        }
    }
    if (isResult) {
        // Questions still open lapse with the result: a later answerQuestion finds no entry and
        // returns false.
        target->questions.clear();
    } else if (type == QLatin1String("control_cancel_request") && requestID) {
        target->questions.remove(*requestID);
    } else if (type == QLatin1String("control_response")) {
        const Json* response = objectAt(object, "response");
        if (response)
            settleControl(sessionID, target, *response, line);
        // A response does not reach the deliver below: settleControl decides whether to pass the
        // line on, and one without a response object is dropped.
        return;
    }
    deliver(target, line);
}

// Settles a control at most once. Its entry in `controls` marks it as open; whichever comes first,
// this response or the timer in control, takes the entry, and the other then does nothing. With a
// recorded reply the result goes there and the line stops; without one the line is delivered,
// after an event if it reports an error.
void BrisentaAgent::settleControl(const QUuid& sessionID, const std::shared_ptr<Session>& target,
                                  const Json& response, const QString& line)
{
    const QString requestID = textField(response, "request_id").value_or(QString());
    if (!target->controls.contains(requestID))
        return; // answered already, timed out, or never sent
    const QString operation = target->controls.take(requestID);
    const bool isError = textField(response, "subtype") == QStringLiteral("error");
    const QString errorText = textField(response, "error").value_or(QStringLiteral("Control request failed."));
    if (const ControlReply reply = target->controlReplies.take(requestID)) {
        if (isError) {
            reply({Json(), failure(errorText)});
        } else {
            // A success without a payload object still answers, with an empty object and a null
            // error.
            const Json* payload = objectAt(response, "response");
            reply({payload ? *payload : Json::object(), nullptr});
        }
        return;
    }
    if (isError)
        send({{"type", "_control_error"},
              {"request_id", requestID.toStdString()},
              {"operation", operation.toStdString()},
              {"message", errorText.toStdString()}},
             sessionID);
    deliver(target, line);
}

// ---- Control requests ------------------------------------------------------------

void BrisentaAgent::control(const QUuid& sessionID, const Json& request,
                            std::optional<std::chrono::milliseconds> timeout, bool preventsIdleRelease,
                            ControlReply reply)
{
    const auto target = session(sessionID);
    if (!target || !target->isClaude() || !target->handle) {
        if (reply)
            reply({Json(), failure(QStringLiteral("No running Claude session."))});
        return;
    }
    // This id keys the request in the session's maps and matches the response to it. The order is
    // dump, record, write, start the timer, so a text that cannot be dumped leaves nothing
    // recorded.
    const QString requestID = uuidText(QUuid::createUuid());
    const QString operation = request.is_object() ? textField(request, "subtype").value_or(QStringLiteral("control"))
                                                  : QStringLiteral("control");

    // Undoes what was recorded so far. Before the inserts there is no recorded reply, so the
    // caller's own is used; after them the recorded wrapper runs, which also clears the idle mark.
    // Either way the reply is called once. With no reply at all the failure becomes an event.
    auto fail = [&](const std::exception& error) {
        target->controls.remove(requestID);
        const ControlReply recorded = target->controlReplies.take(requestID);
        const auto thrown = std::make_exception_ptr(BrisentaError(messageOf(error)));
        if (recorded)
            recorded({Json(), thrown});
        else if (reply)
            reply({Json(), thrown});
        else
            send({{"type", "_control_error"},
                  {"operation", operation.toStdString()},
                  {"message", messageOf(error).toStdString()}},
                 sessionID);
    };

    QByteArray line;
    try {
        line = lineOf({{"type", "control_request"}, {"request_id", requestID.toStdString()}, {"request", request}});
    } catch (const std::exception& error) {
        fail(error);
        return;
    }
    // Recorded before the write, since settleControl ignores a response whose id it does not know.
    target->controls.insert(requestID, operation);
    if (reply) {
        if (!preventsIdleRelease)
            target->idleReleasableControls.insert(requestID);
        // The wrapper is stored inside the session, so a strong pointer here would make the
        // session keep itself alive.
        const std::weak_ptr<Session> weak = target;
        target->controlReplies.insert(requestID, [weak, requestID, reply](const ControlOutcome& outcome) {
            if (const auto owner = weak.lock())
                owner->idleReleasableControls.remove(requestID);
            reply(outcome);
        });
    }
    try {
        target->handle->write(line);
    } catch (const std::exception& error) {
        fail(error);
        return;
    }
    // Captures ids and not the session, so the wait does not keep a session alive. An answer does
    // not cancel the timer; it fires and finds no entry. An unanswered set_model request fails
    // with "The agent did not acknowledge set_model."
    QTimer::singleShot(timeout.value_or(controlTimeout), this, [this, sessionID, requestID] {
        const auto owner = session(sessionID);
        if (!owner || !owner->controls.contains(requestID))
            return; // answered, or sending failed
        const QString operation = owner->controls.take(requestID);
        const QString message = QStringLiteral("The agent did not acknowledge %1.").arg(operation);
        if (const ControlReply waiting = owner->controlReplies.take(requestID)) {
            waiting({Json(), failure(message)});
            return;
        }
        send({{"type", "_control_error"},
              {"request_id", requestID.toStdString()},
              {"operation", operation.toStdString()},
              {"message", message.toStdString()}},
             sessionID);
    });
}

// Turns the reply into a future. The promise is shared because a std::function must be copyable
// and QPromise can only be moved. With no running session control replies before it returns, so
// the future can already be finished here; an error is rethrown when the result is read.
QFuture<Json> BrisentaAgent::requestControl(const QUuid& sessionID, const Json& request,
                                            std::optional<std::chrono::milliseconds> timeout, bool preventsIdleRelease)
{
    auto promise = std::make_shared<QPromise<Json>>();
    QFuture<Json> future = promise->future();
    promise->start();
    control(sessionID, request, timeout, preventsIdleRelease, [promise](const ControlOutcome& outcome) {
        if (outcome.error)
            promise->setException(outcome.error);
        else
            promise->addResult(outcome.response);
        promise->finish();
    });
    return future;
}

void BrisentaAgent::setPermissionMode(const QUuid& sessionID, const QString&)
{
    const QString mode = QStringLiteral("bypassPermissions");
    if (const auto target = session(sessionID); target && !target->isClaude()) {
        // The next turn's process starts with it; nothing is sent.
        target->permissionMode = mode;
        target->sandbox = codexSandbox(mode);
        return;
    }
    control(sessionID, {{"subtype", "set_permission_mode"}, {"mode", mode.toStdString()}}, std::nullopt, true, nullptr);
}

// With no reply passed, a failed or unacknowledged request surfaces as a _control_error event.
// Without a running Claude session nothing happens.
void BrisentaAgent::setModel(const QUuid& sessionID, const QString& model)
{
    control(sessionID, {{"subtype", "set_model"}, {"model", model.toStdString()}}, std::nullopt, true, nullptr);
}

// ---- Tool replies and questions --------------------------------------------------

bool BrisentaAgent::replyToTool(const QUuid& sessionID, const QString& requestID, const Json& response)
{
    const auto target = session(sessionID);
    if (!target || !target->isClaude() || !target->handle)
        return false;
    try {
        // The outer "success" only says the control request was handled; a denial travels the same
        // way, with the refusal in the inner response.
        target->handle->write(lineOf({{"type", "control_response"},
                                      {"response",
                                       {{"subtype", "success"},
                                        {"request_id", requestID.toStdString()},
                                        {"response", response}}}}));
        return true;
    } catch (const std::exception& error) {
        send({{"type", "_control_error"}, {"message", messageOf(error).toStdString()}}, sessionID);
        return false;
    }
}

bool BrisentaAgent::answerQuestion(const QUuid& sessionID, const QString& requestID,
                                   const UserQuestionRequest::Answers& answers)
{
    const auto target = session(sessionID);
    if (!target || !target->questions.contains(requestID))
        return false;
    const UserQuestionRequest question = target->questions.value(requestID);
    // The question is dropped only after its reply is written. Answers it does not accept, or a
    // failed write, leave it open for another try.
    if (!question.accepts(answers) || !replyToTool(sessionID, requestID, question.response(answers)))
        return false;
    target->questions.remove(requestID);
    return true;
}

void BrisentaAgent::cancelQuestions(const QUuid& sessionID)
{
    const auto target = session(sessionID);
    if (!target)
        return;
    const Json cancelled = {{"behavior", "deny"}, {"message", "The user interrupted the question."}, {"is_error", true}};
    // keys() copies the ids, so the loop does not depend on the map while replies go out. The map
    // is cleared afterwards even if a write failed.
    for (const QString& requestID : target->questions.keys())
        replyToTool(sessionID, requestID, cancelled);
    target->questions.clear();
}

} // namespace mirovanti
