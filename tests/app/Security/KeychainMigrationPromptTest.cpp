// The prompt that offers to move saved keys, driven by keys and clicks over
// keychains in memory.
#include "core/Foundation/Defaults.h"
#include "app/Security/KeychainMigrationPresentation.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <condition_variable>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Two keychains in memory whose protected writes can fail or wait.
class PromptKeychains : public KeychainBackend {
public:
    // The bool in the key is the protected_ argument of the calls below, so one account can sit in
    // both keychains at once: {"token", false} is the key before a move, {"token", true} its moved
    // copy.
    std::map<std::pair<QString, bool>, QByteArray> items_; // (account, protected)
    std::atomic<bool> failWrites = false;
    std::atomic<bool> failListing = false;
    std::mutex lock;
    std::condition_variable opened;
    // While this is true a write blocks in write(). The test thread must stay free to call
    // release(), so the prompt has to do its writing on another thread.
    bool holdWrites = false;

    std::vector<KeychainItem> items(const QString& service, bool protected_) override
    {
        // A failed listing throws instead of returning an empty list, so "could not look" stays
        // different from "nothing to move".
        if (failListing)
            throw KeychainStore::Failure::keychain(-25291);
        std::vector<KeychainItem> out;
        // Just this one service has items. Another service gets an empty list, so a key is not
        // reported again under each service asked for.
        if (service == QLatin1String("Mirovanti.Account"))
            for (const auto& [key, value] : items_)
                if (key.second == protected_)
                    out.push_back({service, key.first});
        return out;
    }
    std::optional<QByteArray> read(const KeychainItem& item, bool protected_) override
    {
        const auto it = items_.find({item.account, protected_});
        return it == items_.end() ? std::nullopt : std::optional(it->second);
    }
    void write(const QByteArray& data, const KeychainItem& item, bool protected_) override
    {
        std::unique_lock guard(lock);
        // The condition is tested before sleeping, so a write that is not held goes straight on.
        // While asleep the wait gives up the lock, which release() needs.
        opened.wait(guard, [this] { return !holdWrites; });
        // Read after the wait, so a held write succeeds or fails by the flag's value once it is
        // let go. The throw comes before the store, so a failed write leaves items_ as it was.
        if (failWrites)
            throw KeychainStore::Failure::keychain(-25299);
        items_[{item.account, protected_}] = data;
    }
    void remove(const KeychainItem& item, bool protected_) override { items_.erase({item.account, protected_}); }
    void release()
    {
        std::lock_guard guard(lock);
        holdWrites = false;
        opened.notify_all();
    }
};

