// The keychain against a real Secret Service: the session bus with an
// unlocked gnome-keyring that .ci/run starts, and private buses on which the
// service is missing or never answers.
#include "core/Security/KeychainStore.h"
#include "core/Security/SecurityKeychainBackend.h"
#include "core/System/ChildProcess.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace mirovanti;

namespace {

using Failure = KeychainStore::Failure;

// A service name of this test alone: the keyring is shared by every test process.
QString uniqueService()
{
    return QStringLiteral("Mirovanti.Test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class SecretService : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the bus address is looked at here; whether a keyring answers on that bus shows in
        // the tests themselves.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            SKIP_MISSING("no session bus: run under dbus-run-session with an unlocked gnome-keyring, as .ci/run does");
    }
    void TearDown() override
    {
        // These are the account names that the tests of this fixture store under their service. A
        // test that uses another name must add it here or remove the item itself, or it stays in
        // the shared keyring.
        for (const QString& account : {QStringLiteral("token"), QStringLiteral("other"), QStringLiteral("raw")})
            try {
                // TearDown also runs when SetUp has skipped the test, and then there may be no
                // service to remove from, so a Failure is dropped.
                backend->remove({service, account}, false);
            } catch (const Failure&) {
            }
    }

    // Declared before the store, which is initialised from it. Both work on the same backend, so a
    // test can write raw bytes through one and read text through the other. The flag false selects
    // the login keychain.
    std::shared_ptr<SecurityKeychainBackend> backend = std::make_shared<SecurityKeychainBackend>();
    KeychainStore store {backend, false};
    QString service = uniqueService();
};

TEST_F(SecretService, SetGetReplaceRemove)
{
    EXPECT_EQ(store.get(service, QStringLiteral("token")), std::nullopt);
    // The text holds characters of two and three bytes in UTF-8, so a length counted in characters
    // instead of bytes would cut it short.
    store.set(QStringLiteral("s3cret: ünïcode ✓"), service, QStringLiteral("token"));
    EXPECT_EQ(store.get(service, QStringLiteral("token")), QStringLiteral("s3cret: ünïcode ✓"));

    store.set(QStringLiteral("second"), service, QStringLiteral("token"));
    EXPECT_EQ(store.get(service, QStringLiteral("token")), QStringLiteral("second"));
    // The text read back would look right even if an old item were left beside the new one, so the
    // items are counted too.
    EXPECT_EQ(backend->items(service, false).size(), 1u) << "a rewrite replaces the item";

    store.remove(service, QStringLiteral("token"));
    EXPECT_EQ(store.get(service, QStringLiteral("token")), std::nullopt);
    EXPECT_NO_THROW(store.remove(service, QStringLiteral("token"))) << "an absent item is no error";
}

TEST_F(SecretService, EmptyValueIsNotAbsence)
{
    store.set(QString(), service, QStringLiteral("token"));
    // Qt treats a null and an empty QString as equal, so this does not tell those two apart. What
    // it rules out is nullopt, which would mean that no item exists.
    EXPECT_EQ(store.get(service, QStringLiteral("token")), QString());
}

TEST_F(SecretService, BytesThatAreNotUtf8AreInvalidData)
{
    // The byte C3 opens a two-byte UTF-8 sequence that never gets its second byte. It has to go in
    // through the backend, because the store's set() takes text.
    backend->write(QByteArray("caf\xC3", 4), {service, QStringLiteral("raw")}, false);
    // The backend hands out bytes as they are; the check for valid text belongs to the store's
    // get().
    EXPECT_EQ(backend->read({service, QStringLiteral("raw")}, false), QByteArray("caf\xC3", 4));
    try {
        store.get(service, QStringLiteral("raw"));
        FAIL() << "non-UTF-8 bytes read as text";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), Failure::Kind::invalidData);
    }
}

TEST_F(SecretService, ItemsListsTheAccountsOfOneService)
{
    const QString elsewhere = uniqueService();
    store.set(QStringLiteral("a"), service, QStringLiteral("token"));
    store.set(QStringLiteral("b"), service, QStringLiteral("other"));
    store.set(QStringLiteral("c"), elsewhere, QStringLiteral("token"));
    std::vector<KeychainItem> items = backend->items(service, false);
    // Sorted so that the test does not depend on the order in which the keyring lists its items.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.account < b.account; });
    EXPECT_EQ(items, (std::vector<KeychainItem> {{service, QStringLiteral("other")}, {service, QStringLiteral("token")}}));
    EXPECT_TRUE(backend->items(uniqueService(), false).empty());
    // TearDown cleans up only the fixture's own service, so the item under the other one is
    // removed here.
    store.remove(elsewhere, QStringLiteral("token"));
}

