/*
 * Turns the wording and codes of engine errors into a resume outcome or a failure kind. Both
 * classifiers rest on the same two wording tests, and neither takes a message for a sign-in
 * problem when it also reads as a rate limit. The code readers reduce a JSON value to the optional
 * integer that the failure classifier accepts, and the kind it returns selects the prefix of the
 * note.
 */
#include "core/Session/SessionOutcomes.h"

#include <QRegularExpression>
#include <cmath>

namespace mirovanti {

namespace {

const QRegularExpression& rateLimitPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\b429\\b|rate[ _-]?limit|quota|too many requests|usage limit|resource[ _]exhausted"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// "log in" counts only as a word of its own, not inside a path or a name.
const QRegularExpression& signInPattern()
{
    // The lookarounds let "run login again" match but not "/bin/login" or "login-helper".
    static const QRegularExpression pattern(
        QStringLiteral("\\b401\\b|unauthori[sz]ed|unauthenticated|not logged in|(?<![\\w/.-])log ?in(?![\\w/.-])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool rateLimitWording(const QString& message)
{
    return rateLimitPattern().match(message).hasMatch();
}

bool signInWording(const QString& message)
{
    return signInPattern().match(message).hasMatch();
}

} // namespace

std::optional<SessionResumeOutcome> SessionResumeOutcome::classify(HarnessProvider provider, const QString& message)
{
    const QString lower = message.toLower();
    // Compared with its case intact, unlike the Codex phrases below, which are sought in the
    // lowercased text and so must be written in lowercase.
    if (provider == HarnessProvider::claude && message.contains(QLatin1String("No conversation found with session ID")))
        return historyLost();
    if (provider == HarnessProvider::codex) {
        static const QLatin1String phrases[] = {
            QLatin1String("no rollout found for thread id"), QLatin1String("no rollout found for conversation id"),
            QLatin1String("no saved session found with id"), QLatin1String("thread not found")};
        for (const auto& phrase : phrases)
            if (lower.contains(phrase))
                return historyLost();
    }
    // A message that also reads as a rate limit gives no outcome here, since it doesn't show that
    // the session is out of reach.
    if (signInWording(message) && !rateLimitWording(message))
        return unavailable(message);
    if (lower.contains(QLatin1String("couldn't start ")))
        return unavailable(message);
    return std::nullopt;
}

namespace SessionFailureKind {

Kind classify(std::optional<qint64> code, const QString& message)
{
    if (code == 401)
        return Kind::authRequired;
    if (code == 429)
        return Kind::rateLimited;
    const bool rateLimit = rateLimitWording(message);
    const bool signIn = signInWording(message);
    // Equal means neither wording was found or both were, so the text can't settle the kind.
    if (rateLimit == signIn)
        return Kind::generic;
    return rateLimit ? Kind::rateLimited : Kind::authRequired;
}

QString note(Kind kind, const QString& message)
{
    switch (kind) {
    case Kind::rateLimited: return QStringLiteral("Rate limited — wait before sending again: ") + message;
    case Kind::authRequired: return QStringLiteral("Not signed in — sign in to the CLI, then send again: ") + message;
    case Kind::generic: return message;
    }
    return message;
}

namespace {

std::optional<qint64> decimalText(const Json& value)
{
    // Checked before converting, so " 42" and "4.0" give nothing; digits too large for 64 bits
    // pass here and are dropped through `ok`.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = QString::fromStdString(value.get<std::string>());
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

constexpr double int64Bound = 9223372036854775808.0; // 2^63

} // namespace

std::optional<qint64> code(const Json* value)
{
    if (!value)
        return std::nullopt;
    // Unsigned values count as integers too, and one above INT64_MAX would turn negative in the
    // conversion.
    if (value->is_number_integer())
        return value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                   ? std::nullopt
                   : std::optional(value->get<qint64>());
    if (value->is_number_float()) {
        const double number = std::trunc(value->get<double>());
        // Converting a double outside the range of qint64 is undefined. 2^63 itself doesn't fit
        // but -2^63 does, hence >= on one side and < on the other.
        if (!std::isfinite(number) || number >= int64Bound || number < -int64Bound)
            return std::nullopt;
        return qint64(number);
    }
    if (value->is_string())
        return decimalText(*value);
    return std::nullopt;
}

std::optional<qint64> wholeCode(const Json* value)
{
    // 429.5 gives nothing while 429.0 goes on and yields 429; texts and integers are left to
    // code().
    if (value && value->is_number_float() && value->get<double>() != std::trunc(value->get<double>()))
        return std::nullopt;
    return code(value);
}

} // namespace SessionFailureKind

} // namespace mirovanti
