// An agy turn that failed on a used-up quota: the offer to send it again now,
// by itself once the quota resets, or not at all.

#include "app/Harness/Session/HarnessSession.h"

#include "app/Harness/Parts/AgyQuota.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/LocalHost.h"
#include "app/Models/EngineProfiles.h"
#include "app/Remote/PhonePush.h"
#include "core/Session/SessionCore.h"

#include <QLocale>
#include <QTimer>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// These labels are also the answer's identity: answerAgyQuotaQuestion compares the chosen text
// with them, so the card and the comparison must share the same strings.
const QString retryNow = QStringLiteral("Retry now");
const QString retryAtReset = QStringLiteral("Retry when the quota resets");
const QString leaveIt = QStringLiteral("Leave it");

} // namespace

void HarnessSession::offerAgyQuotaRetry()
{
    // One offer stands at a time; a second failure while it is open adds no second card.
    if (m_agyQuotaRetry)
        return;
    const auto active = activeTurn();
    QString prompt;
    // The prompt to resend is the active turn's. Without one, the rows are searched from the end
    // for the newest user row, and the prompt stays empty when there is none.
    if (active) {
        prompt = active->prompt;
    } else {
        for (auto row = m_items.rbegin(); row != m_items.rend(); ++row)
            if (row->kind() == HarnessItem::Kind::user) {
                prompt = row->text();
                break;
            }
    }
    // This id ties the offer, the question card and the transcript row together. With no active
    // turn a new UUID keeps it unique.
    const QString id = QStringLiteral("agy-quota-") + uuidText(active ? active->id : QUuid::createUuid());
    // The offer is stored before the quota query starts, so a repeated call returns early and the
    // reply can tell whether its offer still stands. The reset time is unknown until then.
    m_agyQuotaRetry = AgyQuotaRetry {id, prompt, std::nullopt};
    m_agyQuotaPaused = true;
    const auto role = launchRole();
    const QString model = role ? role->model : QString();
    const Environment environment = GeminiProfiles::shared().environment(launchProfileID(HarnessProvider::gemini));
    // The quota query runs agy, so it waits off the main thread.
    receivedBy(this, QtConcurrent::run([environment] { return AgyQuota::probe(environment, LocalHost::shared()); }))
        .then(this, [this, id, model](const std::vector<AgyQuota::Bucket>& buckets) {
            // While the query ran the session may have closed, or the offer been cancelled or
            // replaced by one with another id; a late reply must then show no card.
            if (isClosed || !m_agyQuotaRetry || m_agyQuotaRetry->id != id)
                return;
            const std::optional<AgyQuota::Bucket> bucket = AgyQuota::exhausted(buckets, model);
            // Without an exhausted bucket, or with one that names no reset, the time stays empty
            // and the card below offers two choices instead of three.
            m_agyQuotaRetry->reset = bucket ? bucket->reset : std::nullopt;
            const QString quotaNote = AgyQuota::note(model, bucket);
            appendNote(quotaNote, true);
            UserQuestionRequest::Question question;
            question.question = quotaNote + QStringLiteral(". What next?");
            question.header = QStringLiteral("agy quota");
            question.options.push_back({retryNow, QStringLiteral("Send the same turn again")});
            if (m_agyQuotaRetry->reset)
                question.options.push_back(
                    {retryAtReset, QStringLiteral("Waits until %1 and sends it again automatically")
                                       .arg(QLocale().toString(m_agyQuotaRetry->reset->toLocalTime(),
                                                               QLocale::ShortFormat))});
            question.options.push_back({leaveIt, QStringLiteral("Keep the conversation; send something yourself later")});
            UserQuestionRequest card;
            card.id = id;
            card.questions = {question};
            std::vector<UserQuestionRequest> questions = m_userQuestions;
            questions.push_back(card);
            setUserQuestions(std::move(questions));
            activityClock.lastActivity = QDateTime::currentDateTimeUtc();
            PhonePush::shared().emitAlert(this->id, PhonePush::Kind::waiting, QStringLiteral("question:") + question.question,
                                          question.question);
            // The row's id is "question-" plus the offer's id, which is how answerAgyQuotaQuestion
            // finds this row again and replaces its text with the choice.
            core().append(HarnessItem(QStringLiteral("question-") + id, HarnessItem::Kind::note, question.question));
        });
}


