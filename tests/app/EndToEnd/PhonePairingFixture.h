#pragma once

// The built program with its phone server on this test process's own port,
// and a phone paired as a person pairs one: the code the Phone pane shows,
// sent by the phone over loopback.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/support/RawHttpClient.h"

namespace mirovanti::test {

class PhonePairingFixture : public EndToEndFixture {
protected:
    // The port the program's phone server listens on.
    static quint16 phonePort() { return programPorts().value(QStringLiteral("MIROVANTI_PHONE_PORT")).toUShort(); }

    // The phone's answer to a request, empty when the server did not answer.
    static QByteArray ask(const QByteArray& request)
    {
        RawHttpClient phone(phonePort());
        return phone.isConnected() && phone.send(request) && phone.readUntilClosed() ? phone.received : QByteArray();
    }

    // The phone's request for a route, with a token when it has one.
    static QByteArray get(const QByteArray& route, const QByteArray& token = {})
    {
        return ask("GET /phone/" + route + " HTTP/1.1\r\n"
            + (token.isEmpty() ? QByteArray() : "Authorization: Bearer " + token + "\r\n") + "\r\n");
    }

    // The phone's answer to a route once the server has one: as a phone does, it
    // asks again while no server answers or while it is told to come back (a
    // 503 with Retry-After, as while this computer still reads its paired phones).
    static QByteArray settledGet(const QByteArray& route, const QByteArray& token)
    {
        QByteArray answer;
        test::waitUntil(
            [&] {
                answer = get(route, token);
                return !answer.isEmpty() && !(answer.startsWith("HTTP/1.1 503 ") && answer.contains("\r\nRetry-After:"));
            },
            30000);
        return answer;
    }

    // The phone's pairing request with a code.
    static QByteArray pair(const QString& code)
    {
        const QByteArray body
            = QByteArray::fromStdString(Json { { "code", code.toStdString() }, { "name", "Test Phone" } }.dump());
        return ask("POST /phone/pair HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    static QByteArray bodyOf(const QByteArray& answer) { return answer.mid(answer.indexOf("\r\n\r\n") + 4); }

    // Settings ▸ Phone, reached from the keyboard and the sidebar.
    ::testing::AssertionResult openThePhonePane()
    {
        focusWindow();
        keys(QStringLiteral("ctrl+comma"));
        if (!test::waitUntil([&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Appearance"); }, 20000))
            return ::testing::AssertionFailure() << "no settings window; notes:\n" << contextLog().toStdString();
        if (!clickPlaceUntil(QStringLiteral("settingsRow.phone"),
                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Phone"); }))
            return ::testing::AssertionFailure() << "no Phone pane; notes:\n" << contextLog().toStdString();
        return ::testing::AssertionSuccess();
    }

    // With the settings window open, Settings ▸ Account lists the paired phones as `listed`.
    ::testing::AssertionResult listedPhones(const QString& listed)
    {
        if (!clickPlaceUntil(QStringLiteral("settingsRow.account"),
                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Agent accounts"); }))
            return ::testing::AssertionFailure() << "no Account pane; notes:\n" << contextLog().toStdString();
        if (test::waitUntil([&] { return note(QStringLiteral("accountPhones")) == listed; }, 20000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the phones listed: "
                                             << note(QStringLiteral("accountPhones")).toStdString();
    }

    // The six digits the pane shows once Show Code is clicked; empty when none shows.
    QString shownCode()
    {
        if (!clickPlaceUntil(QStringLiteral("phonePane.showCode"),
                [&] { return !note(QStringLiteral("phonePane.code")).isEmpty(); }))
            return {};
        return QString(note(QStringLiteral("phonePane.code"))).remove(u' ');
    }

    // Pairs a phone through the open Phone pane: the token it was given, empty when pairing failed.
    QByteArray pairedToken()
    {
        const QByteArray answer = pair(shownCode());
        const Json credentials = Json::parse(bodyOf(answer).toStdString(), nullptr, false);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.constData();
        return credentials.is_object() ? QByteArray::fromStdString(credentials.value("token", "")) : QByteArray();
    }
};

} // namespace mirovanti::test
