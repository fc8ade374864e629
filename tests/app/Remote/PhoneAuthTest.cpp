/*
 * Exercises the store of paired phones: pairing codes, minted secrets, token checks, revoking, and
 * reloading from settings and keychain. Secrets belong in the keychain and the remaining fields in
 * a JSON list in the settings, so many tests inspect both places directly. A restart is played by
 * destroying one store and opening another over the same settings and keychain. Keychain work
 * finishes later than the call that caused it, which is why the tests wait for loading and flush
 * before they look. Time moves only when a test assigns a new moment.
 */
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "core/Foundation/Defaults.h"
#include "core/Remote/PhoneLog.h"
#include "core/Security/KeychainStore.h"

#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Settings, keychain, clock and the list of unregistered phones live here and not in the store, so
// they outlast a PhoneAuth and a second one can pick up what the first left behind.
class PhoneAuthStore : public ::testing::Test {
protected:
    // Phones stored under the same settings name by an earlier test would otherwise be loaded by
    // the next store.
    void SetUp() override { test::clearDefaults(defaults); }

    // Builds a store and returns once its phones are loaded. The callbacks capture the fixture, so
    // the store must not outlive it. Because this waits for loading, a test that needs the state
    // before that has to construct PhoneAuth itself.
    std::unique_ptr<PhoneAuth> open()
    {
        auto auth = std::make_unique<PhoneAuth>(PhoneAuth::Services { .defaults = &defaults,
            .keychain = &keychain,
            .now = [this] { return now; },
            .unregister = [this](const PhoneAuth::Device& device) { unregistered.push_back(device.id); } });
        EXPECT_TRUE(test::waitUntil([&] { return auth->isLoaded(); }));
        return auth;
    }

    // Looks in the backend directly, past KeychainStore, under an account made of the device id, a
    // dot and the key, such as "<id>.token". Call flushKeychain first, or a queued write or
    // removal may not show yet.
    std::optional<QByteArray> secret(const QUuid& device, const char* key)
    {
        return backend->stored(
            { PhoneAuth::keychainService, uuidText(device) + QLatin1Char('.') + QLatin1String(key) });
    }

    QByteArray storedList() { return defaults.value(PhoneAuth::defaultsKey).toByteArray(); }

