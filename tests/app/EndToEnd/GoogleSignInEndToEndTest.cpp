// The desktop's Google sign-in as a person does it: Settings, Account, the
// button; the browser (a stand-in for xdg-open) follows the authorisation
// address back to the program, which exchanges the code with a Google of the
// test's own and keeps the tokens on a Secret Service of its own.

#include "core/Net/LoopbackHttpServer.h"
#include "core/Phone/LinkCrypto.h"
#include "tests/support/FakeCallWorker.h"
#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Builds a token in the three dot-separated parts of a JWT: header, claims and the fixed text
// "sig" where a signature would stand. The email passed in is the one the account pane is later
// expected to show.
QString idTokenFor(const QString& email)
{
    // JWT parts use the URL-safe Base64 alphabet without trailing "=" padding, so plain toBase64()
    // would give a malformed token.
    const auto piece = [](const QByteArray& json) {
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // "exp" counts seconds since the epoch; 3600 more keeps the token current for an hour, well
    // beyond the waits in these tests.
    const Json claims = { { "sub", "sub-1" }, { "email", email.toStdString() }, { "name", "Ada Lovelace" },
        { "exp", double(QDateTime::currentSecsSinceEpoch() + 3600) } };
    return piece(R"({"alg":"RS256"})") + '.' + piece(QByteArray::fromStdString(claims.dump())) + ".sig";
}

class GoogleSignInEndToEnd : public test::EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so the skip
        // has to be checked again here before anything else is started.
        if (IsSkipped())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            SKIP_MISSING("gnome-keyring-daemon is needed (scripts/install-deps installs it)");
        // Listening comes first because the endpoint handed to the program below contains the
        // port, which is read from the running server.
        ASSERT_TRUE(google.listen());
        bus = startSecretService();
        ASSERT_FALSE(bus.isEmpty());

        // The browser: follows the authorisation address to its redirect with a code.
        const QString browser = home.filePath(QStringLiteral("bin/xdg-open"));
        QDir().mkpath(home.filePath(QStringLiteral("bin")));
        QFile script(browser);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script notes the address it was given, then takes redirect_uri and state out of its
        // query. parse_qs decodes the state, so it is quoted again: "a%2Bb" becomes "a+b" and goes
        // back as "a%2Bb". curl then fetches the redirect and keeps the answer in redirect-page,
        // which the first test reads.
        script.write("#!/bin/sh\n"
                     "echo \"$1\" > \"$HOME/opened-url\"\n"
                     "to=$(python3 -c 'import sys,urllib.parse as u;q=u.parse_qs(u.urlparse(sys.argv[1]).query);"
                     "print(q[\"redirect_uri\"][0]+\"?state=\"+u.quote(q[\"state\"][0])+\"&code=C0DE\")' \"$1\")\n"
                     "exec curl -s -o \"$HOME/redirect-page\" \"$to\"\n");
        // Closing flushes the buffered text, so the script is complete on disk before anything can
        // run it.
        script.close();
        QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The test's bin directory stands first so that its xdg-open is found before an installed
        // one; the system directories stay because the script itself needs python3 and curl.
        extraEnvironment.insert(
            QStringLiteral("PATH"), home.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
        extraEnvironment.insert(QStringLiteral("BROWSER"), browser);
        extraEnvironment.insert(
            QStringLiteral("MIROVANTI_GOOGLE_ENDPOINT"), QStringLiteral("http://127.0.0.1:%1").arg(google.port()));
    }

    // The whole screen once what it shows has settled, <build>/pictures/<name>.png.
    void saveSettledScreenPicture(const QString& name)
    {
        QImage shown;
        ASSERT_TRUE(settles([&] { return screen(); }, shown));
        savePicture(shown, name);
    }

    // Leaves the program running, signed in, with the account pane open. The appearance is both
    // the stored setting and the end of the picture's name. Its assertions only return from this
    // method, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    void signInFromTheAccountPane(const QString& appearance)
    {
        skipEngineSetup();
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", appearance.toStdString()));
        startProgram();
        focusWindow();
        keys(QStringLiteral("ctrl+comma"));
        // A non-empty note shows that the shortcut has opened the settings; only then is there a
        // row to click.
        ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("settingsPane")).isEmpty(); }, 20000))
            << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.account"), [&] {
            return note(QStringLiteral("accountGoogle")).endsWith(QLatin1String("| Sign in with Google"));
        })) << contextLog().toStdString();
        // The note reaches this text only after the whole round trip: browser script, redirect to
        // the program, and token exchange with the server below.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("accountGoogleButton"),
            [&] { return note(QStringLiteral("accountGoogle")) == QLatin1String("ada@example.com | Sign out"); }))
            << note(QStringLiteral("accountGoogle")).toStdString() << "\n"
            << contextLog().toStdString();
        ASSERT_NO_FATAL_FAILURE(saveSettledScreenPicture(QStringLiteral("end-to-end-google-signed-in-") + appearance));
    }

    // Gives the same tokens to every request, whatever its path, and records each one first, so
    // the tests judge afterwards what was asked.
    LoopbackHttpServer google { [this](const HttpRequest& request, const HttpReply& reply) {
                                   requests.push_back(request);
                                   const QByteArray body = QByteArray::fromStdString(Json {
                                       { "id_token", idTokenFor(QStringLiteral("ada@example.com")).toStdString() },
                                       { "refresh_token", "R1" } }.dump());
                                   reply.send({ .headers = { { "Content-Type", "application/json" },
                                                    { "Content-Length", QByteArray::number(body.size()) } },
                                       .body = body });
                               },
        HttpHeadVerdict::readOn };
    std::vector<HttpRequest> requests;
    QString bus;
};

} // namespace

