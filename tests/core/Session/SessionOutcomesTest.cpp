/*
 * Pins down how text from an engine's CLI is turned into a decision: whether a session can still
 * be resumed, and what sort of failure has occurred. Both classifiers are driven by tables built
 * from near misses, so neighbouring rows show which word, letter case, provider or code tips the
 * answer. The other tests cover the notes shown to the user, the enum's raw strings and the
 * reading of numeric codes from JSON.
 */
#include "core/Session/SessionOutcomes.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using Kind = SessionFailureKind::Kind;

namespace {

TEST(SessionResumeOutcome, ClassifyTable)
{
    const auto lost = SessionResumeOutcome::historyLost();
    const auto unavailable = [](const char* message) { return SessionResumeOutcome::unavailable(QString::fromUtf8(message)); };
    // An empty optional is the expected answer for a message that settles nothing about resuming.
    const std::optional<SessionResumeOutcome> none;
    struct Case {
        HarnessProvider provider;
        const char* message;
        std::optional<SessionResumeOutcome> expected;
    };
    // This sentence counts for claude only and in this letter case: the codex row and the
    // lower-case row below both give no outcome.
    const char* claudeMissing = "Error: No conversation found with session ID 1234-abcd";
    // The codex phrases match in any letter case, but "thread not found" means nothing for gemini.
    // Wording about logging in gives no outcome for claude until "couldn't start claude" joins it,
    // and a bare "couldn't start" without the engine's name is not enough either. An unavailable
    // outcome carries the whole message.
    const Case cases[] = {
        {HarnessProvider::claude, claudeMissing, lost},
        {HarnessProvider::codex, claudeMissing, none},
        {HarnessProvider::claude, "error: no conversation found with session id 1", none},
        {HarnessProvider::codex, "Error: No conversation found with session ID 1, thread not found", lost},
        {HarnessProvider::codex, "ERROR: Thread Not Found", lost},
        {HarnessProvider::gemini, "ERROR: Thread Not Found", none},
        {HarnessProvider::codex, "No rollout found for thread ID 019a", lost},
        {HarnessProvider::codex, "no rollout found for conversation id x", lost},
        {HarnessProvider::codex, "No saved session found with ID x", lost},
        {HarnessProvider::gemini, "401 unauthorized", unavailable("401 unauthorized")},
        {HarnessProvider::claude, "HTTP 429: please log in", none},
        {HarnessProvider::claude, "HTTP 429: please log in; couldn't start claude", unavailable("HTTP 429: please log in; couldn't start claude")},
        {HarnessProvider::codex, "Couldn't start codex: not found", unavailable("Couldn't start codex: not found")},
        {HarnessProvider::codex, "couldn't start", none},
        {HarnessProvider::claude, "something else broke", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionResumeOutcome::classify(c.provider, QString::fromUtf8(c.message)), c.expected) << c.message;
}

TEST(SessionFailureKind, ClassifyTable)
{
    struct Case {
        std::optional<qint64> code;
        const char* message;
        Kind expected;
    };
    // A code of 401 or 429 overrides the text, while 500 or no code leaves the text to decide.
    // Words and numbers must stand alone: "login" inside a path or "user_login" stays generic, and
    // so does 14290, although it contains 429.
    const Case cases[] = {
        {401, "You exceeded your current quota", Kind::authRequired},
        {429, "not logged in", Kind::rateLimited},
        {{}, "You exceeded your current quota", Kind::rateLimited},
        {500, "You exceeded your current quota", Kind::rateLimited},
        {{}, "The user is not logged in.", Kind::authRequired},
        {{}, "Please log in again", Kind::authRequired},
        {{}, "Login required", Kind::authRequired},
        {{}, "Unauthorised", Kind::authRequired},
        {{}, "HTTP/1.1 401 Unauthorized", Kind::authRequired},
        {{}, "cannot open /home/u/login-helper/run.sh", Kind::generic},
        {{}, "see docs/login for details", Kind::generic},
        {{}, "user_login failed", Kind::generic},
        {{}, "Rate limit reached; log in to raise it", Kind::generic},
        {{}, "HTTP/1.1 429 Too Many Requests", Kind::rateLimited},
        {{}, "request 14290 failed", Kind::generic},
        {{}, "RESOURCE_EXHAUSTED", Kind::rateLimited},
        {{}, "Usage limit reached", Kind::rateLimited},
        {{}, "", Kind::generic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionFailureKind::classify(c.code, QString::fromUtf8(c.message)), c.expected) << c.message;
}

TEST(SessionFailureKind, NotesAndRawValues)
{
    const QString m = QStringLiteral("quota exceeded");
    EXPECT_EQ(SessionFailureKind::note(Kind::rateLimited, m), QStringLiteral("Rate limited — wait before sending again: quota exceeded"));
    EXPECT_EQ(SessionFailureKind::note(Kind::authRequired, m),
              QStringLiteral("Not signed in — sign in to the CLI, then send again: quota exceeded"));
    // A generic failure gets no prefix, so the message comes back unchanged.
    EXPECT_EQ(SessionFailureKind::note(Kind::generic, m), m);
    EXPECT_EQ(enumFromString<Kind>(u"authRequired"), Kind::authRequired);
    EXPECT_EQ(enumFromString<Kind>(u"AuthRequired"), std::nullopt);
    EXPECT_EQ(toString(Kind::rateLimited), QStringLiteral("rateLimited"));
}

TEST(SessionFailureKind, Codes)
{
    // Both readers take a pointer, so that an absent field can be passed as null; the temporary
    // behind the reference lives until the call returns.
    const auto code = [](const Json& value) { return SessionFailureKind::code(&value); };
    const auto whole = [](const Json& value) { return SessionFailureKind::wholeCode(&value); };
    EXPECT_EQ(code("+42"), 42);
    EXPECT_EQ(code("-7"), -7);
    EXPECT_FALSE(code("4 2"));
    EXPECT_FALSE(code(""));
    // A fraction is cut off by code (42.9 gives 42) but refused by wholeCode, which still accepts
    // 429.0.
    EXPECT_EQ(code(42.9), 42);
    EXPECT_FALSE(whole(42.9));
    EXPECT_EQ(whole(429.0), 429);
    EXPECT_FALSE(code(true));
    EXPECT_FALSE(code(Json::object()));
    EXPECT_FALSE(SessionFailureKind::code(nullptr));
    // Twenty digits exceed what a qint64 can hold, so the result is empty and not a wrapped
    // number.
    EXPECT_FALSE(code("99999999999999999999"));
}

} // namespace
