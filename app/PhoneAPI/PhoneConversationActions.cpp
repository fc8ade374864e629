/*
 * Carries out what the phone asks of a conversation: each handler finds the session through
 * harness(request), checks the request and answers with the outcome. Sending and answering a
 * question finish later, so they return futures whose last step runs on the application's thread;
 * the other calls answer at once. Status 400 marks a request that cannot be used, 405 a wrong
 * method and 409 a conversation whose present state does not allow the action. answerResponse and
 * queueActionResponse take the session directly and check the method themselves.
 */
#include "app/PhoneAPI/PhoneConversationActions.h"

#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "app/PhoneAPI/PhoneSends.h"
#include "app/PhoneAPI/PhoneUploads.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Harness/HarnessWire.h"
#include "core/Phone/PhoneInput.h"
#include "core/Remote/PhoneLog.h"

#include <QCoreApplication>
#include <QPointer>

namespace mirovanti::PhoneAPI {

namespace {

PhoneResponse noConversation()
{
    return PhoneResponse::error(400, QStringLiteral("no such conversation"));
}

PhoneResponse conflict(const QString& message)
{
    return PhoneResponse::error(409, message);
}

bool isPost(const PhoneRequest& request)
{
    return request.method == QLatin1String("POST");
}

} // namespace

QFuture<PhoneResponse> harnessSend(const PhoneRequest& request)
{
    const auto now = [](PhoneResponse response) { return QtFuture::makeReadyFuture(std::move(response)); };
    // A repeat is answered before the conversation is looked up or its uploads are resolved.
    if (std::optional<PhoneResponse> duplicate = alreadySent(request))
        return now(*duplicate);
    const auto found = harness(request);
    if (!found)
        return now(noConversation());
    HarnessSession& conversation = *found->first;
    std::vector<HarnessAttachment> uploads;
    // A problem with the uploads ends the request here, before the conversation has been given
    // anything.
    try {
        uploads = PhoneUploads::resolve(request, conversation.projectID);
    } catch (const PhoneInput::Problem& problem) {
        return now(PhoneResponse::error(400, problem.message()));
    }
    // Text may be missing when there are uploads; only a message with neither is refused.
    const QString text = request.string("text").value_or(QString());
    if (text.isEmpty() && uploads.empty())
        return now(PhoneResponse::error(400, QStringLiteral("text is required")));
    // Read before the send, which can itself make the conversation busy. A message to an idle
    // conversation thus answers queued=false, even if the log line below already shows busy=true.
    const bool queued = conversation.isBusy();
    // A remote conversation without its link. It does not stop the send here; it only picks the
    // reason given if the send is refused.
    const bool stranded = !conversation.remoteLink && conversation.isStrandedRemote();
    // Only a taken message counts as sent: a refused one may come again.
    return receivedBy(qApp, PhoneUploads::send(text, uploads, conversation, true))
        .then(qApp, [request, queued, stranded, asked = QPointer(&conversation)](QFuture<bool> ended) {
            // The conversation can be deleted while the send is under way, hence the guarded
            // pointer. The request is then not remembered.
            if (!asked)
                return noConversation();
            // The step takes the whole future, not its bool, so it also runs after a failed send,
            // and the exception surfaces here to become a 409 with its text.
            try {
                if (!awaitHostResult(ended))
                    return conflict(stranded
                            ? HarnessSession::RemoteOnlyError().message()
                            : asked->startupError().value_or(QStringLiteral("could not send the message")));
            } catch (const std::exception& error) {
                return conflict(QString::fromUtf8(error.what()));
            }
            const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
            PhoneLog::lifecycle(QStringLiteral("phone-send"),
                QStringLiteral("conversation=%1 busy=%2 queued=%3")
                    .arg(uuidText(asked->id), flag(asked->isBusy()), flag(queued)));
            remember(request);
            // "queued" tells how things stood on arrival, "queuedTurns" what waits now.
            return PhoneResponse::ok({ { "sent", true }, { "queued", queued },
                { "queuedTurns", HarnessWire::queued(asked->queuedUserTurns()) } });
        });
}

PhoneResponse harnessStop(const PhoneRequest& request)
{
    const auto found = harness(request);
    if (!found)
        return noConversation();
    found->first->interrupt();
    return PhoneResponse::ok({ { "stopped", true } });
}

PhoneResponse harnessQuestions(const PhoneRequest& request)
{
    // Checked before the lookup, so a wrong method gets 405 even for an unknown conversation.
    if (request.method != QLatin1String("GET"))
        return PhoneResponse::error(405, QStringLiteral("GET required"));
    const auto found = harness(request);
    if (!found)
        return noConversation();
    return PhoneResponse::ok({ { "userQuestions", HarnessWire::questions(found->first->userQuestions()) } });
}

QFuture<PhoneResponse> harnessAnswer(const PhoneRequest& request)
{
    if (!isPost(request))
        return QtFuture::makeReadyFuture(PhoneResponse::error(405, QStringLiteral("POST required")));
    // Only the conversation named: never the project's selected one instead.
    const std::optional<QString> named = request.string("conversation");
    // A missing or malformed id becomes the null id, which is refused below along with a session
    // whose id differs from the one named.
    const QUuid id = named ? QUuid::fromString(*named) : QUuid();
    const auto found = harness(request);
    if (id.isNull() || !found || found->first->id != id)
        return QtFuture::makeReadyFuture(noConversation());
    return answerResponse(request, *found->first);
}

QFuture<PhoneResponse> answerResponse(const PhoneRequest& request, HarnessSession& conversation)
{
    if (!isPost(request))
        return QtFuture::makeReadyFuture(PhoneResponse::error(405, QStringLiteral("POST required")));
    const auto requestID = request.json.find("requestID");
    const UserQuestionRequest* pending = nullptr;
    // A missing or non-text id matches no question and ends in the same 409 as one already
    // answered.
    if (requestID != request.json.end() && requestID->is_string())
        for (const UserQuestionRequest& question : conversation.userQuestions())
            if (question.id.toStdString() == requestID->get<std::string>())
                pending = &question;
    if (!pending)
        return QtFuture::makeReadyFuture(conflict(QStringLiteral("This question is no longer pending")));
    UserQuestionRequest::Answers answers;
    const auto given = request.json.find("answers");
    // One answer that is not text spoils the whole set: {"A": "yes", "B": 3} is refused with 400,
    // and nothing gathered so far is sent. An empty object passes this test and is left to
    // accepts.
    bool texts = given != request.json.end() && given->is_object();
    if (texts)
        for (const auto& [question, answer] : given->items()) {
            if (!answer.is_string()) {
                texts = false;
                break;
            }
            answers.insert(QString::fromStdString(question), QString::fromStdString(answer.get<std::string>()));
        }
    if (!texts || !pending->accepts(answers))
        return QtFuture::makeReadyFuture(PhoneResponse::error(400, QStringLiteral("Answer every question")));
    // Serves both ways to fail: a delivery that reports false, and one that throws, which skips
    // the then step and lands in onFailed. Neither step touches the conversation, so no guarded
    // pointer is needed.
    const auto refused = [] { return conflict(QStringLiteral("Could not send the answer")); };
    return receivedBy(qApp, conversation.answerQuestionDelivered(pending->id, answers))
        .then(qApp, [refused](bool delivered) {
            return delivered ? PhoneResponse::ok({ { "answered", true } }) : refused();
        })
        .onFailed(qApp, refused);
}

PhoneResponse harnessQueueAction(const PhoneRequest& request)
{
    const auto found = harness(request);
    if (!found)
        return noConversation();
    return queueActionResponse(request, *found->first);
}

PhoneResponse queueActionResponse(const PhoneRequest& request, HarnessSession& conversation)
{
    if (!isPost(request))
        return PhoneResponse::error(405, QStringLiteral("POST required"));
    // Only this exact path resumes; any other path that gets here is handled as an edit.
    if (request.path == QLatin1String("thread/queued/resume")) {
        if (!HarnessBridge::shared().queueNeedsContinuation(conversation, QDateTime::currentDateTimeUtc()))
            return conflict(QStringLiteral("The queue is not ready to continue"));
        if (conversation.remoteLink) {
            conversation.remoteLink->drain(conversation);
        } else {
            // An Error from the local queue is handed to the conversation's engineFailure; the
            // answer below does not carry it.
            try {
                conversation.queue();
                conversation.drainTurns();
            } catch (const Error& error) {
                conversation.engineFailure(error.message());
            }
        }
        return PhoneResponse::ok({ { "resumed", true } });
    }
    const std::optional<QString> named = request.string("id");
    const QUuid id = named ? QUuid::fromString(*named) : QUuid();
    // A copy of the queue, so that the turn found in it stays valid while the session's own queue
    // changes.
    const std::vector<EngineTurn> queued = conversation.queuedUserTurns();
    const auto turn = std::find_if(queued.begin(), queued.end(), [&](const EngineTurn& t) { return t.id == id; });
    if (id.isNull() || turn == queued.end())
        return conflict(QStringLiteral("This message is no longer queued"));
    // The answer carries only text, so taking this turn off the queue would lose its attachments.
    // It is refused while still queued.
    if (!turn->attachments.empty())
        return conflict(QStringLiteral("Has attachments — edit on this computer"));
    const QString text = turn->prompt;
    conversation.cancelQueuedTurn(id);
    // The queue is read again to make sure the turn has left it; otherwise the phone would edit a
    // message that may still be delivered. Editing B in a queue of A, B, C answers B's text and
    // the queue A, C.
    const std::vector<EngineTurn> left = conversation.queuedUserTurns();
    if (std::any_of(left.begin(), left.end(), [&](const EngineTurn& t) { return t.id == id; }))
        return conflict(QStringLiteral("Could not edit the queued message"));
    return PhoneResponse::ok({ { "text", text }, { "queued", HarnessWire::queued(left) } });
}

} // namespace mirovanti::PhoneAPI
