#pragma once

// What the engines' own status commands say about their sign-in.

#include <QDateTime>
#include <QString>
#include <optional>

namespace mirovanti {

namespace ClaudeAuthStatus {

struct Account {
    std::optional<QString> email;
    std::optional<QString> plan; // the subscription, capitalised, else the sign-in method
    std::optional<QString> organization;
    std::optional<QDateTime> loginExpires;

    // E-mail, plan and the expiry notice at `now`, those present joined
    // with " · "; empty when none is.
    QString summary(const QDateTime& now) const;
    bool operator==(const Account&) const = default;
};

struct Status {
    std::optional<bool> loggedIn; // none: the output did not tell
    std::optional<Account> account; // only when signed in
    bool operator==(const Status&) const = default;
};

// The output of `claude auth status`: the JSON object from the first "{"
// of its lines that are not warnings.
Status parse(const QString& output);

} // namespace ClaudeAuthStatus

namespace CodexAuthStatus {

struct Account {
    QString method; // "ChatGPT" or "API key"
    // The key as the program prints it when that is masked; else masked here
    // to a short prefix and the last four characters.
    std::optional<QString> maskedKey;

    // The method, then " · " and the key when there is one.
    QString summary() const;
    bool operator==(const Account&) const = default;
};

struct Status {
    std::optional<bool> loggedIn;
    std::optional<Account> account;
    bool operator==(const Status&) const = default;
};

// The output and exit status of `codex login status`, its warning lines
// skipped: only warnings tell nothing.
Status parse(const QString& output, qint32 exitStatus);

} // namespace CodexAuthStatus

namespace LoginExpiry {

// How long before the expiry the notice starts: seven days.
inline constexpr double window = 604800;

// An internet date and time (RFC 3339), with or without fractional
// seconds; a time without a zone, or an impossible one, is none.
std::optional<QDateTime> date(const QString& text);

// "Login expired", "Login expires in N days" or "… N hours" within the
// window; none outside it or without a date.
std::optional<QString> notice(const std::optional<QDateTime>& expires, const QDateTime& now);

} // namespace LoginExpiry

} // namespace mirovanti