// Takes an answer only if it belongs to the standing offer and its card is still open, then closes
// the card and acts on the choice. A stale id or an unknown label changes nothing.
void HarnessSession::answerAgyQuotaQuestion(const QString& id, const UserQuestionRequest::Answers& answers)
{
    if (!m_agyQuotaRetry || m_agyQuotaRetry->id != id)
        return;
    const auto card = std::find_if(m_userQuestions.begin(), m_userQuestions.end(),
                                   [&](const UserQuestionRequest& question) { return question.id == id; });
    if (card == m_userQuestions.end() || card->questions.empty())
        return;
    const UserQuestionRequest::Question& question = card->questions.front();
    const auto answer = answers.constFind(question.question);
    // Answers are keyed by the question's text. Free text that is not one of the card's labels is
    // refused, so a retry at the reset cannot be chosen when the card did not list it.
    if (answer == answers.cend()
        || std::none_of(question.options.begin(), question.options.end(),
                        [&](const auto& option) { return option.label == answer.value(); }))
        return;
    // Copied before setUserQuestions replaces the list that the question reference points into.
    const QString choice = answer.value();
    const QString rowID = QStringLiteral("question-") + id;
    for (std::size_t index = 0; index < m_items.size(); ++index)
        if (m_items[index].id() == rowID)
            updateItem(index, [&](HarnessItem& row) { row.setText(QStringLiteral("agy quota: ") + choice); });
    std::vector<UserQuestionRequest> questions = m_userQuestions;
    std::erase_if(questions, [&](const UserQuestionRequest& question) { return question.id == id; });
    setUserQuestions(std::move(questions));
    // A copy, because cancelAgyQuotaRetry empties the member before the prompt is used.
    const AgyQuotaRetry offer = *m_agyQuotaRetry;
    // The offer and the pause are cleared before the turn is queued. Any label that matches
    // neither branch, "Leave it" included, leaves both in place.
    if (choice == retryNow) {
        cancelAgyQuotaRetry();
        enqueueTurn(offer.prompt, false, std::nullopt, std::nullopt, false);
    } else if (choice == retryAtReset && offer.reset) {
        // A fresh token marks this wait. The single-shot timer itself is never stopped; it does
        // nothing when the token has changed or been cleared.
        const QUuid timer = QUuid::createUuid();
        m_agyQuotaTimer = timer;
        // A reset already past still waits the five seconds.
        const qint64 wait = std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(*offer.reset)) + 5000;
        // A reset 60 seconds away fires after 65,000 ms, and one ten minutes past after 5,000 ms.
        QTimer::singleShot(std::chrono::milliseconds(wait), this, [this, timer, offer] {
            if (m_agyQuotaTimer != timer || isClosed || !m_agyQuotaRetry || m_agyQuotaRetry->id != offer.id)
                return;
            cancelAgyQuotaRetry();
            enqueueTurn(offer.prompt, false, std::nullopt, std::nullopt, false);
        });
    }
}

// Withdraws the offer, whether it is open, answered or waiting on its timer. Calling it without an
// offer only clears the timer token and the pause.
void HarnessSession::cancelAgyQuotaRetry()
{
    m_agyQuotaTimer.reset();
    // The member is emptied before the core is told to close the card, so a call that came back
    // here would find no offer left.
    if (const auto offer = std::exchange(m_agyQuotaRetry, std::nullopt))
        core().closeUserQuestions(offer->id);
    m_agyQuotaPaused = false;
}

} // namespace mirovanti
