// The account's secrets and the phones' on the Secret Service that .ci/run
// starts (a session bus with an unlocked gnome-keyring).
#include "app/Remote/AccountSecretStorage.h"
#include "app/Remote/PhoneAuth.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/SecurityKeychainBackend.h"

#include "tests/support/TestEnvironment.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Works against a real keyring and therefore needs a session bus. Members are constructed before
// SetUp() looks for one, so creating the backend has to work without it.
class SecretServiceStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            SKIP_MISSING("no session bus: run under dbus-run-session with an unlocked gnome-keyring, as .ci/run does");
    }

    std::shared_ptr<SecurityKeychainBackend> backend = std::make_shared<SecurityKeychainBackend>();
    KeychainStore keychain { backend, false };
};

// The second set replaces the first value, and the second delete finds nothing and must still
// pass. Reading through the plain keychain as well pins the service name the items are filed
// under.
TEST_F(SecretServiceStorage, AccountSecretsAreNamedItemsOfTheAccountService)
{
    AccountKeychain storage(keychain);
    // A name of this test alone: the keyring is shared by every test process.
    const QString name = QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(storage.get(name), std::nullopt);
    storage.set(QStringLiteral("first"), name);
    storage.set(QStringLiteral("second"), name);
    EXPECT_EQ(storage.get(name), "second");
    EXPECT_EQ(keychain.get(QStringLiteral("Mirovanti.Account"), name), "second");
    storage.delete_(name);
    storage.delete_(name);
    EXPECT_EQ(storage.get(name), std::nullopt);
}

TEST_F(SecretServiceStorage, EachPhonesSecretsAreSeparateItemsAndTheDefaultsHoldNone)
{
    Defaults defaults(QStringLiteral("test.phoneSecrets"));
    test::clearDefaults(defaults);
    PhoneAuth::Device device;
    {
        // Lives only in this block, so the object further down has to get its devices from what
        // was stored. The flush comes before the end and before the keyring is read, so that the
        // writes are done by then.
        PhoneAuth auth({ .defaults = &defaults, .keychain = &keychain });
        ASSERT_TRUE(test::waitUntil([&] { return auth.isLoaded(); }));
        device = auth.mint(QStringLiteral("On the keyring"));
        auth.flushKeychain();
    }
    // Item names are the device id, a dot and the field.
    const QString prefix = uuidText(device.id) + QLatin1Char('.');
    EXPECT_EQ(keychain.get(PhoneAuth::keychainService, prefix + "token"), device.token);
    EXPECT_EQ(keychain.get(PhoneAuth::keychainService, prefix + "callKey"), device.callKey);
    EXPECT_EQ(keychain.get(PhoneAuth::keychainService, prefix + "deviceSecret"), device.deviceSecret);
    const QByteArray list = defaults.value(PhoneAuth::defaultsKey).toByteArray();
    EXPECT_FALSE(list.contains(device.token.toUtf8()));
    EXPECT_FALSE(list.contains(device.deviceSecret->toUtf8()));

    PhoneAuth again({ .defaults = &defaults, .keychain = &keychain });
    ASSERT_TRUE(test::waitUntil([&] { return again.isLoaded(); }));
    // The defaults were just shown not to contain the token, so it can only have come back from
    // the keyring.
    EXPECT_TRUE(again.isValid(device.token));
    // Checks that revoking removes the token's item, which also keeps it from staying in the
    // shared keyring after the test.
    again.revoke(device.id);
    again.flushKeychain();
    EXPECT_EQ(keychain.get(PhoneAuth::keychainService, prefix + "token"), std::nullopt);
}

} // namespace
