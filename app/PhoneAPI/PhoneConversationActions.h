#pragma once

// What the phone does to a conversation: send to it, stop its turn, answer
// its questions, and take back or resume its queued messages.

#include "core/Phone/PhoneRequest.h"

#include <QFuture>

namespace mirovanti {

class HarnessSession;

namespace PhoneAPI {

// {"sent", "queued", "queuedTurns"}: the message delivered now, or queued
// behind the running turn; the same "clientId" again sends nothing. Answered
// once the message is taken or refused, a refusal with its reason.
QFuture<PhoneResponse> harnessSend(const PhoneRequest& request);
// {"stopped": true}, whether or not a turn ran.
PhoneResponse harnessStop(const PhoneRequest& request);
// GET: {"userQuestions": the questions the engine waits on}.
PhoneResponse harnessQuestions(const PhoneRequest& request);
// POST: the answers of a pending question, for the conversation named by id alone.
QFuture<PhoneResponse> harnessAnswer(const PhoneRequest& request);
QFuture<PhoneResponse> answerResponse(const PhoneRequest& request, HarnessSession& conversation);
// POST "thread/queued/edit" (a message back to the phone for editing) or
// "thread/queued/resume" (a stalled queue delivered now).
PhoneResponse harnessQueueAction(const PhoneRequest& request);
PhoneResponse queueActionResponse(const PhoneRequest& request, HarnessSession& conversation);

} // namespace PhoneAPI
} // namespace mirovanti