    // Pending log lines are flushed before the file is read. A log that cannot be opened reads as
    // empty text.
    static QString phoneLog()
    {
        PhoneLog::flush();
        QFile file(PhoneLog::path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    Defaults defaults { QStringLiteral("test.phoneAuth") };
    std::shared_ptr<test::MemoryKeychain> backend = std::make_shared<test::MemoryKeychain>();
    // Built from backend, which therefore has to be declared above it.
    KeychainStore keychain { backend, false };
    QDateTime now = QDateTime::fromSecsSinceEpoch(1760000000, QTimeZone::utc());
    std::vector<QUuid> unregistered;
};

TEST_F(PhoneAuthStore, CodesAreSixDigitsAndOnlyTheLatestRedeemsBeforeItExpires)
{
    // The number is cut to its last six digits and padded with zeros: 4294967295 modulo 1000000 is
    // 967295.
    EXPECT_EQ(PhoneAuth::codeOf(4321), "004321");
    EXPECT_EQ(PhoneAuth::codeOf(4294967295u), "967295");
    auto auth = open();
    const QString first = auth->beginPairing();
    now = now.addSecs(10);
    const QString second = auth->beginPairing();
    // The 300 seconds run from the second pairing, not from the first one ten seconds earlier.
    ASSERT_EQ(auth->pairingExpires(), now.addSecs(300));
    // Two random codes can be equal, and then the first text would rightly redeem, so the check is
    // made only when they differ.
    if (first != second)
        EXPECT_FALSE(auth->redeem(first, QString()).has_value());
    // The last four digits are not enough, even though they match the end of the code.
    EXPECT_FALSE(auth->redeem(second.right(4), QString()).has_value());

    // One second before the expiry it works and ends the pairing.
    now = now.addSecs(299);
    // A name of two spaces is kept as given, whereas an empty one is replaced, as the mint test
    // shows with "iPhone".
    const std::optional<PhoneAuth::Device> device = auth->redeem(second, QStringLiteral("  "));
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->name, "  ");
    EXPECT_FALSE(auth->pairingCode().has_value());

    // At the expiry it does not.
    const QString third = auth->beginPairing();
    // Exactly 300 seconds on, the code is refused: the expiry moment itself is already too late.
    now = now.addSecs(300);
    EXPECT_FALSE(auth->redeem(third, QString()).has_value());
}

TEST_F(PhoneAuthStore, FiveWrongCodesEndThePairingAndSaySo)
{
    auto auth = open();
    const QString code = auth->beginPairing();
    // Chosen to differ from the code whatever it is: "000000", or "000001" when the code happens
    // to be "000000".
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(auth->redeem(wrong, QString()).has_value());
    EXPECT_TRUE(auth->pairingCode().has_value());
    EXPECT_FALSE(phoneLog().contains("pairing cancelled after 5 wrong codes"));
    // The fifth wrong try ends the pairing, so even the right code is refused on the line after
    // next.
    EXPECT_FALSE(auth->redeem(wrong, QString()).has_value());
    EXPECT_FALSE(auth->pairingCode().has_value());
    EXPECT_FALSE(auth->redeem(code, QString()).has_value());
    EXPECT_TRUE(phoneLog().contains("pairing cancelled after 5 wrong codes"));
    // A new pairing counts afresh.
    const QString again = auth->beginPairing();
    // Should the new code equal the wrong text, the old code serves as the wrong one, since the
    // two were chosen to differ. If the five earlier misses still counted, these four would leave
    // no pairing to redeem.
    for (int i = 0; i < 4; ++i)
        auth->redeem(again == wrong ? code : wrong, QString());
    EXPECT_TRUE(auth->redeem(again, QString()).has_value());
}

TEST_F(PhoneAuthStore, AMintedPhoneHasFreshSecretsKeptApartInTheKeychain)
{
    auto auth = open();
    const PhoneAuth::Device device = auth->mint(QString());
    EXPECT_EQ(device.name, "iPhone");
    // 64 hex digits hold 32 bytes.
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    EXPECT_TRUE(hex.match(device.token).hasMatch());
    EXPECT_TRUE(hex.match(*device.deviceSecret).hasMatch());
    EXPECT_NE(device.token, *device.deviceSecret);
    // 32 bytes in padded base64 take 44 characters: eleven groups of four. The decoded size is
    // checked too, because fromBase64 skips characters it does not know.
    EXPECT_EQ(device.callKey->size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(device.callKey->toLatin1()).size(), 32);
    EXPECT_FALSE(device.lastSeen.has_value());
    EXPECT_FALSE(device.linkedEmail.has_value());
    EXPECT_EQ(auth->mint(QStringLiteral("Ada"), QStringLiteral("ada@example.com")).linkedEmail, "ada@example.com");

    // The three secrets are queued for the keychain by mint; without this the backend could be
    // read too early.
    auth->flushKeychain();
    EXPECT_EQ(secret(device.id, "token"), device.token.toUtf8());
    EXPECT_EQ(secret(device.id, "callKey"), device.callKey->toUtf8());
    EXPECT_EQ(secret(device.id, "deviceSecret"), device.deviceSecret->toUtf8());
    const QByteArray list = storedList();
    EXPECT_TRUE(list.contains(uuidText(device.id).toUtf8()));
    for (const QString& text : { device.token, *device.callKey, *device.deviceSecret })
        EXPECT_FALSE(list.contains(text.toUtf8()));
    // The closing quote matters: it keeps a longer key such as "tokenDigest" from matching.
    EXPECT_FALSE(list.contains("\"token\""));
}

TEST_F(PhoneAuthStore, TheTokenCheckNotesLastSeenOnceAMinute)
{
    auto auth = open();
    EXPECT_FALSE(auth->isValid(QString()));
    const PhoneAuth::Device device = auth->mint(QStringLiteral("Phone"));
    QString near = device.token;
    // Changes only the last of the 64 characters, so a check that stopped short of the full token
    // would let it through.
    near[63] = near[63] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_FALSE(auth->isValid(near));
    EXPECT_TRUE(auth->isValid(device.token));
    const QDateTime first = now;
    EXPECT_EQ(auth->devices().front().lastSeen, first);
    // The time is renewed only when more than 60 seconds have passed: at exactly 60 the old value
    // stays, at 61 it moves. This spares the stored list a write on each request.
    now = now.addSecs(60);
    EXPECT_TRUE(auth->isValid(device.token));
    EXPECT_EQ(auth->devices().front().lastSeen, first);
    now = now.addSecs(1);
    EXPECT_TRUE(auth->isValid(device.token));
    EXPECT_EQ(auth->devices().front().lastSeen, now);
    // Written through to the stored list.
    EXPECT_TRUE(storedList().contains("lastSeen"));
}

TEST_F(PhoneAuthStore, RevokingRefusesTheTokenAtOnceAndUnregistersThePhone)
{
    auto auth = open();
    const PhoneAuth::Device gone = auth->mint(QStringLiteral("Old"));
    const PhoneAuth::Device kept = auth->mint(QStringLiteral("New"));
    // Phones are listed in the order they were minted, so the front one is "Old".
    auth->revoke(auth->devices().front().id);
    EXPECT_FALSE(auth->isValid(gone.token));
    EXPECT_TRUE(auth->isValid(kept.token));
    EXPECT_EQ(unregistered, std::vector<QUuid> { gone.id });
    // An unknown id changes nothing, and the unregister callback is not called for it.
    auth->revoke(QUuid::createUuid());
    EXPECT_EQ(unregistered.size(), 1u);
    // Removals are queued like writes, so they too need the flush before the backend is inspected.
    auth->flushKeychain();
    EXPECT_FALSE(secret(gone.id, "token").has_value());
    EXPECT_FALSE(secret(gone.id, "callKey").has_value());
    EXPECT_TRUE(secret(kept.id, "token").has_value());
    EXPECT_FALSE(storedList().contains(uuidText(gone.id).toUtf8()));
}

TEST_F(PhoneAuthStore, PhonesSurviveARestartOfTheStore)
{
    std::vector<PhoneAuth::Device> before;
    {
        auto auth = open();
        auth->mint(QStringLiteral("One"));
        auth->mint(QStringLiteral("Two"), QStringLiteral("two@example.com"));
        // Gives "One" a last-seen time while "Two" has none, and only "Two" has an email, so the
        // reload meets both optional fields set and unset.
        auth->isValid(auth->devices().front().token);
        auth->flushKeychain();
        // Copied while the store still exists; it is destroyed at the closing brace.
        before = auth->devices();
    }
    auto again = open();
    ASSERT_EQ(again->devices().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again->devices()[i].id, before[i].id);
        EXPECT_EQ(again->devices()[i].token, before[i].token);
        EXPECT_EQ(again->devices()[i].callKey, before[i].callKey);
        EXPECT_EQ(again->devices()[i].deviceSecret, before[i].deviceSecret);
        EXPECT_EQ(again->devices()[i].linkedEmail, before[i].linkedEmail);
        // Only the presence of the time is compared, not its value.
        EXPECT_EQ(again->devices()[i].lastSeen.has_value(), before[i].lastSeen.has_value());
    }
    EXPECT_TRUE(again->isValid(before[1].token));
}