TEST_F(SecretService, ThereIsNoDataProtectionKeychainHere)
{
    store.set(QStringLiteral("login"), service, QStringLiteral("token"));
    const KeychainItem item {service, QStringLiteral("token")};
    // With the flag true, reading, listing and removing act as on an empty keychain, while writing
    // throws. A write that quietly did nothing would let the caller believe the secret was saved.
    EXPECT_EQ(backend->read(item, true), std::nullopt);
    EXPECT_TRUE(backend->items(service, true).empty());
    EXPECT_NO_THROW(backend->remove(item, true));
    EXPECT_THROW(backend->write("x", item, true), Failure);
    EXPECT_EQ(store.get(service, QStringLiteral("token")), QStringLiteral("login")) << "the login item is untouched";
    EXPECT_FALSE(KeychainStore::shared().protected_());
}

// ---- A session bus of the test's own ------------------------------------------------------

// Starts a bus that activates nothing and points this process at it. Every
// test runs in a process of its own, so no connection to another bus exists
// yet. The bus must outlive this process's connections (GLib ends a process
// whose session bus goes away): a shell holds it and stops it when the pipe
// on its input closes, which is when this process exits.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray address = test::startPrivateBus().toUtf8();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with the
        // address of another bus.
        ASSERT_FALSE(address.isEmpty());
        // Must happen before the first use of the session bus, since the address is read when the
        // connection is made and the shared connection is then kept.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
};

TEST_F(PrivateBus, MissingSecretServiceIsAFailure)
{
    KeychainStore store(std::make_shared<SecurityKeychainBackend>(), false);
    try {
        // A missing service must throw and not return nullopt, or a caller would take a secret it
        // cannot reach for one that was never saved. Listing, further down, must throw for the
        // same reason and not give an empty list.
        store.get(uniqueService(), QStringLiteral("token"));
        FAIL() << "read without a Secret Service";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), Failure::Kind::keychain);
        EXPECT_EQ(failure.status(), Failure::notAvailable);
    }
    EXPECT_THROW(store.set(QStringLiteral("v"), uniqueService(), QStringLiteral("token")), Failure);
    EXPECT_THROW(store.backend().items(uniqueService(), false), Failure);
}

// Owns the Secret Service's name and takes every call without ever answering.
class SilentSecretService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Returning true tells Qt that the message is taken care of, so Qt sends no error reply of its
    // own and the caller waits until its time runs out. With false the call would fail at once
    // with an error.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

TEST_F(PrivateBus, SilentSecretServiceRunsOutOfTimeAndLaterCallsFailAtOnce)
{
    // A named connection of its own, apart from the shared session connection, plays the service,
    // so that it has its own place on the bus.
    QDBusConnection connection = QDBusConnection::connectToBus(
        QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("silent-secrets"));
    ASSERT_TRUE(connection.isConnected());
    SilentSecretService silent;
    // SubPath makes the object answer for the paths below this one as well, so calls to
    // collections and items are swallowed too. It is registered before the name is claimed, so the
    // name never stands there without it.
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &silent,
                                                 QDBusConnection::SubPath));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.secrets")));

    // A limit of 500 ms keeps the wait for an answer that never comes short.
    KeychainStore store(std::make_shared<SecurityKeychainBackend>(std::chrono::milliseconds(500)), false);
    // Both attempts go through the same store and backend, so the second one meets whatever state
    // the first timeout left, and has to report the same status.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            store.get(uniqueService(), QStringLiteral("token"));
            FAIL() << "a read answered by nobody returned";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.status(), Failure::interactionNotAllowed) << attempt;
        }
    }
    EXPECT_THROW(store.backend().items(uniqueService(), false), Failure);
    connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
}

