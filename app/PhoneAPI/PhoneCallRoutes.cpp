/*
 * Handlers turn a bad request or a missing service into a ready error response, then chain a
 * continuation onto the service's future that shapes the result as JSON. Where a service's failure
 * must reach the phone, the continuation takes the future itself and answers a thrown error with a
 * 500 or 502. The brief, the knowledge search and the digest share one DailySummaryAccess.
 * callSettings alone answers synchronously, and it changes the PhoneCaller it is given.
 */
#include "app/PhoneAPI/PhoneCallRoutes.h"

#include "app/PhoneAPI/PhoneAPI.h"
#include "app/Remote/DailySummaryAccess.h"
#include "app/Remote/PhoneCaller.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Security/KeychainStore.h"
#include "core/Voice/LiveVoiceKey.h"

#include <QCoreApplication>
#include <QtConcurrent>
#include <algorithm>

namespace mirovanti::PhoneCallRoutes {

namespace {

// Lets an early refusal leave through the same future type as an answer that has to be waited for.
QFuture<PhoneResponse> ready(PhoneResponse response) { return QtFuture::makeReadyFuture(std::move(response)); }

QString describe(const std::exception_ptr& error) { return PhoneCaller::describe(error); }

const QString noSummaries = QStringLiteral("the day's digest is not available");

// The answer of a text the services make, or the error they end in.
QFuture<PhoneResponse> textAnswer(QFuture<QString> made, const char* key)
{
    // The continuation takes the future, not its text: Qt skips a continuation that takes the
    // value when the future holds an exception, and the catch below would then never run.
    return made.then([key](QFuture<QString> done) {
        try {
            return PhoneResponse::ok({ { key, awaitHostResult(done) } });
        } catch (...) {
            return PhoneResponse::error(500, describe(std::current_exception()));
        }
    });
}

Json settingsOf(const PhoneCaller& caller)
{
    QList<int> quiet(caller.quietWeekdays().begin(), caller.quietWeekdays().end());
    // A set has no order of its own; sorting makes the same quiet days give the same list, so {6,
    // 2} is answered as [2, 6].
    std::sort(quiet.begin(), quiet.end());
    Json days = Json::array();
    for (int day : quiet)
        days.push_back(day);
    return { { "enabled", caller.eveningEnabled() }, { "hour", caller.eveningHour() },
        { "minute", caller.eveningMinute() }, { "quiet", days } };
}

// Takes true and false, and the integers 1 and 0 in their place. A missing key, 2 or the text "1"
// gives nullopt, which callSettings takes as "leave the setting alone".
std::optional<bool> bodyBoolean(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end())
        return std::nullopt;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number_integer() && (*it == 0 || *it == 1))
        return *it == 1;
    return std::nullopt;
}

} // namespace

QFuture<PhoneResponse> callBrief(const PhoneRequest& request, std::shared_ptr<DailySummaryAccess> summaries)
{
    const Project* project = PhoneAPI::project(request);
    if (!project)
        return ready(PhoneResponse::error(400, QStringLiteral("project is required")));
    if (!summaries)
        return ready(PhoneResponse::error(500, noSummaries));
    return textAnswer(summaries->brief(*project, QDateTime::currentDateTime()), "brief");
}

QFuture<PhoneResponse> knowledge(const PhoneRequest& request, std::shared_ptr<DailySummaryAccess> summaries)
{
    const Project* project = PhoneAPI::project(request);
    if (!project)
        return ready(PhoneResponse::error(400, QStringLiteral("project is required")));
    const std::optional<QString> query = request.string("q");
    // Trimming serves the check alone: a q of nothing but spaces counts as missing.
    if (!query || query->trimmed().isEmpty())
        return ready(PhoneResponse::error(400, QStringLiteral("q is required")));
    if (!summaries)
        return ready(PhoneResponse::error(500, noSummaries));
    return textAnswer(summaries->knowledge(*project, *query), "text");
}

QFuture<PhoneResponse> pushTest(const PushCenter& push)
{
    // The continuation captures this pointer too, so the notifier lives until its send has
    // finished.
    const std::shared_ptr<const Notifier> notifier = push.notifier();
    return notifier->send(QStringLiteral("Mirovanti"), QStringLiteral("Notifications are working."), std::nullopt)
        .then([notifier, topic = push.topic()](bool sent) {
            return PhoneResponse::ok({ { "sent", sent }, { "topic", topic } });
        });
}