// Started again while the keychain is slow to answer: a paired phone's token
// is asked to come back until its secret is read, then known; never refused.
TEST_F(PhoneAuthStore, APairedPhoneAskingBeforeItsSecretIsReadIsAskedToComeBack)
{
    QString token;
    {
        auto auth = open();
        token = auth->mint(QStringLiteral("Pixel")).token;
        auth->flushKeychain();
    }
    // From here the backend withholds its answers, so the next store stays unloaded until held is
    // cleared. The store is constructed directly because open would wait for loading.
    backend->held = true;
    PhoneAuth again(PhoneAuth::Services { .defaults = &defaults, .keychain = &keychain, .now = [this] { return now; } });
    // Before loading ends, an unmatched token may still belong to a paired phone. A 503 asks for
    // another try, where a 401 would tell the phone it is not paired.
    const PhoneResponse early = PhoneServer::refusedToken(again, token);
    EXPECT_EQ(early.status, 503);
    EXPECT_EQ(early.payload.value("error", std::string()), PhoneServer::stillReadingPhonesText.toStdString());
    backend->held = false;
    ASSERT_TRUE(test::waitUntil([&] { return again.isLoaded(); }));
    EXPECT_TRUE(again.knownDevice(token));
    // Once everything is read, a token that matches no phone gets the plain 401.
    EXPECT_EQ(PhoneServer::refusedToken(again, QString(64, QLatin1Char('a'))).status, 401);
}

