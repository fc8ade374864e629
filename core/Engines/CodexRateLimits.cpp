/*
 * Picks Codex's rate-limit answer out of its output lines and turns it into a usage report. A
 * caller tests a line with isAnswer, then hands it to report, which decodes it into a RateAnswer,
 * converts the windows it holds with rateWindow and gathers the credit facts into one note.
 * Decoding and conversion are kept apart, so the JSON type rules live in the fromJson functions
 * and the display rules in rateWindow and report. Trouble with the line ends as an unavailable
 * report with a short reason. No state is kept between calls.
 */
#include "core/Engines/CodexRateLimits.h"

#include "core/Foundation/Json.h"

#include <algorithm>
#include <cmath>

namespace mirovanti::CodexRateLimits {

namespace {

struct RateWindow {
    std::optional<double> usedPercent;
    std::optional<qint64> windowDurationMins;
    std::optional<double> resetsAt;

    static RateWindow fromJson(const JsonDecoder& decoder)
    {
        const KeyedDecoder keyed = decoder.keyed();
        return {keyed.decodeIfPresent<double>("usedPercent"), keyed.decodeIfPresent<qint64>("windowDurationMins"),
                keyed.decodeIfPresent<double>("resetsAt")};
    }
};

// The answer line, decoded strictly by JSON type: a present value of another
// type makes the line unreadable, except inside "credits".
struct RateAnswer {
    // The outer optional says that an error came, the inner one whether it had a message. An error
    // without a message must still count as an error.
    std::optional<std::optional<QString>> error; // present with its optional message
    bool hasResult = false;
    bool hasLimits = false;
    std::optional<RateWindow> primary;
    std::optional<RateWindow> secondary;
    std::optional<QString> balance; // only when "hasCredits" is true
    std::optional<QString> planType;
    std::optional<qint64> resetCredits;

    static RateAnswer fromJson(const JsonDecoder& decoder)
    {
        const KeyedDecoder line = decoder.keyed();
        RateAnswer answer;
        // The value is dropped. The decode runs only so that an id that is not an integer makes
        // the line unreadable.
        line.decodeIfPresent<qint64>("id");
        if (line.hasValue("error"))
            answer.error = line.nested("error").decodeIfPresent<QString>("message");
        if (!line.hasValue("result"))
            return answer;
        answer.hasResult = true;
        const KeyedDecoder result = line.nested("result");
        if (result.hasValue("rateLimitResetCredits"))
            answer.resetCredits = result.nested("rateLimitResetCredits").decodeIfPresent<qint64>("availableCount");
        if (!result.hasValue("rateLimits"))
            return answer;
        answer.hasLimits = true;
        const KeyedDecoder limits = result.nested("rateLimits");
        answer.primary = limits.decodeIfPresent<RateWindow>("primary");
        answer.secondary = limits.decodeIfPresent<RateWindow>("secondary");
        answer.planType = limits.decodeIfPresent<QString>("planType");
        if (limits.hasValue("credits")) {
            const KeyedDecoder credits = limits.nested("credits");
            // Read as raw JSON instead of through decodeIfPresent, so an unexpected type here
            // costs only the balance and not the whole answer.
            const Json& has = credits.json().value("hasCredits", Json());
            const Json& balance = credits.json().value("balance", Json());
            if (has.is_boolean() && has.get<bool>() && balance.is_string())
                answer.balance = QString::fromStdString(balance.get<std::string>());
        }
        return answer;
    }
};

// Without a percentage there is nothing to show, so such a window gives none and report leaves it
// out.
std::optional<EngineUsageWindow> rateWindow(const RateWindow& read)
{
    if (!read.usedPercent)
        return std::nullopt;
    EngineUsageWindow window;
    // Clamped while still a double, so a huge value cannot overflow the integer: 41.6 gives 42,
    // 130 gives 100 and -2 gives 0.
    window.percent = qint64(std::clamp(std::round(*read.usedPercent), 0.0, 100.0));
    if (read.resetsAt)
        if (const QDateTime at = fromUnixSeconds(*read.resetsAt); at.isValid())
            window.resetsAt = at;
    // 300 minutes are five hours and 10080 are seven days. These two exact lengths get their own
    // kinds; other lengths, or none, become "custom".
    const std::optional<qint64> minutes = read.windowDurationMins;
    if (minutes == 300) {
        window.kind = window.group = QStringLiteral("session");
    } else if (minutes == 10080) {
        window.kind = QStringLiteral("weekly_all");
        window.group = QStringLiteral("weekly");
    } else {
        window.kind = QStringLiteral("custom");
        // A custom window of a day (1440 minutes) or more is grouped as weekly. A shorter one, or
        // one without a length, is grouped as session.
        window.group = minutes && *minutes >= 1440 ? QStringLiteral("weekly") : QStringLiteral("session");
        // Whole hours, the rest dropped: 1440 gives "24h" and 90 gives "1h". Without a length no
        // label is set.
        if (minutes)
            window.scopeLabel = QString::number(*minutes / 60) + QLatin1Char('h');
    }
    return window;
}

} // namespace

bool isAnswer(const QByteArray& line)
{
    // The false argument makes bad JSON a discarded value instead of an exception. Such a value is
    // not an object, so ordinary text lines end at the next test.
    const Json value = Json::parse(line.toStdString(), nullptr, false);
    if (!value.is_object())
        return false;
    try {
        // An absent id is an empty optional and so never equals 2. An id of another type throws
        // and also means no.
        return JsonDecoder(value).keyed().decodeIfPresent<qint64>("id") == 2;
    } catch (const DecodeError&) {
        return false;
    }
}

EngineUsageReport report(const QByteArray& line, const QDateTime& now)
{
    RateAnswer answer;
    try {
        answer = RateAnswer::fromJson(JsonDecoder(parseJson(line)));
    } catch (const DecodeError&) {
        return EngineUsageReport::unavailable(QStringLiteral("unreadable output"));
    }
    // Tested before the result, so an error wins even when the line carries both.
    if (answer.error)
        return EngineUsageReport::unavailable(answer.error->value_or(QStringLiteral("codex returned an error")));
    if (!answer.hasResult || !answer.hasLimits)
        return EngineUsageReport::unavailable(QStringLiteral("unrecognized output"));
    EngineUsageReading reading;
    reading.fetchedAt = now;
    reading.plan = answer.planType;
    // Keeps the primary window ahead of the secondary one in the reading. If neither can be used
    // the report is still ok, with no windows.
    for (const auto& read : {answer.primary, answer.secondary})
        if (read)
            if (auto window = rateWindow(*read))
                reading.windows.push_back(std::move(*window));
    QStringList notes;
    if (answer.balance)
        notes << QStringLiteral("Credits: ") + *answer.balance;
    if (answer.resetCredits && *answer.resetCredits >= 1)
        notes << QStringLiteral("%1 reset %2 available")
                     .arg(*answer.resetCredits)
                     .arg(*answer.resetCredits == 1 ? QStringLiteral("credit") : QStringLiteral("credits"));
    // Both parts together read like "Credits: 5 · 1 reset credit available". With neither, the
    // note stays unset rather than empty.
    if (!notes.isEmpty())
        reading.note = notes.join(QStringLiteral(" · "));
    return EngineUsageReport::ok(std::move(reading));
}

} // namespace mirovanti::CodexRateLimits
