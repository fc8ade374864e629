// Moving saved keys from the login keychain into the data-protection
// keychain, over an in-memory pair of keychains.
#include "core/Foundation/Defaults.h"
#include "core/Security/KeychainMigration.h"
#include "tests/support/TestEnvironment.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace mirovanti;

namespace {

using Failure = KeychainStore::Failure;

// Two keychains in memory, with failures to order.
class TwoKeychains : public KeychainBackend {
public:
    using Keychain = std::vector<std::pair<KeychainItem, QByteArray>>;
    // Public so that tests can seed and inspect them directly. The vector order is the order in
    // which items() reports, which lets a test tell the keychain's order from the migration's own.
    Keychain login, dataProtection;
    // The flag lets an account fail in one keychain and work in the other. The service plays no
    // part in the match.
    std::set<std::pair<QString, bool>> failWrites; // (account, protected)
    std::set<std::pair<QString, bool>> failRemoves;
    // When set, it answers every protected read, whatever is stored; login reads still give the
    // real value.
    std::optional<QByteArray> readBackOverride;
    // Filled by items() and remove() only; reads and writes leave no trace here.
    std::vector<QString> calls;

    std::vector<KeychainItem> items(const QString& service, bool protected_) override
    {
        calls.push_back(QStringLiteral("items %1 %2").arg(service).arg(protected_));
        std::vector<KeychainItem> out;
        for (const auto& [item, value] : keychain(protected_))
            if (item.service == service)
                out.push_back(item);
        return out;
    }
    std::optional<QByteArray> read(const KeychainItem& item, bool protected_) override
    {
        if (protected_ && readBackOverride)
            return readBackOverride;
        for (const auto& [stored, value] : keychain(protected_))
            if (stored == item)
                return value;
        return std::nullopt;
    }
    void write(const QByteArray& data, const KeychainItem& item, bool protected_) override
    {
        // Throws before anything is stored, so a failed write leaves the keychain as it was.
        if (failWrites.count({item.account, protected_}))
            throw Failure::keychain(-25299);
        // An existing item is overwritten in place, so each item has one entry at most through
        // this path and keeps its position.
        for (auto& [stored, value] : keychain(protected_))
            if (stored == item) {
                value = data;
                return;
            }
        keychain(protected_).push_back({item, data});
    }
    void remove(const KeychainItem& item, bool protected_) override
    {
        // Logged before the ordered failure, so a refused removal shows up as well.
        calls.push_back(QStringLiteral("remove %1 %2").arg(item.account).arg(protected_));
        if (failRemoves.count({item.account, protected_}))
            throw Failure::keychain(-25244);
        // Removing an absent item erases nothing and is no error.
        std::erase_if(keychain(protected_), [&](const auto& entry) { return entry.first == item; });
    }
    bool holds(const Keychain& chain, const QString& account) const
    {
        return std::any_of(chain.begin(), chain.end(), [&](const auto& e) { return e.first.account == account; });
    }

private:
    Keychain& keychain(bool protected_) { return protected_ ? dataProtection : login; }
};

class KeychainMigrationTest : public ::testing::Test {
protected:
    // Each call builds a new migration over the same backend and defaults. What a second call
    // knows of the first must therefore have been stored in one of those two, as after a restart
    // of the program.
    KeychainMigration migration(bool protected_ = true) { return KeychainMigration({backend, protected_}, defaults); }
    // An invalid QVariant means that no decision has been recorded.
    QVariant decision() const { return defaults.value(KeychainMigration::decisionKey); }