class KeychainPrompt : public ::testing::Test {
protected:
    // One unprotected key is there from the start, so the prompt has something to offer unless a
    // test clears it.
    KeychainPrompt() { backend->items_[{QStringLiteral("token"), false}] = "secret"; }
    QString decision() const { return defaults.value(KeychainMigration::decisionKey).toString(); }
    // The whole text must match, so a button that changes its label is no longer found under the
    // old one.
    QPushButton* button(QWidget& root, const QString& text)
    {
        for (QPushButton* candidate : root.findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    QLabel* label(QWidget& root, const QString& prefix)
    {
        for (QLabel* candidate : root.findChildren<QLabel*>())
            if (candidate->text().startsWith(prefix))
                return candidate;
        return nullptr;
    }

    // Members are built in the order they are declared: backend and defaults must stay above
    // migration, which is made from both.
    std::shared_ptr<PromptKeychains> backend = std::make_shared<PromptKeychains>();
    // A new UUID in the name gives each test its own settings, so a decision recorded by one is
    // not seen by the next.
    Defaults defaults {QStringLiteral("test.prompt-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    KeychainMigration migration {KeychainStore(backend, true), defaults};
    int finished = 0;
};

TEST_F(KeychainPrompt, NothingIsOfferedWithoutTheDataProtectionKeychainOrOnceDecided)
{
    const KeychainMigration unprotected(KeychainStore(backend, false), defaults);
    // A prompt would keep this call from returning until a choice is made, so coming back at all
    // already shows that none was opened.
    KeychainMigrationPresentation::runIfNeeded(unprotected);
    EXPECT_TRUE(defaults.keys().isEmpty()) << "nothing recorded";

    defaults.setValue(KeychainMigration::decisionKey, QStringLiteral("signInAgain"));
    KeychainMigrationPresentation::runIfNeeded(migration);
    EXPECT_EQ(decision(), QStringLiteral("signInAgain"));

    // Third case: undecided, but with no keys to move. No decision may be recorded, or keys saved
    // later would not be offered.
    defaults.remove(KeychainMigration::decisionKey);
    backend->items_.clear();
    KeychainMigrationPresentation::runIfNeeded(migration);
    EXPECT_FALSE(defaults.contains(KeychainMigration::decisionKey)) << "asked again at the next start";
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible());
}

TEST_F(KeychainPrompt, ReturnMovesTheKeysAndTheRowWaitsMeanwhile)
{
    backend->holdWrites = true;
    KeychainMigrationView view(migration, [this] { ++finished; });
    view.show();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(view.isMoving());
    // Looked up by its new label, since the button is renamed while the move runs.
    QPushButton* move = button(view, QStringLiteral("Moving keys…"));
    ASSERT_NE(move, nullptr);
    EXPECT_FALSE(move->isEnabled());
    EXPECT_FALSE(button(view, QStringLiteral("Sign in again instead"))->isEnabled());
    test::saveWidgetPicture(view, QStringLiteral("keychain-prompt-moving"));
    QTest::keyClick(&view, Qt::Key_Return); // no second move while one runs

    backend->release();
    ASSERT_TRUE(test::waitUntil([&] { return finished == 1; }));
    EXPECT_FALSE(view.isMoving());
    EXPECT_EQ(decision(), QStringLiteral("moved"));
    EXPECT_EQ(backend->items_.count({QStringLiteral("token"), true}), 1u);
}

TEST_F(KeychainPrompt, AFailedMoveShowsTheNoticeUntilTheNextAttempt)
{
    backend->failWrites = true;
    KeychainMigrationView view(migration, [this] { ++finished; });
    view.show();
    QTest::mouseClick(button(view, QStringLiteral("Move my keys")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view.hasFailed(); }));
    // The same label is checked again during the second attempt, so the view has to hide it and
    // not replace it.
    QLabel* notice = label(view, QStringLiteral("Some keys couldn't be moved."));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(button(view, QStringLiteral("Move my keys"))->isEnabled());
    EXPECT_FALSE(defaults.contains(KeychainMigration::decisionKey));
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(view.isVisible()) << "the prompt cannot be dismissed";

    backend->failWrites = false;
    // Holds the second move open, so the notice is checked while that move runs and not after it
    // has ended.
    backend->holdWrites = true;
    QTest::mouseClick(button(view, QStringLiteral("Move my keys")), Qt::LeftButton);
    EXPECT_FALSE(notice->isVisible()) << "a new attempt hides the notice";
    backend->release();
    ASSERT_TRUE(test::waitUntil([&] { return finished == 1; }));
    EXPECT_EQ(decision(), QStringLiteral("moved"));
}

TEST_F(KeychainPrompt, SignInAgainRecordsTheChoice)
{
    KeychainMigrationView view(migration, [this] { ++finished; });
    view.show();
    QTest::mouseClick(button(view, QStringLiteral("Sign in again instead")), Qt::LeftButton);
    // Checked without waiting: this choice moves nothing, so it is finished within the click.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(decision(), QStringLiteral("signInAgain"));
    EXPECT_EQ(backend->items_.count({QStringLiteral("token"), false}), 1u) << "the saved key stays";
}

TEST_F(KeychainPrompt, AWindowWaitsForTheChoiceEvenWhenListingFails)
{
    backend->failListing = true;
    bool shown = false;
    // Must be set up before runIfNeeded, which returns after the choice. The zero timer fires
    // inside the event loop that the prompt runs.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->windowTitle() != QLatin1String("Mirovanti"))
                continue;
            shown = true;
            EXPECT_EQ(window->size(), QSize(540, 380));
            test::saveWidgetPictures(*window, QStringLiteral("keychain-prompt"));
            window->close(); // ignored: no way out but a choice
            EXPECT_TRUE(window->isVisible());
            QTest::mouseClick(button(*window, QStringLiteral("Sign in again instead")), Qt::LeftButton);
        }
    });
    KeychainMigrationPresentation::runIfNeeded(migration);
    // Proves that the timer found the window. Without it, a prompt that never opened would skip
    // the checks inside the lambda unnoticed.
    EXPECT_TRUE(shown);
    EXPECT_EQ(decision(), QStringLiteral("signInAgain"));
}

} // namespace
