/*
 * Checks the helpers behind a Google sign-in with PKCE: making the verifier and challenge,
 * building form bodies and the authorisation address, then reading the redirect and the ID token
 * that come back. Two small builders wrap a JSON payload as a three-piece token, so a decoding
 * case only has to state its payload. The tests share no state and judge each call by its return
 * value or exception.
 */
#include "app/Remote/GoogleOAuth.h"
#include "core/Foundation/Json.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace mirovanti;
namespace OAuth = mirovanti::GoogleOAuth;

namespace {

// JWT pieces use the URL-safe alphabet without trailing '=' signs, so plain padded base64 would
// not imitate a real token.
QString piece(const QByteArray& json)
{
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString token(const QByteArray& payload)
{
    return piece(R"({"alg":"RS256"})") + '.' + piece(payload) + ".c2ln";
}

TEST(GoogleOAuth, PkceValues)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(
        OAuth::challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const QString verifier = OAuth::verifier();
    // 256 bits at 6 per character round up to 43, the shortest verifier PKCE allows.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(verifier).hasMatch());
    EXPECT_NE(verifier, OAuth::verifier());
}

TEST(GoogleOAuth, FormsSortTheirNamesAndEncodeAllButUnreservedCharacters)
{
    // A bare plus would be read back as a space by a form decoder, so it becomes %2B while the
    // space becomes %20.
    EXPECT_EQ(OAuth::form({ { "b", "x y" }, { "a", "1+1" } }), "a=1%2B1&b=x%20y");
    EXPECT_EQ(OAuth::form({ { "redirect_uri", "http://127.0.0.1:5/oauth2redirect" } }),
        "redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Foauth2redirect");
    EXPECT_EQ(OAuth::form({ { "n", "é~-._" } }), "n=é~-._");
    EXPECT_EQ(OAuth::form({ { "n", "a&b=c" } }), "n=a%26b%3Dc");
}

TEST(GoogleOAuth, IdTokensAreThreePiecesWithAJsonPayload)
{
    const OAuth::Claims read = OAuth::claims(token(R"({"sub":"1","email":"a@b.c","name":"Ada","exp":1700000000.5})"));
    EXPECT_EQ(read.sub, "1");
    EXPECT_EQ(read.email, "a@b.c");
    EXPECT_EQ(read.name, "Ada");
    EXPECT_EQ(read.picture, std::nullopt);
    EXPECT_EQ(read.exp, 1700000000.5);
    // A payload of 2 modulo 4 characters.
    EXPECT_EQ(OAuth::claims(token(R"({"sub":"1","email":"e","exp":1})")).email, "e");

    const QString invalid = QStringLiteral("Google returned an invalid ID token.");
    // In turn: too few pieces, an empty piece among four, a payload outside the base64url
    // alphabet, and too many pieces.
    for (const QString& bad :
        { QStringLiteral("a.b"), QStringLiteral("a..b.c"), QStringLiteral("a.!!.c"), QStringLiteral("a.b.c.d") }) {
        try {
            OAuth::claims(bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const OAuth::Failure& failure) {
            EXPECT_EQ(failure.message(), invalid);
        }
    }
    // This token is well formed but lacks the email, which surfaces as DecodeError instead of
    // Failure, so a caller has two exception types to handle.
    EXPECT_THROW(OAuth::claims(token(R"({"sub":"1","exp":1})")), DecodeError);
}

TEST(GoogleOAuth, TheAuthorisationAddressCarriesItsNineParameters)
{
    const QUrl url = OAuth::authorizationURL(QUrl("https://accounts.example"), "client.apps",
        "http://127.0.0.1:9/oauth2redirect", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "S");
    EXPECT_EQ(url.path(), "/o/oauth2/v2/auth");
    const QUrlQuery query(url);
    // Nine items in total, with nine distinct names checked below, leave no room for an extra or
    // repeated parameter.
    EXPECT_EQ(query.queryItems().size(), 9);
    const std::pair<const char*, const char*> expected[] = {
        { "client_id", "client.apps" },
        { "redirect_uri", "http://127.0.0.1:9/oauth2redirect" },
        { "response_type", "code" },
        { "scope", "openid email profile" },
        { "code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM" },
        { "code_challenge_method", "S256" },
        { "state", "S" },
        { "access_type", "offline" },
        { "prompt", "select_account" },
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(query.queryItemValue(name, QUrl::FullyDecoded), value) << name;
}

TEST(GoogleOAuth, ARedirectMatchesByPathStateAndCode)
{
    const QString base = QStringLiteral("http://127.0.0.1:9");
    EXPECT_EQ(OAuth::callbackCode(QUrl(base + "/oauth2redirect?state=S&code=C"), "S"), "C");
    // The doubled state shows that a later match does not make up for a wrong first one, and the
    // trailing slash that the path must match exactly.
    for (const char* bad :
        { "/oauth2redirect?state=S", "/oauth2redirect?state=X&state=S&code=C", "/oauth2redirect/?state=S&code=C",
            "/oauth2redirect?code=C", "/oauth2redirect?state=&code=C", "/other?state=S&code=C" })
        EXPECT_EQ(OAuth::callbackCode(QUrl(base + bad), "S"), std::nullopt) << bad;
}

} // namespace