    std::shared_ptr<TwoKeychains> backend = std::make_shared<TwoKeychains>();
    // A random domain name keeps settings left by one test out of the next.
    Defaults defaults {QStringLiteral("test.keychain-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    const KeychainItem account {QStringLiteral("Mirovanti.Account"), QStringLiteral("a1")};
    const KeychainItem voice {QStringLiteral("Mirovanti.LiveVoice"), QStringLiteral("GeminiAPIKey")};
    const KeychainItem cli {QStringLiteral("Mirovanti.ProjectCLI"), QStringLiteral("gh")};
    const KeychainItem mcp {QStringLiteral("Mirovanti.ProjectMCP"), QStringLiteral("p1")};
};

TEST_F(KeychainMigrationTest, AnUnprotectedStoreHasNothingToMove)
{
    backend->login = {{account, "t"}};
    EXPECT_TRUE(migration(false).pending().empty());
    EXPECT_TRUE(backend->calls.empty()) << "the keychains are not even listed";
    EXPECT_TRUE(defaults.keys().isEmpty());
}

TEST_F(KeychainMigrationTest, ADecisionEndsTheOffer)
{
    backend->login = {{account, "t"}};
    // The last value is no known decision: the presence of the key ends the offer, not its
    // content.
    for (const QString& value : {QStringLiteral("moved"), QStringLiteral("signInAgain"), QStringLiteral("anything")}) {
        defaults.setValue(KeychainMigration::decisionKey, value);
        EXPECT_TRUE(migration().pending().empty()) << value.toStdString();
    }
}

TEST_F(KeychainMigrationTest, PendingListsLoginItemsOfTheThreeServicesInOrder)
{
    const KeychainItem copied {QStringLiteral("Mirovanti.Account"), QStringLiteral("a2")};
    // Seeded out of order on purpose. The expected list runs account, voice, cli, so the order
    // comes from the services and not from the keychain.
    backend->login = {{cli, "c"}, {mcp, "m"}, {voice, "v"}, {account, "a"}, {copied, "old"}};
    backend->dataProtection = {{copied, "old"}};
    EXPECT_EQ(migration().pending(), (std::vector<KeychainItem> {account, voice, cli}))
        << "MCP tokens stay, an item already copied is not offered";

    // The mark names an item whose copy may not have been checked, so its presence in the
    // data-protection keychain no longer counts as done and a2 comes back into the list.
    defaults.setValue(KeychainMigration::inFlightKey, dumpJson(copied.toJson()));
    EXPECT_EQ(migration().pending(), (std::vector<KeychainItem> {account, copied, voice, cli}))
        << "an interrupted copy is offered again";

    // The service is a number here, so no item can be read from the JSON. The mark is ignored and
    // a2 counts as copied again.
    defaults.setValue(KeychainMigration::inFlightKey, QByteArray("{\"service\":1}"));
    EXPECT_EQ(migration().pending(), (std::vector<KeychainItem> {account, voice, cli}))
        << "in-flight bytes that are no item count as none";
}

TEST_F(KeychainMigrationTest, MoveCopiesChecksAndDeletesThenRecordsMoved)
{
    backend->login = {{account, "a"}, {voice, "v"}, {mcp, "m"}};
    migration().move();
    EXPECT_EQ(backend->dataProtection.size(), 2u);
    EXPECT_EQ(backend->read(account, true), QByteArray("a"));
    EXPECT_EQ(backend->read(voice, true), QByteArray("v"));
    EXPECT_EQ(backend->login.size(), 1u) << "only the MCP token stays behind";
    EXPECT_EQ(decision(), QStringLiteral("moved"));
    EXPECT_FALSE(defaults.contains(KeychainMigration::inFlightKey));
}

TEST_F(KeychainMigrationTest, NothingPendingRecordsMovedAtOnce)
{
    migration().move();
    EXPECT_EQ(decision(), QStringLiteral("moved"));
}

TEST_F(KeychainMigrationTest, AFailedCopyStaysUndecidedAndIsCopiedAgainNextTime)
{
    // The move goes a1, voice, cli. The first is copied and deleted, the write of the second
    // throws, and the third is never reached, which leaves two items in login and the mark behind.
    backend->login = {{account, "a"}, {voice, "v"}, {cli, "c"}};
    backend->failWrites = {{voice.account, true}};
    EXPECT_THROW(migration().move(), Failure);
    EXPECT_FALSE(decision().isValid());
    EXPECT_FALSE(backend->holds(backend->login, account.account)) << "moved before the failure";
    EXPECT_TRUE(backend->holds(backend->login, voice.account));
    EXPECT_TRUE(backend->holds(backend->login, cli.account)) << "later items are untouched";
    EXPECT_TRUE(defaults.contains(KeychainMigration::inFlightKey));

    backend->failWrites.clear();
    // The second run finds only voice and cli in login, finishes both and records the decision
    // that the first run could not.
    migration().move();
    EXPECT_EQ(backend->read(voice, true), QByteArray("v"));
    EXPECT_TRUE(backend->login.empty());
    EXPECT_EQ(decision(), QStringLiteral("moved"));
}

TEST_F(KeychainMigrationTest, AReadBackThatDiffersIsInvalidDataAndKeepsTheOriginal)
{
    backend->login = {{account, "a"}};
    // The write itself succeeds, but the check reads "not a" where "a" was written. The original
    // may be deleted only after this check, or a bad copy would cost the user the key.
    backend->readBackOverride = QByteArray("not a");
    try {
        migration().move();
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), Failure::Kind::invalidData);
    }
    EXPECT_TRUE(backend->holds(backend->login, account.account));
    EXPECT_TRUE(defaults.contains(KeychainMigration::inFlightKey));
    EXPECT_FALSE(decision().isValid());
}

TEST_F(KeychainMigrationTest, AnOriginalThatCannotBeDeletedIsNotOfferedAgain)
{
    backend->login = {{account, "a"}};
    // The flag false picks the login keychain: the copy goes through and only the deletion of the
    // original fails, which move() tolerates.
    backend->failRemoves = {{account.account, false}};
    migration().move();
    EXPECT_EQ(decision(), QStringLiteral("moved"));
    // With the decision in place pending() would be empty anyway. Taking it away makes the list
    // depend on the keychains, where a1 is now in both and has no mark.
    defaults.remove(KeychainMigration::decisionKey);
    EXPECT_TRUE(migration().pending().empty());
}

TEST_F(KeychainMigrationTest, SignInAgainDropsOnlyTheInterruptedCopy)
{
    backend->login = {{account, "a"}, {voice, "v"}};
    // The voice item is the interrupted copy named by the mark below; cli is a protected item
    // without a mark and has to survive.
    backend->dataProtection = {{voice, "v"}, {cli, "c"}};
    defaults.setValue(KeychainMigration::inFlightKey, dumpJson(voice.toJson()));

    // If the copy cannot be removed, neither the decision is written nor the mark cleared, so the
    // same call can be repeated and finish the work.
    backend->failRemoves = {{voice.account, true}};
    EXPECT_THROW(migration().signInAgain(), Failure);
    EXPECT_FALSE(decision().isValid());
    EXPECT_TRUE(defaults.contains(KeychainMigration::inFlightKey));

    backend->failRemoves.clear();
    migration().signInAgain();
    EXPECT_EQ(decision(), QStringLiteral("signInAgain"));
    EXPECT_FALSE(defaults.contains(KeychainMigration::inFlightKey));
    EXPECT_EQ(backend->dataProtection.size(), 1u) << "only the in-flight copy goes";
    EXPECT_EQ(backend->login.size(), 2u) << "the originals stay";
}

} // namespace
