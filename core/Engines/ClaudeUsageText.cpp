/*
 * Turns the text Claude Code prints for its usage into percentages and absolute reset times. The
 * JSON envelope is opened first, then its result text is cut into lines, and each line that
 * matches the window pattern becomes one window. A window's reset wording is resolved against the
 * given moment and time zone, because the text names neither a year nor, at times, a zone. Lines
 * of any other wording are passed over, and only when no window is left does the report look for
 * the spending phrases that explain why.
 */
#include "core/Engines/ClaudeUsageText.h"

#include "core/Foundation/Json.h"
#include "core/Harness/HarnessText.h"

#include <QRegularExpression>

namespace mirovanti::ClaudeUsageText {

namespace {

// "·" is U+00B7. Groups: window name, weekly scope, percent, reset text.
const QRegularExpression& claudeWindowLine()
{
    // Group 2 is captured only by the week form, which is how windows() tells a session from a
    // week. "Current week (all models): 45% used" gives "all models" and "45", with group 4 unset
    // as no reset follows.
    static const QRegularExpression pattern(
        QStringLiteral("^Current (session|week \\((.+)\\)): (\\d+)% used(?: \u00B7 resets (.+))?$"));
    return pattern;
}

// Groups: month (first three letters), day, hour, minutes, a or p.
const QRegularExpression& claudeResetText()
{
    // The letters after the first three are swallowed, so "March" reads like "Mar". "Mar 14,
    // 9:30am" gives Mar, 14, 9, 30 and a; "Mar 10 at 3pm" leaves the minutes group unset.
    static const QRegularExpression pattern(
        QStringLiteral("^([a-z]{3})[a-z]* (\\d{1,2})(?: at|,) (\\d{1,2})(?::(\\d{2}))?\\s*([ap])m$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isClaudeLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

std::optional<int> claudeNumber(const QString& digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

EngineUsageReport report(const QByteArray& json, const QDateTime& now, const QTimeZone& timeZone)
{
    // With exceptions turned off, malformed JSON yields a discarded value, which fails the object
    // test below instead of throwing.
    const Json envelope = Json::parse(json.toStdString(), nullptr, false);
    if (!envelope.is_object() || !envelope.contains("result") || !envelope["result"].is_string())
        return EngineUsageReport::unavailable(QStringLiteral("unreadable output"));
    const QString result = QString::fromStdString(envelope["result"].get<std::string>());
    // Windows are tried before the spending phrases, so a text that holds both still reports its
    // limits.
    if (auto read = windows(result, now, timeZone))
        return EngineUsageReport::ok({std::move(*read), now, {}, {}});
    // An account without plan limits (an API key) reports its spending
    // instead; Claude Code words it "Total cost", its current versions
    // "Estimated cost". It is signed in: there are just no limits to show.
    if (result.contains(QLatin1String("Total cost")) || result.contains(QLatin1String("Estimated cost")))
        return EngineUsageReport::unavailable(QStringLiteral("no plan limits"));
    return EngineUsageReport::unavailable(QStringLiteral("unrecognized /usage output"));
}

std::optional<std::vector<EngineUsageWindow>> windows(const QString& result, const QDateTime& now,
                                                      const QTimeZone& timeZone)
{
    std::vector<EngineUsageWindow> out;
    qsizetype start = 0;
    // The index runs one past the last character so that a final line without a line break is read
    // too. A CR LF pair only adds an empty line, which matches nothing.
    for (qsizetype i = 0; i <= result.size(); ++i) {
        if (i < result.size() && !isClaudeLineBreak(result[i]))
            continue;
        const QString line = text::trimmedWhiteSpace(QStringView(result).mid(start, i - start));
        start = i + 1;
        const QRegularExpressionMatch match = claudeWindowLine().match(line);
        if (!match.hasMatch())
            continue;
        bool fits = false;
        // A digit run too long for 64 bits fails the conversion, and its line is skipped rather
        // than shown with a wrong number.
        const qint64 percent = match.captured(3).toLongLong(&fits);
        if (!fits)
            continue;
        EngineUsageWindow window;
        // Shares above the limit are capped: "130% used" becomes 100.
        window.percent = std::min<qint64>(percent, 100);
        // A reset text that cannot be read leaves the time unset, but the window itself is kept.
        if (match.hasCaptured(4))
            window.resetsAt = resetDate(match.captured(4), now, timeZone);
        if (!match.hasCaptured(2)) {
            window.kind = window.group = QStringLiteral("session");
        } else if (match.captured(2) == QLatin1String("all models")) {
            window.kind = QStringLiteral("weekly_all");
            window.group = QStringLiteral("weekly");
        } else {
            window.kind = QStringLiteral("weekly_scoped");
            window.group = QStringLiteral("weekly");
            window.scopeLabel = match.captured(2);
        }
        out.push_back(std::move(window));
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

std::optional<QDateTime> resetDate(const QString& given, const QDateTime& now, const QTimeZone& timeZone)
{
    static const QStringList months = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                       QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                       QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                       QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    QString text = text::trimmedWhiteSpace(given);
    QTimeZone zone = timeZone;
    if (text.endsWith(QLatin1Char(')'))) {
        // For "Mar 14, 9:30am (Europe/Paris)" the bracket opens at 15 of 29 characters, so 29 - 15
        // - 2 = 12 characters are the zone name. An unknown name keeps the caller's zone, yet the
        // brackets are cut off either way, since the pattern must end in am or pm.
        if (const qsizetype open = text.lastIndexOf(QLatin1Char('(')); open >= 0) {
            const QTimeZone named(text.mid(open + 1, text.size() - open - 2).toUtf8());
            if (named.isValid())
                zone = named;
            text = text::trimmedWhiteSpace(QStringView(text).left(open));
        }
    }
    const QRegularExpressionMatch match = claudeResetText().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qsizetype month = months.indexOf(match.captured(1).toLower());
    const auto day = claudeNumber(match.captured(2));
    const auto hour = claudeNumber(match.captured(3));
    const auto minutes = match.hasCaptured(4) ? claudeNumber(match.captured(4)) : std::optional(0);
    if (month < 0 || !day || *day < 1 || *day > 31 || !hour || *hour < 1 || *hour > 12 || !minutes || *minutes > 59)
        return std::nullopt;
    // Twelve wraps to zero before the afternoon is added: 12am is 0, 12pm is 12 and 3pm is 15.
    const int hourOfDay = *hour % 12 + (match.captured(5).compare(QLatin1String("p"), Qt::CaseInsensitive) == 0 ? 12 : 0);
    // A day the month does not have gives no date rather than a day of the next month.
    const auto dateIn = [&](int year) -> std::optional<QDateTime> {
        const QDate date(year, int(month) + 1, *day);
        if (!date.isValid())
            return std::nullopt;
        const QDateTime moment(date, QTime(hourOfDay, *minutes), zone);
        return moment.isValid() ? std::optional(moment) : std::nullopt;
    };
    // The year is taken in the zone of the reset, since around New Year it can differ from the
    // year elsewhere.
    const int year = now.toTimeZone(zone).date().year();
    const auto thisYear = dateIn(year);
    // A reset up to a day old still counts as this year's. Read on December 30, "Jan 2" lies
    // months back and so moves to the next year.
    if (!thisYear || *thisYear >= now.addSecs(-86400))
        return thisYear;
    return dateIn(year + 1);
}

} // namespace mirovanti::ClaudeUsageText