TEST_F(GoogleSignInEndToEnd, SigningInFromTheAccountPaneShowsTheAccount)
{
    ASSERT_NO_FATAL_FAILURE(signInFromTheAccountPane(QStringLiteral("light")));
    // Exactly one exchange is expected; a repeated one would fail here even though the pane looks
    // right.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().target, "/token");
    // C0DE is the code the browser script put in the redirect, so finding it here ties the
    // exchange to that redirect. The match also fixes code_verifier as the next field.
    EXPECT_TRUE(requests.front().body.contains("code=C0DE&code_verifier="));
    QFile page(home.filePath(QStringLiteral("redirect-page")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("You can close this window"));
    EXPECT_FALSE(contextLog().contains("Google sign-in is not available"));

    // Signed in still after a restart, now dark.
    program->sendSignal(SIGKILL);
    // SIGKILL leaves the program no chance to save on exit, so whatever the next start shows must
    // have been stored already. Waiting keeps the two runs from overlapping.
    ASSERT_TRUE(program->waitForFinished(20000));
    program.reset();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    startProgram();
    focusWindow();
    keys(QStringLiteral("ctrl+comma"));
    ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("settingsPane")).isEmpty(); }, 20000));
    // Only the row is clicked this time, not the sign-in button, so the account has to come from
    // what the first run kept.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.account"), [&] {
        return note(QStringLiteral("accountGoogle")) == QLatin1String("ada@example.com | Sign out");
    })) << note(QStringLiteral("accountGoogle")).toStdString();
    ASSERT_NO_FATAL_FAILURE(saveSettledScreenPicture(QStringLiteral("end-to-end-google-signed-in-dark")));
}

TEST_F(GoogleSignInEndToEnd, ASignedInComputerRegistersAndConnectsTheAccountsPhone)
{
    // The call worker holds a link request of the signed-in account's phone.
    test::FakeCallWorker worker;
    const QString computer = QStringLiteral("/account/computers/E2E-PC");
    const LinkCrypto::PrivateKey phoneKey = LinkCrypto::makeKey();
    const double now = double(QDateTime::currentSecsSinceEpoch());
    worker.set("GET " + computer + "/links", 200,
        QByteArray::fromStdString(Json { { "links",
            Json::array({ { { "id", "L1" }, { "phoneName", "Pixel" }, { "phoneId", "P1" }, { "email", "ADA@example.com" },
                { "phonePublicKey", LinkCrypto::publicKeyString(phoneKey).toStdString() }, { "created", now },
                { "expires", now + 300 } } }) } }.dump()));
    // No tunnel here: nothing is downloaded or started.
    worker.set("POST " + computer + "/tunnel", 503);
    worker.set("GET /account/computers", 200,
        R"({"computers":[{"id":"E2E-PC","name":"Here","platform":"linux","host":"","lastSeen":1},
                         {"id":"B","name":"Build box","platform":"linux","host":"b.example","lastSeen":2}]})");
    // Fixing the computer's ID before the start makes the program call the very paths prepared on
    // the worker above.
    ASSERT_NO_FATAL_FAILURE(setDefault("account.computerID", "E2E-PC"));
    ASSERT_NO_FATAL_FAILURE(setDefault("phoneCall.workerURL", worker.address().toStdString()));

    // The request reaches this computer once the person has closed the settings.
    worker.held.insert("GET " + computer + "/links");
    ASSERT_NO_FATAL_FAILURE(signInFromTheAccountPane(QStringLiteral("light")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("accountRegistration")) == QLatin1String("Registered"); }))
        << note(QStringLiteral("accountRegistration")).toStdString();
    // "Build box" appears only in the worker's list, so seeing it proves the list was fetched.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("accountComputers")).contains(QLatin1String("Build box")); }))
        << contextLog().toStdString();
    ASSERT_NE(worker.last("PUT " + computer), nullptr);
    EXPECT_EQ(worker.last("PUT " + computer)->jsonObject().value("platform", ""), "linux");
    // The held request must have arrived before Escape is pressed; releasing it afterwards makes
    // the phone's card appear with the settings already closed.
    ASSERT_TRUE(test::waitUntil([&] { return worker.count("GET " + computer + "/links") == 1; }));
    keys(QStringLiteral("Escape"));
    worker.release("GET " + computer + "/links");

    ASSERT_TRUE(test::waitUntil([&] {
        return note(QStringLiteral("phoneLinkCards")).contains(QLatin1String("Pixel connected | to this computer"));
    }, 20000)) << note(QStringLiteral("phoneLinkCards")).toStdString() << "\n" << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(saveScreenPicture(QStringLiteral("end-to-end-phone-link-connected")));
    // The test presses nothing here: the card has to go away by itself.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("phoneLinkCards")).isEmpty(); }, 20000));
    // L1 is the id of the link served above. The decision must be "allow" although the test never
    // answered a question about it.
    const HttpRequest* decision = worker.last("POST " + computer + "/links/L1");
    ASSERT_NE(decision, nullptr);
    EXPECT_EQ(decision->jsonObject().value("decision", ""), "allow");
    EXPECT_FALSE(contextLog().contains("is not available in this version"));
}
