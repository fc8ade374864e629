/*
 * Drives the voice key settings pane with real clicks, keystrokes and pastes, and checks the
 * notice, the key field and the stored bytes after each step. The pane works through a
 * LiveVoiceKey on a store whose in-memory keychain can be switched to fail in several ways.
 * Showing the pane starts a read on a pool thread, so tests wait for its notice, whereas saving
 * and deleting are checked straight after the click. The switches are set on the keychain the
 * fixture shares with the store, and that keychain has to outlive any read still running.
 */
#include "app/Views/Settings/LiveVoiceSettings.h"

#include "app/Widgets/ActionButton.h"
#include "core/Voice/LiveVoiceKey.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A keychain that can be told to refuse.
class RefusingKeychain : public test::MemoryKeychain {
public:
    // The missing service is tested first, so it wins when both switches are on. The two failures
    // carry different codes, and the pane is expected to react differently to them.
    std::optional<QByteArray> read(const KeychainItem& item, bool protected_) override
    {
        if (noService)
            throw KeychainStore::Failure::keychain(KeychainStore::Failure::notAvailable);
        if (refuseReads)
            throw KeychainStore::Failure::keychain(KeychainStore::Failure::authFailed);
        return MemoryKeychain::read(item, protected_);
    }
    void write(const QByteArray& data, const KeychainItem& item, bool protected_) override
    {
        if (noService)
            throw KeychainStore::Failure::keychain(KeychainStore::Failure::notAvailable);
        if (refuseWrites)
            throw KeychainStore::Failure::keychain(KeychainStore::Failure::authFailed);
        // The stored value is itself the error code to throw, so one switch can imitate keyrings
        // that refuse in different ways.
        if (beingMade)
            throw KeychainStore::Failure::keychain(*beingMade);
        MemoryKeychain::write(data, item, protected_);
    }
    // Returns at once instead of waiting. When getsMade is set it clears the refusal, so the next
    // write goes through; otherwise it reports false and writes keep failing.
    bool awaitWritable(std::chrono::milliseconds) override
    {
        ++awaited;
        if (beingMade && getsMade)
            beingMade.reset();
        return !beingMade;
    }
    // Shares refuseWrites with write, but a keyring still being made does not block a removal.
    void remove(const KeychainItem& item, bool protected_) override
    {
        if (noService)
            throw KeychainStore::Failure::keychain(KeychainStore::Failure::notAvailable);
        if (refuseWrites)
            throw KeychainStore::Failure::keychain(KeychainStore::Failure::authFailed);
        MemoryKeychain::remove(item, protected_);
    }
    // Atomic, like noService, because read() looks at it from a pool thread while the test thread
    // may change it.
    std::atomic_bool refuseReads = false;
    bool refuseWrites = false;
    // No Secret Service answers at all.
    std::atomic_bool noService = false;
    // A fresh keyring still making its collection refuses writes so until it
    // is made, which happens while a write waits for it when `getsMade`.
    std::optional<qint32> beingMade;
    bool getsMade = true;
    // Counts the waits, so a test can tell a single wait from repeated ones.
    int awaited = 0;
};

