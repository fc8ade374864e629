/*
 * Reads what the Claude and Codex status commands print and words it for display. Each parse first
 * drops the warning lines through CLIWarnings, then answers in three ways: signed in with an
 * account, signed out, or unknown when the output does not tell. Claude's answer is read as JSON,
 * Codex's by fixed phrases together with the exit status. The summary functions join the account's
 * parts, and Claude's adds the notice that LoginExpiry derives from the expiry date and the time
 * passed in.
 */
#include "core/Engines/EngineAuthStatus.h"

#include "core/Foundation/CLIWarnings.h"
#include "core/Foundation/Json.h"
#include "core/Harness/HarnessText.h"

#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

// A missing key and a value that is not a string both give none, so one odd field does not spoil
// the rest of the account.
std::optional<QString> authStatusText(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// The key as shown: the program's own masking when its text has one,
// else a short prefix and the last four characters (nothing of a key too
// short to show any of it safely).
QString maskedCodexKey(const QString& printed)
{
    static const QString maskCharacters = QStringLiteral("*\u2022\u2026");
    if (printed.isEmpty() || std::any_of(printed.begin(), printed.end(), [](QChar c) { return maskCharacters.contains(c); }))
        return printed;
    const QString mask = QStringLiteral("\u2026");
    // At 12 characters seven are shown and five stay hidden. With 11 or fewer only the ellipsis is
    // returned.
    if (printed.size() < 12)
        return mask;
    return printed.left(3) + mask + printed.right(4);
}

// LF, VT, FF, CR, NEL and the Unicode line and paragraph separators. parse uses it to stop the key
// at the end of its line.
bool isCodexLineEnd(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

QString ClaudeAuthStatus::Account::summary(const QDateTime& now) const
{
    QStringList parts;
    for (const std::optional<QString>& part : {email, plan, LoginExpiry::notice(loginExpires, now)})
        if (part)
            parts << *part;
    return parts.join(QStringLiteral(" · "));
}

ClaudeAuthStatus::Status ClaudeAuthStatus::parse(const QString& output)
{
    // Warnings go first because a brace inside one would be taken for the start of the object.
    const QString answer = CLIWarnings::split(output).answer.join(QLatin1Char('\n'));
    const qsizetype brace = answer.indexOf(QLatin1Char('{'));
    if (brace < 0)
        return {};
    // Parsing runs to the end of the text, so anything but white space after the closing brace
    // makes it fail, and the status is then unknown.
    const Json object = Json::parse(answer.mid(brace).toStdString(), nullptr, false);
    if (!object.is_object())
        return {};
    const auto loggedIn = object.find("loggedIn");
    // Once there is an object, a loggedIn that is missing or not a boolean counts as signed out,
    // not as unknown.
    if (loggedIn == object.end() || !loggedIn->is_boolean() || !loggedIn->get<bool>())
        return {false, std::nullopt};
    Account account;
    account.email = authStatusText(object, "email");
    if (const auto subscription = authStatusText(object, "subscriptionType"))
        account.plan = text::capitalisedWords(*subscription);
    else
        account.plan = authStatusText(object, "authMethod");
    account.organization = authStatusText(object, "orgName");
    if (const auto expires = authStatusText(object, "loginExpiresAt"))
        account.loginExpires = LoginExpiry::date(*expires);
    return {true, account};
}

QString CodexAuthStatus::Account::summary() const
{
    if (maskedKey && !maskedKey->isEmpty())
        return method + QStringLiteral(" · ") + *maskedKey;
    return method;
}

CodexAuthStatus::Status CodexAuthStatus::parse(const QString& output, qint32 exitStatus)
{
    const QString text = CLIWarnings::split(output).answer.join(QLatin1Char('\n')).trimmed();
    // A failing exit alone does not prove a sign-out, as the command may have failed for another
    // reason. Only the phrase does; otherwise the status is unknown.
    if (exitStatus != 0) {
        if (text.contains(QLatin1String("Not logged in")))
            return {false, std::nullopt};
        return {};
    }
    // Older codex versions print the first form, current ones the second.
    for (const QLatin1String marker : {QLatin1String("Logged in using an API key - "), QLatin1String("API key configured - ")}) {
        const qsizetype at = text.indexOf(marker);
        if (at < 0)
            continue;
        const qsizetype start = at + marker.size();
        qsizetype end = start;
        while (end < text.size() && !isCodexLineEnd(text[end]))
            ++end;
        const QString key = text::trimmedSpacesAndTabs(QStringView(text).mid(start, end - start));
        return {true, Account {QStringLiteral("API key"), maskedCodexKey(key)}};
    }
    if (text.contains(QLatin1String("Logged in using ChatGPT")))
        return {true, Account {QStringLiteral("ChatGPT"), std::nullopt}};
    // Empty text after a successful exit means that only warnings or nothing came, so the status
    // is unknown. Any other unmatched text counts as signed out.
    if (text.isEmpty())
        return {};
    return {false, std::nullopt};
}

std::optional<QDateTime> LoginExpiry::date(const QString& text)
{
    return parseInternetDate(text);
}

std::optional<QString> LoginExpiry::notice(const std::optional<QDateTime>& expires, const QDateTime& now)
{
    if (!expires)
        return std::nullopt;
    // Seconds until the expiry, negative once it has passed.
    const double left = double(now.msecsTo(*expires)) / 1000.0;
    if (left >= window)
        return std::nullopt;
    if (left <= 0)
        return QStringLiteral("Login expired");
    // Days are cut, not rounded: 47 hours left reads "1 day". Exactly seven days gives no notice,
    // so the largest number shown is 6.
    if (const auto days = qint64(std::trunc(left / 86400)); days >= 1)
        return QStringLiteral("Login expires in %1 day%2").arg(days).arg(days == 1 ? "" : "s");
    const qint64 hours = qint64(std::trunc(left / 3600));
    // Covers everything under two hours, so ten minutes left also reads "1 hour" and never "0
    // hours".
    if (hours < 2)
        return QStringLiteral("Login expires in 1 hour");
    return QStringLiteral("Login expires in %1 hours").arg(hours);
}

} // namespace mirovanti
