/*
 * Covers reading the login state that the claude and codex tools print, and the short texts built
 * from it. Each parse returns a status with an optional account: claude prints a JSON object,
 * codex prints prose that is judged together with its exit status. Expected values keep {false,
 * {}}, a reading of signed out, distinct in writing from {}, where the output told nothing. An
 * expiry date read by LoginExpiry's rules ends up in LoginExpiry::notice wording, which is
 * measured against an instant passed in by the caller.
 */
#include "core/Engines/EngineAuthStatus.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Text that does not parse yields an invalid QDateTime without any error, so the literals here
// must be well formed. QDateTime equality compares instants, which lets a time given with an
// offset match its UTC form.
QDateTime utcAt(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

TEST(ClaudeAuthStatus, ReadsTheObjectFromItsFirstBrace)
{
    using Account = ClaudeAuthStatus::Account;
    // Parsing starts at the first brace, which skips the leading "warn" line, and the rest must
    // then be exactly one object. That is why the array fails: from its brace on, a stray "]" is
    // left over.
    const struct {
        const char* output;
        // loggedIn has to be the JSON value true; the string "true" or a missing key reads as
        // signed out, and the email is then dropped. A null subscriptionType falls back to
        // authMethod, unchanged, whereas "team pro" is capitalised word by word. An email of the
        // wrong type is left out without losing the rest.
        ClaudeAuthStatus::Status expected;
    } cases[] = {
        {"warn\n{\"loggedIn\":true,\"email\":\"a@b.c\",\"subscriptionType\":\"max\"}",
         {true, Account {QStringLiteral("a@b.c"), QStringLiteral("Max"), {}, {}}}},
        {R"({"loggedIn": true, "authMethod": "oauth_token", "orgName": "Acme", "subscriptionType": null})",
         {true, Account {{}, QStringLiteral("oauth_token"), QStringLiteral("Acme"), {}}}},
        {R"({"loggedIn": true, "subscriptionType": "team pro", "email": 7})",
         {true, Account {{}, QStringLiteral("Team Pro"), {}, {}}}},
        {R"({"loggedIn": true, "email": "a@b.c", "loginExpiresAt": "2027-01-02T03:04:05.678Z"})",
         {true, Account {QStringLiteral("a@b.c"), {}, {}, utcAt("2027-01-02T03:04:05.678Z")}}},
        {R"({"loggedIn": true, "loginExpiresAt": "2027-01-02T05:04:05+02:00"})",
         {true, Account {{}, {}, {}, utcAt("2027-01-02T03:04:05Z")}}},
        // A time without a zone is no date; the rest of the account stays.
        {R"({"loggedIn": true, "email": "a@b.c", "loginExpiresAt": "2027-01-02T03:04:05"})",
         {true, Account {QStringLiteral("a@b.c"), {}, {}, {}}}},
        {R"({"loggedIn": false, "email": "a@b.c"})", {false, {}}},
        {R"({"loggedIn": "true"})", {false, {}}},
        {R"({"email": "a@b.c"})", {false, {}}},
        {"Error: not found", {}},
        {"", {}},
        {R"([{"loggedIn": true}])", {}},
        {R"({"loggedIn": true} and more)", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeAuthStatus::parse(QString::fromUtf8(c.output)), c.expected) << c.output;
}

TEST(ClaudeAuthStatus, SummaryJoinsWhatIsKnown)
{
    const QDateTime now = utcAt("2027-01-01T00:00:00Z");
    // 3 * 3600 + 59 is 10859 seconds, which rounds down to 3 whole hours in the summary below.
    const ClaudeAuthStatus::Account full {QStringLiteral("a@b.c"), QStringLiteral("Max"), QStringLiteral("Acme"),
                                          now.addSecs(3 * 3600 + 59)};
    // The organisation is set to Acme but does not appear here, next to a known email.
    EXPECT_EQ(full.summary(now), QStringLiteral("a@b.c · Max · Login expires in 3 hours"));
    EXPECT_EQ((ClaudeAuthStatus::Account {QStringLiteral("a@b.c"), {}, {}, {}}).summary(now), QStringLiteral("a@b.c"));
    // QString treats null and empty as equal, so this accepts either form.
    EXPECT_EQ(ClaudeAuthStatus::Account {}.summary(now), QString());
}

TEST(CodexAuthStatus, ReadsTheStatusCommand)
{
    using Account = CodexAuthStatus::Account;
    const struct {
        const char* output;
        // The exit status matters as well as the text: "Not logged in" with 1 means signed out,
        // but another error with 1 says nothing about the login. With 0, unknown text reads as
        // signed out and blank text as unknown.
        qint32 exitStatus;
        // The key ends at its line and is trimmed. One that already contains asterisks or bullets
        // is kept as printed; a clear one is cut to its first three and last four characters
        // around an ellipsis, and the one-letter key shows the ellipsis alone.
        CodexAuthStatus::Status expected;
    } cases[] = {
        {"Logged in using an API key - sk-***abc\n", 0, {true, Account {QStringLiteral("API key"), QStringLiteral("sk-***abc")}}},
        {"Logged in using an API key -  sk-***abc \t\nmore lines", 0,
         {true, Account {QStringLiteral("API key"), QStringLiteral("sk-***abc")}}},
        // Current codex words the same sign-in so, after a warning.
        {"WARNING: no aliases\nAPI key configured - sk-test-***bcdef\nAuthentication is checked later.", 0,
         {true, Account {QStringLiteral("API key"), QStringLiteral("sk-test-***bcdef")}}},
        {"Logged in using ChatGPT", 0, {true, Account {QStringLiteral("ChatGPT"), {}}}},
        // The API-key form wins over the ChatGPT form.
        {"Logged in using ChatGPT\nLogged in using an API key - k", 0, {true, Account {QStringLiteral("API key"), QStringLiteral("\u2026")}}},
        // A key printed in the clear is masked here.
        {"Logged in using an API key - sk-proj-abcdefghijkl1234", 0,
         {true, Account {QStringLiteral("API key"), QStringLiteral("sk-\u20261234")}}},
        {"API key configured - sk-proj-\u2022\u2022\u2022p1234", 0,
         {true, Account {QStringLiteral("API key"), QStringLiteral("sk-proj-\u2022\u2022\u2022p1234")}}},
        {"Not logged in", 1, {false, {}}},
        {"Error: config unreadable", 1, {}},
        {"", -1, {}},
        {"  \n", 0, {}},
        {"Something else entirely", 0, {false, {}}},
        {"not logged in", 1, {}},
    };
    // "Not logged in" is matched with its capital N, so the lower-case line with exit status 1
    // stays unknown.
    for (const auto& c : cases)
        EXPECT_EQ(CodexAuthStatus::parse(QString::fromUtf8(c.output), c.exitStatus), c.expected) << c.output;
    EXPECT_EQ((Account {QStringLiteral("API key"), QStringLiteral("sk-***abc")}).summary(), QStringLiteral("API key · sk-***abc"));
    // An empty second part must not leave a dangling separator.
    EXPECT_EQ((Account {QStringLiteral("API key"), QString()}).summary(), QStringLiteral("API key"));
}

TEST(LoginExpiry, NoticeAtItsBoundaries)
{
    const QDateTime now = utcAt("2027-03-01T12:00:00Z");
    // Notices start below seven days: 604800 seconds gives none, and 604799 / 86400 rounds down to
    // 6 days. Under one day the unit changes to hours, so 86399 / 3600 gives 23. The last minutes
    // are held at 1 hour, as 60 / 3600 would otherwise print 0, and exactly 0 already counts as
    // expired.
    const struct {
        qint64 secondsLeft;
        std::optional<QString> notice;
    } cases[] = {
        {604800, std::nullopt},
        {604799, QStringLiteral("Login expires in 6 days")},
        {86400, QStringLiteral("Login expires in 1 day")},
        {86399, QStringLiteral("Login expires in 23 hours")},
        {7200, QStringLiteral("Login expires in 2 hours")},
        {7199, QStringLiteral("Login expires in 1 hour")},
        {60, QStringLiteral("Login expires in 1 hour")},
        {0, QStringLiteral("Login expired")},
        {-5, QStringLiteral("Login expired")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoginExpiry::notice(now.addSecs(c.secondsLeft), now), c.notice) << c.secondsLeft;
    // An unknown expiry date produces no notice, the same as one that is far away.
    EXPECT_EQ(LoginExpiry::notice(std::nullopt, now), std::nullopt);
}

TEST(LoginExpiry, DatesAreInternetDatesWithAZone)
{
    // The fraction is a decimal part of a second, so .5 means 500 milliseconds and not 5.
    EXPECT_EQ(LoginExpiry::date(QStringLiteral("2027-01-02T03:04:05.5Z")), utcAt("2027-01-02T03:04:05.500Z"));
    // A negative offset lies behind UTC, so 03:04:05 plus 1:30 gives 04:34:05.
    EXPECT_EQ(LoginExpiry::date(QStringLiteral("2027-01-02T03:04:05-01:30")), utcAt("2027-01-02T04:34:05Z"));
    // Beyond impossible months, days, hours and minutes, the format itself is strict: the T, the
    // zone and the colon in the offset are required, and leading space is not trimmed.
    for (const char* text : {"2027-01-02T03:04:05", "2027-01-02", "tomorrow", "", "2027-13-02T03:04:05Z",
                             "2027-02-30T03:04:05Z", "2027-01-02T03:04:05+0100", "2027-01-02T25:04:05Z",
                             "2027-01-02T03:60:05Z", "2027-01-02 03:04:05Z", " 2027-01-02T03:04:05Z"})
        EXPECT_EQ(LoginExpiry::date(QString::fromLatin1(text)), std::nullopt) << text;
}

} // namespace