class LiveVoiceSettingsTest : public ::testing::Test {
protected:
    // A read the pane started may still be under way: the keychain it reads stays until it ends.
    void TearDown() override
    {
        // The pane goes first so that it cannot start another read once the wait is over.
        pane.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
    // Returns when the window is exposed, which may be before the first read has answered. A test
    // that depends on the result must wait for the notice.
    void open()
    {
        pane = std::make_unique<LiveVoiceSettings>(std::make_shared<LiveVoiceKey>(store));
        pane->resize(620, 420);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    void type(const QString& text)
    {
        QLineEdit* field = pane->keyField();
        // The click gives the field focus, and the keys then arrive as a user's would, so the Save
        // button follows the text.
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClicks(field, text);
    }
    // A hidden label counts as no notice, whatever text it still holds.
    QString notice() const { return pane->notice()->isVisible() ? pane->notice()->text() : QString(); }
    bool waitForNotice(const QString& text)
    {
        return test::waitUntil([&] { return notice() == text; });
    }
    // Looks at the stored values directly instead of through read(), so it also works while the
    // keychain is set to refuse.
    std::optional<QByteArray> saved() { return keychain->stored(item); }

    std::shared_ptr<RefusingKeychain> keychain = std::make_shared<RefusingKeychain>();
    KeychainStore store { keychain, false };
    // Has to match the service and account LiveVoiceKey uses, or saved() and the values the tests
    // insert would concern another entry.
    const KeychainItem item { QStringLiteral("Mirovanti.LiveVoice"), QStringLiteral("GeminiAPIKey") };
    std::unique_ptr<LiveVoiceSettings> pane;
};

TEST_F(LiveVoiceSettingsTest, SaveIsOnlyOfferedForAKeyThatIsMoreThanBlanks)
{
    open();
    EXPECT_TRUE(waitForNotice(QStringLiteral("No key saved.")));
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    // Delete stays available with no key saved; deleting nothing is reported as a success.
    EXPECT_TRUE(pane->deleteButton()->isEnabled());
    EXPECT_EQ(pane->keyField()->echoMode(), QLineEdit::Password);
    type(QStringLiteral("   "));
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    // Line ends come in with a paste.
    QApplication::clipboard()->setText(QStringLiteral("\n\t "));
    // Pasted after the three spaces already typed, so the field holds blanks of several kinds and
    // still must not count as a key.
    QTest::keyClick(pane->keyField(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    // A click on the disabled button must do nothing, which the empty keychain confirms.
    QTest::mouseClick(pane->saveButton(), Qt::LeftButton);
    EXPECT_EQ(saved(), std::nullopt);
    // One character that is not blank is enough, even after the leading blanks.
    type(QStringLiteral("k"));
    EXPECT_TRUE(pane->saveButton()->isEnabled());
}

TEST_F(LiveVoiceSettingsTest, SavingStoresTheTrimmedKeyAndEmptiesTheField)
{
    open();
    ASSERT_TRUE(waitForNotice(QStringLiteral("No key saved.")));
    // The field holds a leading space, the k and whatever the pasted line end became; only "k" may
    // reach the keychain.
    type(QStringLiteral(" k"));
    QApplication::clipboard()->setText(QStringLiteral("\n"));
    QTest::keyClick(pane->keyField(), Qt::Key_V, Qt::ControlModifier);
    QTest::mouseClick(pane->saveButton(), Qt::LeftButton);
    EXPECT_EQ(saved(), QByteArray("k"));
    EXPECT_EQ(pane->keyField()->text(), QString());
    // Emptying the field after a save also disables the button again, so the same key cannot be
    // saved twice by accident.
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    EXPECT_EQ(notice(), QStringLiteral("Key saved in the system keychain."));
    test::saveWidgetPictures(*pane, QStringLiteral("voice-settings-saved"));

    // Return in the field saves too.
    type(QStringLiteral("AIza-second"));
    QTest::keyClick(pane->keyField(), Qt::Key_Return);
    EXPECT_EQ(saved(), QByteArray("AIza-second"));
    EXPECT_EQ(pane->keyField()->text(), QString());
}

TEST_F(LiveVoiceSettingsTest, ARefusedWriteKeepsTheTypedKey)
{
    open();
    // Set without waiting for the first read, so that read may finish after the clicks below.
    keychain->refuseWrites = true;
    type(QStringLiteral("AIza-typed"));
    QTest::mouseClick(pane->saveButton(), Qt::LeftButton);
    EXPECT_EQ(pane->keyField()->text(), QStringLiteral("AIza-typed"));
    EXPECT_EQ(notice(), QStringLiteral("Could not save the key in the keychain."));
    // Deleting concerns the saved key alone, so what was typed stays in the field here too.
    QTest::mouseClick(pane->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(pane->keyField()->text(), QStringLiteral("AIza-typed"));
    EXPECT_EQ(notice(), QStringLiteral("Could not delete the key from the keychain."));
    // The read made as the pane came on screen answers after the clicks: it does not cover their notice.
    ASSERT_TRUE(test::waitUntil([&] { return keychain->reads == 1 && QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    // Delivers the answer the finished read has posted to this thread. Without it the next check
    // could pass before that answer had a chance to replace the notice.
    QCoreApplication::processEvents();
    EXPECT_EQ(notice(), QStringLiteral("Could not delete the key from the keychain."));
    test::saveWidgetPictures(*pane, QStringLiteral("voice-settings-refused"));
    EXPECT_EQ(saved(), std::nullopt);
}

// The first Save key on a keyring still making its collection waits for it
// and saves; only a keyring that stays unmade says the key was not saved.
TEST_F(LiveVoiceSettingsTest, TheFirstSaveOnAKeyringBeingMadeWaitsForItsCollection)
{
    using Failure = KeychainStore::Failure;
    // The first three refuse with different codes, and each must lead to a wait followed by a
    // successful save. The last repeats authFailed on a keyring that is never made, so there the
    // refusal stands.
    const struct {
        qint32 refusal;
        bool getsMade;
        const char* notice;
    } cases[] = {
        {Failure::authFailed, true, "Key saved in the system keychain."},
        {Failure::interactionNotAllowed, true, "Key saved in the system keychain."},
        {Failure::notAvailable, true, "Key saved in the system keychain."},
        {Failure::authFailed, false, "Could not save the key in the keychain."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.refusal) + (c.getsMade ? " made" : " never made"));
        // One keychain serves all the cases. A key left by the previous one would make the pane
        // open with "A key is saved in the keychain." instead.
        keychain->values.clear();
        keychain->awaited = 0;
        keychain->beingMade = c.refusal;
        keychain->getsMade = c.getsMade;
        open();
        ASSERT_TRUE(waitForNotice(QStringLiteral("No key saved.")));
        type(QStringLiteral("AIza-first"));
        QTest::mouseClick(pane->saveButton(), Qt::LeftButton);
        EXPECT_EQ(notice(), QString::fromUtf8(c.notice));
        // One wait for each save, whether or not it helped.
        EXPECT_EQ(keychain->awaited, 1);
        EXPECT_EQ(saved(), c.getsMade ? std::optional(QByteArray("AIza-first")) : std::nullopt);
        // The field is emptied only when the key was stored, so after a failure the user can try
        // again without retyping.
        EXPECT_EQ(pane->keyField()->text(), c.getsMade ? QString() : QStringLiteral("AIza-first"));
        // Ends this pane and its reads before the next case resets the keychain.
        pane.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(LiveVoiceSettingsTest, DeletingRemovesTheKeyAndIsFineWithNone)
{
    keychain->values.insert(item, "AIza-old");
    open();
    ASSERT_TRUE(waitForNotice(QStringLiteral("A key is saved in the keychain.")));
    QTest::mouseClick(pane->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(saved(), std::nullopt);
    EXPECT_EQ(notice(), QStringLiteral("Key deleted."));
    // Wiped so that the same words afterwards can only come from the second click.
    pane->notice()->clear();
    QTest::mouseClick(pane->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(pane->notice()->text(), QStringLiteral("Key deleted."));
}

TEST_F(LiveVoiceSettingsTest, ASavedKeyIsNeverShownAndTheTypedOneGoesWithThePane)
{
    keychain->values.insert(item, "AIza-saved");
    open();
    ASSERT_TRUE(waitForNotice(QStringLiteral("A key is saved in the keychain.")));
    EXPECT_EQ(pane->keyField()->text(), QString());
    test::saveWidgetPictures(*pane, QStringLiteral("voice-settings-key-saved"));

    type(QStringLiteral("half-typed"));
    // Hiding empties the field, so a half-typed key is not there when the pane is shown again.
    pane->hide();
    EXPECT_EQ(pane->keyField()->text(), QString());
    // Removed behind the pane's back: only a new read on the next show can turn the notice into
    // "No key saved."
    keychain->values.remove(item);
    pane->show();
    EXPECT_TRUE(waitForNotice(QStringLiteral("No key saved.")));
    EXPECT_EQ(pane->keyField()->text(), QString());
}

TEST_F(LiveVoiceSettingsTest, AKeychainThatCannotBeReadSaysSo)
{
    keychain->refuseReads = true;
    open();
    EXPECT_TRUE(waitForNotice(QStringLiteral("Could not read the keychain.")));
    keychain->refuseReads = false;
    // These two bytes are not valid UTF-8, so the read itself succeeds but gives no usable key.
    // The length is passed explicitly.
    keychain->values.insert(item, QByteArray("\xff\xfe", 2));
    pane->hide();
    pane->show();
    EXPECT_TRUE(waitForNotice(QStringLiteral("Could not read the keychain.")));
}

TEST_F(LiveVoiceSettingsTest, WithoutASecretServiceTheKeyIsKeptUntilQuitAndThePaneSaysSo)
{
    keychain->noService = true;
    // Has no effect while noService is on, since read() tests that first.
    keychain->refuseReads = true;
    const QString kept = QStringLiteral("No Secret Service answers, so the key is kept only until you quit.");
    open();
    type(QStringLiteral("AIza-in-memory"));
    QTest::mouseClick(pane->saveButton(), Qt::LeftButton);
    EXPECT_EQ(notice(), kept);
    EXPECT_EQ(pane->keyField()->text(), QString());
    // A separate object on the same store sees the key, so the held copy does not belong to the
    // pane's own LiveVoiceKey.
    const LiveVoiceKey elsewhere(store);
    EXPECT_EQ(elsewhere.get(), QStringLiteral("AIza-in-memory")) << "a meeting reads the same key";
    EXPECT_TRUE(elsewhere.keptOnlyUntilQuit());
    EXPECT_EQ(saved(), std::nullopt);
    // Showing the pane again must report the held key as temporary, not as saved in the keychain.
    pane->hide();
    pane->show();
    EXPECT_TRUE(waitForNotice(kept));
    test::saveWidgetPictures(*pane, QStringLiteral("voice-settings-until-quit"));

    QTest::mouseClick(pane->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(notice(), QStringLiteral("Key deleted."));
    // Deleting through the pane drops the held copy for the other object as well.
    EXPECT_FALSE(elsewhere.keptOnlyUntilQuit());
    EXPECT_EQ(elsewhere.get(), std::nullopt) << "nothing held, and no keychain to ask";
}

// Started where no Secret Service answers, nothing was kept from before: the
// pane says no key is saved, not that the keychain failed.
TEST_F(LiveVoiceSettingsTest, WithoutASecretServiceAStartHasNoKeySaved)
{
    keychain->noService = true;
    open();
    EXPECT_TRUE(waitForNotice(QStringLiteral("No key saved."))) << notice().toStdString();
    // A missing service gives no key here instead of an exception, so a caller sees the same
    // result as with an empty keychain.
    EXPECT_EQ(LiveVoiceKey(store).get(), std::nullopt);
}

} // namespace