// Only a token that was a phone's until a restart lost it is told to pair again.
TEST_F(PhoneAuthStore, OnlyAForgottenPhonesTokenIsToldToPairAgain)
{
    QString lost;
    QString revoked;
    {
        auto auth = open();
        const PhoneAuth::Device gone = auth->mint(QStringLiteral("Revoked"));
        revoked = gone.token;
        // Revoked while the keychain still accepts changes, so this token must later count as
        // unknown and not as forgotten.
        auth->revoke(gone.id);
        // The next phone's token cannot reach the keychain and so lives only in this store's
        // memory. The settings list then gets a digest of it, by which a later store can recognise
        // the token without holding it.
        backend->refusesWrites = true;
        lost = auth->mint(QStringLiteral("Kept until quit")).token;
        auth->flushKeychain();
        // The digest is written after the keychain has refused, so the test waits for it to appear
        // in the list.
        ASSERT_TRUE(test::waitUntil([&] { return storedList().contains("tokenDigest"); }))
            << storedList().toStdString() << phoneLog().toStdString();
        // The phone is known, and said to be known, until the launch ends.
        EXPECT_TRUE(auth->knownDevice(lost));
        EXPECT_FALSE(auth->isForgotten(lost));
    }
    backend->refusesWrites = false;
    // What the list keeps is no token.
    EXPECT_FALSE(storedList().contains(lost.toUtf8()));
    auto again = open();
    // The phone itself is still listed after the restart, but with an empty token, so it cannot be
    // authenticated.
    ASSERT_EQ(again->devices().size(), 1u);
    EXPECT_TRUE(again->devices().front().token.isEmpty());
    EXPECT_FALSE(again->knownDevice(lost));
    // The empty token must not match the listed phone whose own token is empty, and the upper-case
    // form shows that the comparison minds letter case.
    const std::pair<QString, bool> cases[] = {
        { lost, true },
        { revoked, false },
        { QString(64, QLatin1Char('a')), false },
        { QString(), false },
        { lost.toUpper(), false },
    };
    for (const auto& [token, forgotten] : cases) {
        EXPECT_EQ(again->isForgotten(token), forgotten) << token.toStdString();
        const PhoneResponse refused = PhoneServer::refusedToken(*again, token);
        // The status is 401 in all five cases; the pairAgain flag and the error text are what set
        // the forgotten phone apart.
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(refused.payload.value("pairAgain", false), forgotten) << token.toStdString();
        EXPECT_EQ(refused.payload.value("error", std::string()),
            forgotten ? PhoneServer::forgottenPhoneText.toStdString() : "unauthorized");
    }

    // Paired again, or removed, it is forgotten for good.
    again->revoke(again->devices().front().id);
    // Revoking removes the digest along with the phone, so the old token falls back to the plain
    // refusal.
    EXPECT_FALSE(again->isForgotten(lost));
    EXPECT_FALSE(storedList().contains("tokenDigest"));
}

