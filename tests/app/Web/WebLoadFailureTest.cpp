/*
 * Runs error codes and an HTTP status through WebLoadFailure::fromEngine and checks the verdict
 * for each one. A row of the table pairs a code with its expected kind, whether the user sees the
 * failure and whether the load may be tried again over HTTP. The two checks after the loop cover
 * which message text wins.
 */
#include "app/Web/WebLoadFailure.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(WebLoadFailure, OneTableDecidesWhatIsShownAndWhatIsRetriedOverHTTP)
{
    using Kind = WebLoadFailure::Kind;
    const struct {
        int code;
        Kind kind;
        bool shown;
        bool retried;
    } cases[] = {
        {-3, Kind::cancelled, false, false},
        {-105, Kind::hostNotFound, true, true},
        {-102, Kind::connectionFailed, true, true},
        {-104, Kind::connectionFailed, true, true},
        {-107, Kind::tlsHandshakeFailed, true, true},
        {-202, Kind::certificateUntrusted, true, true},
        {-201, Kind::certificateInvalid, true, true},
        {-200, Kind::certificateInvalid, true, true},
        {404, Kind::httpStatus, false, false},
        {-310, Kind::other, true, false}, // too many redirects
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const WebLoadFailure failure = WebLoadFailure::fromEngine(c.code, QStringLiteral("engine text"));
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.isShown(), c.shown);
        EXPECT_EQ(failure.allowsHttpFallback(), c.retried);
        EXPECT_FALSE(failure.message.isEmpty());
    }
    // A code of the kind "other" passes the engine's text on, while -105 drops it for a fixed
    // sentence.
    EXPECT_EQ(WebLoadFailure::fromEngine(-310, "engine text").message, QStringLiteral("engine text"));
    EXPECT_EQ(WebLoadFailure::fromEngine(-105, "engine text").message,
              QStringLiteral("A server with the specified hostname could not be found."));
}

} // namespace