QFuture<PhoneResponse> liveToken(const PhoneRequest& request, std::shared_ptr<const LiveVoiceKeyStorage> key,
                                 const LiveVoiceToken::Transport& transport)
{
    // Refused before the key store is read.
    if (request.method != QLatin1String("POST"))
        return ready(PhoneResponse::error(405, QStringLiteral("Use POST")));
    const QString model = request.string("model").value_or(LiveVoiceToken::defaultModel);
    // The key is read on the pool to keep a slow key store off the GUI thread. A
    // KeychainStore::Failure becomes nullopt, so an unreadable key and an absent one both end in
    // the 409 below.
    return receivedBy(QCoreApplication::instance(), QtConcurrent::run(&PhoneServer::pool(), [key]() -> std::optional<QString> {
        try {
            return key->get();
        } catch (const KeychainStore::Failure&) {
            return std::nullopt;
        }
    }))
        .then(QCoreApplication::instance(),
              [model, transport](const std::optional<QString>& saved) {
                  // Both branches return a future, because minting is itself asynchronous; the
                  // unwrap at the end flattens the nested futures into one.
                  if (!saved || saved->isEmpty())
                      return ready(PhoneResponse::error(
                          409, QStringLiteral("Add your Gemini key on this computer (Settings → Voice)")));
                  return LiveVoiceToken::mint(*saved, model, tokenSeconds, newSessionSeconds, 1, transport,
                                              QDateTime::currentDateTimeUtc())
                      .then([model](QFuture<LiveVoiceToken::Minted> minted) {
                          try {
                              return PhoneResponse::ok(awaitHostResult(minted).json(model));
                          } catch (...) {
                              // The phone gets this fixed text whatever went wrong, where the text
                              // and digest routes pass on the error's description.
                              return PhoneResponse::error(502, QStringLiteral("Couldn't create a voice token. Try again."));
                          }
                      });
              })
        .unwrap();
}

// Each field is judged and applied by itself, and one that is missing or out of range is skipped
// without an error. With 20:15 set, {"hour": 25, "minute": 30} gives 20:30. The answer carries the
// settings as they then stand, which is how the phone learns what was taken.
PhoneResponse callSettings(const PhoneRequest& request, PhoneCaller& caller)
{
    if (request.method == QLatin1String("POST")) {
        if (const std::optional<bool> enabled = bodyBoolean(request.json, "enabled"))
            caller.setEveningEnabled(*enabled);
        if (const std::optional<qint64> hour = request.int_("hour"); hour && *hour >= 0 && *hour <= 23)
            caller.setEveningTime(int(*hour), caller.eveningMinute());
        // Reads the hour back from the caller, so this must follow the hour's step: {"hour": 21,
        // "minute": 5} on 20:15 passes through 21:15 to 21:05.
        if (const std::optional<qint64> minute = request.int_("minute"); minute && *minute >= 0 && *minute <= 59)
            caller.setEveningTime(caller.eveningHour(), int(*minute));
        const auto quiet = request.json.find("quiet");
        // One entry that is not an integer drops the whole list, while integers outside 1 to 7 are
        // dropped one by one. [0, 3, 3, 7] sets {3, 7}, ["3", 4] changes nothing, and [] clears
        // the quiet days.
        if (quiet != request.json.end() && quiet->is_array()
            && std::all_of(quiet->begin(), quiet->end(), [](const Json& day) { return day.is_number_integer(); })) {
            QSet<int> days;
            for (const Json& day : *quiet)
                if (day >= 1 && day <= 7)
                    days.insert(day.get<int>());
            caller.setQuietWeekdays(days);
        }
    }
    return PhoneResponse::ok(settingsOf(caller));
}

QFuture<PhoneResponse> statusDaily(const PhoneRequest& request, std::shared_ptr<DailySummaryAccess> summaries)
{
    const QString failure = QStringLiteral("couldn't write today's summary: ");
    if (!summaries)
        return ready(PhoneResponse::error(500, failure + noSummaries));
    const std::optional<QString> project = request.string("project");
    // Any other value, or none, asks for the digest without a refresh.
    const bool refresh = request.int_("refresh") == 1;
    return summaries->digest(QDateTime::currentDateTime(), project, refresh)
        .then([failure](QFuture<Json> digest) {
            try {
                return PhoneResponse::ok(awaitHostResult(digest));
            } catch (...) {
                return PhoneResponse::error(500, failure + describe(std::current_exception()));
            }
        });
}

} // namespace mirovanti::PhoneCallRoutes