TEST_F(PhoneAuthStore, StoredPhonesAreReadOneByOneOneThatCannotBeIsKeptAndAnUnreadableListIsSetAside)
{
    const QUuid id = QUuid::createUuid();
    // One good phone that still carries its token, one without "pairedAt".
    const QByteArray list = "[{\"id\":\"" + uuidText(id).toUtf8()
        + "\",\"name\":\"Kept\",\"pairedAt\":700000000.5,\"token\":\"abc\",\"extra\":1},"
          "{\"id\":\""
        + uuidText(QUuid::createUuid()).toUtf8() + "\",\"name\":\"Broken\"}]";
    // Set before the store is opened, because the list is read while it loads.
    defaults.setValue(PhoneAuth::defaultsKey, list);
    {
        auto auth = open();
        ASSERT_EQ(auth->devices().size(), 1u);
        EXPECT_EQ(auth->devices().front().name, "Kept");
        EXPECT_TRUE(auth->isValid(QStringLiteral("abc")));
        EXPECT_TRUE(phoneLog().contains("1 paired phone in the settings could not be read and is kept as it is"));
        EXPECT_TRUE(auth->keptNotice.startsWith("1 paired phone in the settings could not be read and is kept as it is: "
                                                "Broken (damaged): "))
            << auth->keptNotice.toStdString();
        // The token left the list for the keychain.
        auth->flushKeychain();
        EXPECT_EQ(secret(id, "token"), "abc");
        EXPECT_FALSE(storedList().contains("abc"));
        // Moving the token out rewrites the list, and that rewrite has to carry the undecodable
        // entry along or the phone would be lost.
        EXPECT_TRUE(storedList().contains("Broken")) << "the phone that could not be read is gone";
    }

    defaults.setValue(PhoneAuth::defaultsKey, QByteArray("{not json"));
    auto auth = open();
    EXPECT_TRUE(auth->devices().empty());
    // The clock's Unix seconds end the key, here ".unreadable-1760000000", so the damaged text
    // stays retrievable under a name of its own.
    const QString aside = PhoneAuth::defaultsKey + ".unreadable-" + QString::number(now.toSecsSinceEpoch());
    EXPECT_EQ(defaults.value(aside).toByteArray(), "{not json");
    EXPECT_TRUE(phoneLog().contains("kept as " + aside));
}

TEST(PhoneAuthDevice, JsonFormKeepsTheOptionalKeysOnlyWhenSet)
{
    PhoneAuth::Device device;
    device.id = QUuid::createUuid();
    device.name = QStringLiteral("P");
    device.token = QStringLiteral("t");
    // Times in the JSON form count from Unix second 978307200, so ten seconds after it is written
    // as 10.0.
    device.pairedAt = QDateTime::fromSecsSinceEpoch(978307200 + 10, QTimeZone::utc());
    const Json json = device.toJson();
    EXPECT_EQ(json.dump(),
        "{\"id\":\"" + uuidText(device.id).toStdString() + "\",\"name\":\"P\",\"pairedAt\":10.0,\"token\":\"t\"}");
    EXPECT_EQ(PhoneAuth::Device::fromJson(JsonDecoder(json)), device);
    // Ids are read in either letter case, and a null lastSeen is the same as an absent one, so
    // both edits must still give an equal device.
    Json lower = json;
    lower["id"] = uuidText(device.id).toLower().toStdString();
    lower["lastSeen"] = nullptr;
    EXPECT_EQ(PhoneAuth::Device::fromJson(JsonDecoder(lower)), device);
}

} // namespace
