// The Claude & models and Account settings panes, reached as a person reaches
// them, and the Google step of a new installation's first start: the built
// program under a virtual display, driven by xdotool.

#include "app/Remote/PhoneAuth.h"
#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/support/RawHttpClient.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class AccountPanesEndToEnd : public test::EndToEndFixture {};

} // namespace

TEST_F(AccountPanesEndToEnd, TheClaudeAndAccountPanesAreReachedFromTheSettingsSidebar)
{
    skipEngineSetup();
    startProgram();
    focusWindow();
    keys(QStringLiteral("ctrl+comma"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Appearance"); }, 20000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.claude"),
                                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Claude Code"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.account"),
                                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Agent accounts"); }))
        << contextLog().toStdString();
    EXPECT_TRUE(note(QStringLiteral("googleStep")).isEmpty()) << "the home had the step behind it";
}

TEST_F(AccountPanesEndToEnd, ANewInstallationIsOfferedTheGoogleStepAndSkippingLeadsToTheWelcome)
{
    ASSERT_TRUE(QFile::remove(defaultsPath()));
    startProgram();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("googleStep")) == QLatin1String("Sign in with Google"); },
                                30000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("googleStepSkip"),
                                [&] { return !note(QStringLiteral("engineSetup")).isEmpty(); }))
        << contextLog().toStdString();
    Json defaults;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            QFile file(defaultsPath());
            defaults = Json::parse(file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string(),
                                   nullptr, false);
            return defaults.is_object() && defaults.value("mirovanti.onboarding.googleStepDone", false);
        },
        20000))
        << defaults.dump();
    EXPECT_TRUE(defaults.value("mirovanti.onboarding.googleStepEligible", false)) << defaults.dump();
}

TEST_F(AccountPanesEndToEnd, APhoneIsPairedWithTheCodeThePhonePaneShows)
{
    // No phone is kept without a keychain to hold its secrets.
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        SKIP_MISSING("gnome-keyring-daemon is needed (scripts/install-deps installs it)");
    ASSERT_FALSE(startSecretService().isEmpty());
    const quint16 port = test::programPorts().value(QStringLiteral("MIROVANTI_PHONE_PORT")).toUShort();
    ASSERT_NE(port, 0);
    skipEngineSetup();
    startProgram();
    focusWindow();
    keys(QStringLiteral("ctrl+comma"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Appearance"); }, 20000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.phone"),
                                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Phone"); }))
        << contextLog().toStdString();
    // The phone's pairing request, over the loopback port the phone server listens on.
    const auto pair = [&](const QString& code) {
        test::RawHttpClient phone(port);
        const QByteArray body = QByteArray::fromStdString(Json { { "code", code.toStdString() }, { "name", "Test Phone" } }.dump());
        if (!phone.send("POST /phone/pair HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body)
            || !phone.readUntilClosed())
            return QByteArray();
        return phone.received;
    };

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("phonePane.showCode"),
                                [&] { return !note(QStringLiteral("phonePane.code")).isEmpty(); }))
        << contextLog().toStdString();
    const QString shown = note(QStringLiteral("phonePane.code"));
    EXPECT_EQ(shown.size(), 11) << shown.toStdString();
    const QByteArray paired = pair(QString(shown).remove(u' '));
    EXPECT_TRUE(paired.startsWith("HTTP/1.1 200 OK")) << paired.constData();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("phonePane.code")).isEmpty(); }, 20000))
        << "the code goes once a phone used it";

    // Five wrong codes end a pairing too.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("phonePane.showCode"),
                                [&] { return !note(QStringLiteral("phonePane.code")).isEmpty(); }))
        << contextLog().toStdString();
    const QString right = QString(note(QStringLiteral("phonePane.code"))).remove(u' ');
    const QString wrong = right == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int attempt = 1; attempt < PhoneAuth::wrongCodesAllowed; ++attempt)
        EXPECT_TRUE(pair(wrong).startsWith("HTTP/1.1 401")) << attempt;
    EXPECT_TRUE(pair(wrong).startsWith("HTTP/1.1 429")) << "the last guess is told the pairing ended";
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("phonePane.code")).isEmpty(); }, 20000));

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.account"),
                                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Agent accounts"); }))
        << contextLog().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("accountPhones")) == QLatin1String("Test Phone"); }, 20000))
        << note(QStringLiteral("accountPhones")).toStdString();
    saveScreenPicture(QStringLiteral("phone-pane-e2e-account"));
}