// A secret as the Secret Service carries it: its session, parameters, value and type.
struct PlainSecret {
    // The order of the fields is the order on the wire: an object path, two byte arrays and a
    // string, signature (oayays). Both stream operators must keep to it.
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it. QVariant::fromValue needs it for this
// type.
Q_DECLARE_METATYPE(PlainSecret)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PlainSecret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

// The tests only send secrets, but registering the type with QtDBus takes both operators.
const QDBusArgument& operator>>(const QDBusArgument& argument, PlainSecret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

const QString loginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

QDBusMessage callKeyring(const QDBusConnection& bus, const QString& path, const QString& interface,
                         const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(arguments);
    // Blocks until the reply is there. A D-Bus error does not throw but comes back as a message of
    // type ErrorMessage, so callers must look at the type or the error text.
    return bus.call(call);
}

// Unlocks the login collection with its password over a connection of its own, as
// the keyring does once it has made the collection; the error, empty when none.
QString unlockLogin(const QString& address, const QByteArray& password)
{
    // Has to come before a PlainSecret is put into a message, since QtDBus cannot marshal a type
    // it does not know. Registering it again does no harm.
    qDBusRegisterMetaType<PlainSecret>();
    QString error;
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("keyring-maker"));
        // In a "plain" session the secret travels unencrypted, so its parameters stay empty and
        // its value is the password itself. The reply holds an output value first and the
        // session's path second, hence argument 1 below.
        const QDBusMessage session = callKeyring(bus, QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
            {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        const PlainSecret secret {session.arguments().value(1).value<QDBusObjectPath>(), {}, password,
                                  QStringLiteral("text/plain")};
        error = callKeyring(bus, QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
            QStringLiteral("UnlockWithMasterPassword"),
            {QVariant::fromValue(QDBusObjectPath(loginCollection)), QVariant::fromValue(secret)})
                    .errorMessage();
    }
    // The block above has already dropped its copy of the connection. Qt closes a named connection
    // only when its name is released and the last copy is gone, so both are needed.
    QDBusConnection::disconnectFromBus(QStringLiteral("keyring-maker"));
    return error;
}

// The real keychain on a keyring whose collection is not open yet: the first
// refused write lets the keyring finish it, on a thread of its own.
class KeyringBeingMade : public KeychainBackend {
public:
    explicit KeyringBeingMade(QString address) : m_address(std::move(address)) {}
    ~KeyringBeingMade() override
    {
        // The thread uses this object's address and error text, so it must end before they do.
        // Destroying a std::thread that is still joinable would also terminate the program.
        if (m_maker.joinable())
            m_maker.join();
    }
    std::vector<KeychainItem> items(const QString& service, bool protected_) override
    {
        return m_real.items(service, protected_);
    }
    std::optional<QByteArray> read(const KeychainItem& item, bool protected_) override
    {
        return m_real.read(item, protected_);
    }
    void write(const QByteArray& data, const KeychainItem& item, bool protected_) override
    {
        try {
            m_real.write(data, item, protected_);
        } catch (const Failure& failure) {
            refusals.push_back(failure.status());
            // The thread is joined only in the destructor, so once started it stays joinable even
            // after it has finished. Later refusals are therefore recorded but start no second
            // unlock.
            if (!m_maker.joinable())
                m_maker = std::thread([this] { unlockError = unlockLogin(m_address, "made"); });
            // The refusal is passed on unchanged, so the store sees what the real backend reported
            // and has to cope with it by itself.
            throw;
        }
    }
    void remove(const KeychainItem& item, bool protected_) override { m_real.remove(item, protected_); }
    // Forwarded so that the wait is for the real collection, which the thread opens meanwhile.
    bool awaitWritable(std::chrono::milliseconds limit) override { return m_real.awaitWritable(limit); }

    // One status for each refused write, in order, which lets the test count how often the store
    // tried too early.
    std::vector<qint32> refusals;
    QString unlockError;

private:
    SecurityKeychainBackend m_real;
    QString m_address;
    std::thread m_maker;
};

TEST_F(PrivateBus, AWriteRefusedWhileTheKeyringMakesItsCollectionIsWrittenOnceItIsMade)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        SKIP_MISSING("gnome-keyring-daemon is needed (scripts/install-deps installs it)");
    const QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess keyring;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both directories point into the temporary one, so the daemon makes a new keyring there and
    // leaves the user's own alone. The address of the private bus comes along with the copied
    // environment, where SetUp has put it.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    keyring.setProcessEnvironment(environment);
    keyring.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--daemonize")});
    // With --unlock the daemon reads the password from its input until that ends, so the channel
    // must be closed afterwards. The same word is used by KeyringBeingMade to unlock the
    // collection again.
    keyring.write("made");
    keyring.closeWriteChannel();
    // With --daemonize the started process ends and the daemon lives on in another, so this waits
    // for the start to be over and not for the keyring to quit.
    ASSERT_TRUE(keyring.waitForFinished(test::eventTimeoutMs));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The daemon may claim its name on the bus a little later, and a call sent before that would
    // find no service.
    ASSERT_TRUE(test::waitUntil(
        [&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); }));
    // The collection as the keyring has it while it is still making it: there, and locked.
    ASSERT_EQ(callKeyring(bus, QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                          QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath> {QDBusObjectPath(loginCollection)})})
                  .type(),
              QDBusMessage::ReplyMessage);

    auto backend = std::make_shared<KeyringBeingMade>(address);
    KeychainStore store(backend, false);
    const QString service = uniqueService();
    // The call must succeed although its first write is refused: the refusal starts the unlocking
    // thread, and the store has to write again once the collection is open.
    ASSERT_NO_THROW(store.set(QStringLiteral("first"), service, QStringLiteral("token")));
    // Exactly one entry also shows that the store waited before its next write. A retry into the
    // still locked collection would have added a second one.
    EXPECT_EQ(backend->refusals, std::vector<qint32> {Failure::authFailed}) << "the first write met the locked collection";
    EXPECT_EQ(backend->unlockError, QString());
    EXPECT_EQ(store.get(service, QStringLiteral("token")), QStringLiteral("first"));
}

} // namespace
