// The Hosts pane and its host editor, driven by clicks and typing over a
// registry of their own whose states the tests set.

#include "app/Host/HostPhoneRegistration.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostUpdates.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Settings/HostEditorSheet.h"
#include "app/Views/Settings/HostStatusParts.h"
#include "app/Views/Settings/HostUpdateViews.h"
#include "app/Views/Settings/HostsSettings.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VisibleAlert.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A keychain that finds nothing and drops what is written, so these tests do not depend on, or
// change, the keychain of the machine they run on.
class HostsPaneKeychain : public KeychainBackend {
public:
    std::vector<KeychainItem> items(const QString&, bool) override { return {}; }
    std::optional<QByteArray> read(const KeychainItem&, bool) override { return std::nullopt; }
    void write(const QByteArray&, const KeychainItem&, bool) override {}
    void remove(const KeychainItem&, bool) override {}
};

// The address is derived from the id, so "never" becomes never.example.net and a row's summary can
// be predicted. The ports stay at the record's defaults.
HostRecord hostRecord(const QString& id, const QString& name)
{
    HostRecord record;
    record.id = id;
    record.displayName = name;
    record.address = id + QStringLiteral(".example.net");
    record.user = QStringLiteral("dev");
    return record;
}

using Kind = HostConnectionState::Kind;

// The pane's surroundings, built fresh for each test. Members are destroyed in reverse order, so
// the keychain goes before its backend, and the updates object before the registry it refers to.
// Tests change the registry or the updates object, then read the pane's widgets.
class HostsSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    HostRegistry registry {folder.filePath(QStringLiteral("hosts.json"))};
    HostsPaneKeychain backend;
    // The backend is a member of the fixture, so the shared pointer gets a deleter that does
    // nothing. The default one would delete an object that was not made with `new`.
    KeychainStore keychain {std::shared_ptr<KeychainBackend>(&backend, [](KeychainBackend*) {}), false};
    HostUpdates updates {registry};
    HostPhoneRegistration phone {HostPhoneRegistration::Sources {}};
    // The ids handed to connectHost, in order. An empty list shows that no connection was asked
    // for.
    QStringList connects;
    std::optional<QString> chosenKey;

    void SetUp() override
    {
        registry.secrets = &keychain;
        // Replaces the real connect, so a press on "Connect" is recorded here and no ssh is
        // started.
        registry.connectHost = [this](const QString& id) { connects << id; };
    }
    // A changed address or a removed host forgets its token on the pool, through this fixture's keychain:
    // that work must end before the keychain goes.
    void TearDown() override
    {
        EXPECT_TRUE(test::waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 30000));
    }

    // The chooser reads `chosenKey` when it is pressed, so a test can change the answer while the
    // pane is open. The pane refers to the fixture's objects, and as a local of the test it is
    // gone before they are. The exposure check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<HostsSettings> makePane(QSize size = {640, 720})
    {
        auto pane = std::make_unique<HostsSettings>(registry, updates, phone,
                                                    [this](QWidget*) { return chosenKey; });
        pane->resize(size);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        return pane;
    }

    // Gathers the text a user could read inside the widget. Visibility is asked relative to that
    // widget, so a hidden line is left out even though its label still exists. Labels come before
    // buttons, so the order is not the one on screen, and the tests look for single entries
    // instead.
    static QStringList shownTexts(QWidget& widget)
    {
        QStringList texts;
        for (QLabel* label : widget.findChildren<QLabel*>())
            if (label->isVisibleTo(&widget) && !label->text().isEmpty())
                texts << label->text();
        for (QAbstractButton* button : widget.findChildren<QAbstractButton*>())
            if (button->isVisibleTo(&widget) && !button->text().isEmpty())
                texts << button->text();
        return texts;
    }

    // Matches the whole text, so "Connect" does not find "Disconnect". The result is null when no
    // such button is shown, which is how tests check that one is missing.
    static QAbstractButton* button(QWidget& widget, const QString& text)
    {
        for (QAbstractButton* candidate : widget.findChildren<QAbstractButton*>())
            if (candidate->text() == text && candidate->isVisibleTo(&widget))
                return candidate;
        return nullptr;
    }

    static HostStateBadge* badge(QWidget& row) { return row.findChild<HostStateBadge*>(); }

    // Replaces the content by key presses, so the field goes through the same editing as under a
    // user's hands, input checks included. With an empty text the field is left empty.
    static void retype(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // Leaves the ports and the key as they are, so a test that needs other values types them
    // separately.
    void fillEditor(HostEditorSheet& editor, const QString& name, const QString& address, const QString& user)
    {
        retype(editor.nameField(), name);
        retype(editor.addressField(), address);
        retype(editor.userField(), user);
    }

    // Reads the file from disk again at each call, so it shows what was really written, not what
    // the registry holds in memory. A file that cannot be opened reads as empty.
    QByteArray hostsFile() const
    {
        QFile file(registry.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

// ---- The pane ---------------------------------------------------------------------------

TEST_F(HostsSettingsTest, WithoutHostsOnlyTheHintTheAddButtonAndTheAboutTextShow)
{
    auto pane = makePane();
    const QStringList texts = shownTexts(*pane);
    EXPECT_TRUE(texts.contains(QStringLiteral("No hosts yet. Add the Linux server that runs mirovanti-hostd.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Add Host…")));
    EXPECT_TRUE(texts.contains(QStringLiteral("About")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Mirovanti talks to a host over SSH; nothing but port 22 needs to be open. The daemon listens on 127.0.0.1 and "
        "is reached through the SSH tunnel.")));
    // That button belongs to a host's row, so its absence confirms that no row is drawn.
    EXPECT_FALSE(texts.contains(QStringLiteral("Connect")));
}

// The About text names the ports the hosts' ssh reaches, not port 22 beside a host on another.
TEST_F(HostsSettingsTest, TheAboutTextNamesTheHostsSSHPorts)
{
    const auto about = [](QWidget& pane) {
        for (const QString& text : shownTexts(pane))
            if (text.startsWith(QStringLiteral("Mirovanti talks to a host over SSH")))
                return text.section(QLatin1Char('.'), 0, 0);
        return QString();
    };
    auto pane = makePane();
    HostRecord far = hostRecord(QStringLiteral("far"), QStringLiteral("Far box"));
    // With one host on a single port, the sentence names that port and does not mention 22.
    far.sshPort = 2222;
    registry.add(far);
    EXPECT_EQ(about(*pane), QStringLiteral("Mirovanti talks to a host over SSH; nothing but port 2222 needs to be open"));
    // This host keeps port 22 and is added second, yet 22 is expected first: the ports are listed
    // by number, not in the order of the hosts. The text is read right after the call, so the pane
    // must redraw at once.
    registry.add(hostRecord(QStringLiteral("near"), QStringLiteral("Near box")));
    EXPECT_EQ(about(*pane),
              QStringLiteral("Mirovanti talks to a host over SSH; nothing but each host's SSH port (22, 2222) needs to be open"));
    test::saveWidgetPictures(*pane, QStringLiteral("hosts-settings-ports"));
}

// Three hosts stay in one pane, one for each state other than connected. Looking inside a single
// row keeps a "Connect" of one host from passing for that of another.
TEST_F(HostsSettingsTest, EachStateShowsItsBadgeButtonAndLines)
{
    // This host gets no setConnection call, so it shows how a host looks that has had no state
    // set.
    registry.add(hostRecord(QStringLiteral("never"), QStringLiteral("Never")));
    registry.add(hostRecord(QStringLiteral("coming"), QStringLiteral("Coming")));
    registry.add(hostRecord(QStringLiteral("broken"), QStringLiteral("Broken")));
    registry.setConnection(QStringLiteral("coming"), {Kind::connecting, {}});
    registry.setConnection(QStringLiteral("broken"), {Kind::failed, QStringLiteral("ssh: <b>refused</b>")});
    auto pane = makePane();

    QWidget* never = pane->row(QStringLiteral("never"));
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(badge(*never)->symbol(), QStringLiteral("circle.fill"));
    EXPECT_EQ(badge(*never)->toolTip(), QStringLiteral("Disconnected"));
    QStringList texts = shownTexts(*never);
    EXPECT_TRUE(texts.contains(QStringLiteral("Connect")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Connect to check for updates.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("dev@never.example.net:22 → hostd :8788")));
    // The phone line appears for a connected host only; here, and for the connecting host below,
    // it must be missing.
    EXPECT_FALSE(texts.contains(QStringLiteral("Phone")));

    QWidget* coming = pane->row(QStringLiteral("coming"));
    EXPECT_TRUE(badge(*coming)->isSpinning());
    texts = shownTexts(*coming);
    EXPECT_TRUE(texts.contains(QStringLiteral("Disconnect")));
    // While a connection is coming up the button offers to stop it, so the two labels must not
    // appear together.
    EXPECT_FALSE(texts.contains(QStringLiteral("Connect")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Connect to check for updates.")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Phone")));

    QWidget* broken = pane->row(QStringLiteral("broken"));
    EXPECT_EQ(badge(*broken)->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
    texts = shownTexts(*broken);
    EXPECT_TRUE(texts.contains(QStringLiteral("Connect")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Connect to check for updates.")));
    // The failure shows as it was written, in orange.
    TintedLabel* failure = nullptr;
    // Searches by the raw text, tags included. A label that had been given escaped or stripped
    // text would not be found.
    for (TintedLabel* label : broken->findChildren<TintedLabel*>())
        if (label->text() == QStringLiteral("ssh: <b>refused</b>"))
            failure = label;
    ASSERT_NE(failure, nullptr);
    // Error text comes from outside the app. As plain text its `<b>` is shown as typed, not turned
    // into formatting.
    EXPECT_EQ(failure->textFormat(), Qt::PlainText);
    EXPECT_EQ(failure->palette().color(QPalette::WindowText), systemColor(TintColor::orange, failure->palette()));

    // "Connect" on a failed host is the retry; "Disconnect" of a connecting host tears it down.
    QTest::mouseClick(button(*broken, QStringLiteral("Connect")), Qt::LeftButton);
    EXPECT_EQ(connects, QStringList {QStringLiteral("broken")});
    QTest::mouseClick(button(*coming, QStringLiteral("Disconnect")), Qt::LeftButton);
    // Tearing down a connection ends later than the click, so the new state is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return registry.states.value(QStringLiteral("coming")).kind == Kind::disconnected; }));
    // A redraw may replace the row's widgets, so the row is looked up again and the earlier
    // `coming` pointer is not used.
    QWidget* redrawn = pane->row(QStringLiteral("coming"));
    ASSERT_NE(redrawn, nullptr);
    EXPECT_EQ(badge(*redrawn)->symbol(), QStringLiteral("circle.fill"));
}

// Goes through the update line step by step: no information, a failed check, a release on offer,
// and a run in progress. The updates object is changed by hand, and its signal makes the pane
// redraw.
TEST_F(HostsSettingsTest, AConnectedHostShowsItsVersionUpdateAndPhoneLines)
{
    registry.add(hostRecord(QStringLiteral("build"), QStringLiteral("Build box")));
    registry.add(hostRecord(QStringLiteral("other"), QStringLiteral("Other")));
    // The version is stored before the host is marked connected, and the pane is built after both,
    // so its first drawing already has the number.
    registry.hostVersions.insert(QStringLiteral("build"), QStringLiteral("1.4.2"));
    registry.setConnection(QStringLiteral("build"), {Kind::connected, {}});
    auto pane = makePane();

    QWidget* row = pane->row(QStringLiteral("build"));
    EXPECT_EQ(badge(*row)->symbol(), QStringLiteral("checkmark.circle.fill"));
    QStringList texts = shownTexts(*row);
    EXPECT_TRUE(texts.contains(QStringLiteral("Disconnect")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Hostd 1.4.2")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Update information unavailable.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Phone")));
    // No account data has arrived for this host, so the phone line shows that registration is
    // still under way.
    EXPECT_TRUE(texts.contains(QStringLiteral("Registering…")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Refresh")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Update Host…")));

    // A check that could not decide says why.
    updates.failures.insert(QStringLiteral("build"), QStringLiteral("The release list answered HTTP 503."));
    Q_EMIT updates.changed();
    // The reason is added to the general sentence, not put in its place, so the user still reads
    // what is missing as well as why.
    EXPECT_TRUE(shownTexts(*pane->row(QStringLiteral("build")))
                    .contains(QStringLiteral("Update information unavailable. The release list answered HTTP 503.")));

    updates.reasons.insert(QStringLiteral("build"), QStringLiteral("hostd 1.5.0 is available."));
    // The text comes from `reasons` and the button depends on `available`, so both are set. The
    // release needs no builds here, as nothing is installed.
    updates.available.insert(QStringLiteral("build"), HostdRelease {QStringLiteral("1.5.0")});
    Q_EMIT updates.changed();
    row = pane->row(QStringLiteral("build"));
    texts = shownTexts(*row);
    EXPECT_TRUE(texts.contains(QStringLiteral("hostd 1.5.0 is available.")));
    QAbstractButton* update = button(*row, QStringLiteral("Update Host…"));
    ASSERT_NE(update, nullptr);
    QTest::mouseClick(update, Qt::LeftButton);
    // The press only has to choose the host; the dialog that follows a selection is covered by the
    // tests of the update views.
    EXPECT_EQ(updates.selected, QStringLiteral("build"));

    // Any run, on any host, hides the button.
    updates.running = true;
    Q_EMIT updates.changed();
    // Another update cannot be started while one runs, so the button goes although the release is
    // still on offer.
    EXPECT_EQ(button(*pane->row(QStringLiteral("build")), QStringLiteral("Update Host…")), nullptr);
}

// The question is answered three times: by Return, by "Cancel" and by "Remove". The first two must
// leave the host in place, and the third must take it out of the list, the file and the pane.
TEST_F(HostsSettingsTest, RemovalAsksFirstAndCancelKeepsTheHost)
{
    registry.add(hostRecord(QStringLiteral("build-box"), QStringLiteral("Build box")));
    auto pane = makePane();
    QTest::mouseClick(button(*pane->row(QStringLiteral("build-box")), QStringLiteral("Remove")), Qt::LeftButton);
    QMessageBox* alert = nullptr;
    // The alert opens some time after the click. The lambda stores it in `alert` while it waits,
    // so the pointer is set once the wait succeeds.
    ASSERT_TRUE(test::waitUntil([&] { return bool((alert = test::visibleAlert()) != nullptr); }));
    EXPECT_EQ(alert->text(), QStringLiteral("Remove Build box?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Projects on this host stay in the sidebar but can't open until it is added again."));
    QStringList buttons = test::alertButtons(*alert);
    // The order of buttons in a message box depends on the platform, so the texts are sorted
    // before they are compared.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList {QStringLiteral("Cancel"), QStringLiteral("Remove")}));
    // The destructive button is red and never the default: Return cancels.
    const QPushButton* remove = test::alertButton(*alert, QStringLiteral("Remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isDefault());
    EXPECT_EQ(remove->palette().color(QPalette::ButtonText), systemColor(TintColor::red, remove->palette()));
    QTest::keyClick(alert, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return bool(!test::visibleAlert()); }));
    EXPECT_EQ(registry.hosts.size(), 1u);

    QTest::mouseClick(button(*pane->row(QStringLiteral("build-box")), QStringLiteral("Remove")), Qt::LeftButton);
    // The first alert is gone by now, so `alert` is filled again before it is used.
    ASSERT_TRUE(test::waitUntil([&] { return bool((alert = test::visibleAlert()) != nullptr); }));
    ASSERT_TRUE(test::clickAlertButton(*alert, QStringLiteral("Cancel")));
    ASSERT_TRUE(test::waitUntil([&] { return bool(!test::visibleAlert()); }));
    EXPECT_EQ(registry.hosts.size(), 1u);
    ASSERT_NE(pane->row(QStringLiteral("build-box")), nullptr);

    QTest::mouseClick(button(*pane->row(QStringLiteral("build-box")), QStringLiteral("Remove")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return bool((alert = test::visibleAlert()) != nullptr); }));
    ASSERT_TRUE(test::clickAlertButton(*alert, QStringLiteral("Remove")));
    // No wait is needed: the host was not connected, so there is nothing to tear down before it is
    // removed.
    EXPECT_TRUE(registry.hosts.empty());
    // The list in memory could be right while the file still holds the host, which would then
    // return at the next start.
    EXPECT_FALSE(hostsFile().contains("build-box"));
    EXPECT_EQ(pane->row(QStringLiteral("build-box")), nullptr);
    EXPECT_TRUE(shownTexts(*pane).contains(QStringLiteral("No hosts yet. Add the Linux server that runs mirovanti-hostd.")));
}

// A fake daemon answers over HTTP, so the test covers the path from the click through the
// registration to the text in the row.
TEST_F(HostsSettingsTest, RefreshInThePhoneLineAsksTheRegistrationAgain)
{
    test::FakeHostDaemon daemon;
    // The daemon says that this computer is not registered. Together with the missing Google
    // sign-in below, that leads to the text the test waits for.
    daemon.answer(QStringLiteral("/phone/account"),
                  {{200, R"({"computerID":"c1","name":"lab","registered":false,"workerURL":"https://calls.example",
                             "tunnel":{"status":"connected"},"devices":1,"pendingLinks":0})"}});
    phone.sources.signedIn = [] { return false; };
    // The client is stored under the host's id, so the refresh goes to the fake daemon and needs
    // no SSH tunnel.
    phone.clients.insert(QStringLiteral("box"), std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t")));
    registry.add(hostRecord(QStringLiteral("box"), QStringLiteral("Box")));
    registry.setConnection(QStringLiteral("box"), {Kind::connected, {}});
    auto pane = makePane();
    QTest::mouseClick(button(*pane->row(QStringLiteral("box")), QStringLiteral("Refresh")), Qt::LeftButton);
    // The answer comes over the network, so the row is looked up afresh on each try, as a redraw
    // may have replaced it.
    ASSERT_TRUE(test::waitUntil(
        [&] { return shownTexts(*pane->row(QStringLiteral("box"))).contains(QStringLiteral("Not signed in to Google")); }));
    // One press gives one request: the refresh neither repeats itself nor asks twice for one
    // redraw.
    EXPECT_EQ(daemon.requestsFor(QStringLiteral("/phone/account")).size(), 1u);
}

// ---- The editor -------------------------------------------------------------------------

TEST_F(HostsSettingsTest, AddingAHostMakesItsIDFromTheNameAndListsItDisconnected)
{
    // This host has the id that the new name would give, but another display name. The number is
    // therefore needed because of the id, not because of the name.
    registry.add(hostRecord(QStringLiteral("ovh-rise-s"), QStringLiteral("Old")));
    auto pane = makePane();
    QTest::mouseClick(pane->addButton(), Qt::LeftButton);
    HostEditorSheet* editor = pane->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(shownTexts(*editor).contains(QStringLiteral("Add Host")));
    // A new host starts with both default ports filled in, so the test can leave them alone and
    // still save.
    EXPECT_EQ(editor->sshPortField()->text(), QStringLiteral("22"));
    EXPECT_EQ(editor->hostdPortField()->text(), QStringLiteral("8788"));
    // The spaces around the name and the address are there on purpose: they must be trimmed before
    // the id is made and the record stored.
    fillEditor(*editor, QStringLiteral("  OVH Rise-S "), QStringLiteral(" rise.example.net"), QStringLiteral("ubuntu"));
    // A key path of spaces counts as no key. Stored as typed, it would name a file that does not
    // exist.
    retype(editor->keyField(), QStringLiteral("   "));
    // Return in a text field saves, just as the button would.
    QTest::keyClick(editor->userField(), Qt::Key_Return);

    ASSERT_EQ(registry.hosts.size(), 2u);
    // A reference into the list, which stays valid because no host is added or removed in the rest
    // of the test.
    const HostRecord& added = registry.hosts.back();
    EXPECT_EQ(added.id, QStringLiteral("ovh-rise-s-2"));
    EXPECT_EQ(added.displayName, QStringLiteral("OVH Rise-S"));
    EXPECT_EQ(added.address, QStringLiteral("rise.example.net"));
    EXPECT_EQ(added.sshKeyPath, std::nullopt);
    EXPECT_EQ(added.transport, HostTransport::ssh);
    EXPECT_TRUE(connects.isEmpty()) << "saving never connects";
    // The record is stored at once, but the sheet closes a little later.
    ASSERT_TRUE(test::waitUntil([&] { return bool(!pane->editor()); }));
    ASSERT_NE(pane->row(QStringLiteral("ovh-rise-s-2")), nullptr);
    EXPECT_EQ(badge(*pane->row(QStringLiteral("ovh-rise-s-2")))->symbol(), QStringLiteral("circle.fill"));
}

// One sheet is used for all refused saves, so the test also shows that a refusal leaves it ready
// for another try.
TEST_F(HostsSettingsTest, TheEditorRefusesWhatCannotBeSavedAndKeepsTheTyping)
{
    auto pane = makePane();
    QTest::mouseClick(pane->addButton(), Qt::LeftButton);
    HostEditorSheet* editor = pane->editor();
    ASSERT_NE(editor, nullptr);
    // Types a whole record, presses Save and returns the error on show. An empty result means that
    // no error is visible, so a save that went through would fail the comparison.
    const auto saveWith = [&](const QString& name, const QString& address, const QString& user, const QString& port) {
        fillEditor(*editor, name, address, user);
        retype(editor->sshPortField(), port);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        return editor->errorLabel()->isVisible() ? editor->errorLabel()->text() : QString();
    };
    // Measured before the first error, relative to the window, so that the check below can tell
    // whether the fields have moved.
    const QPoint nameAt = editor->nameField()->mapTo(editor->window(), QPoint(0, 0));
    const int shortHeight = editor->height();
    EXPECT_EQ(saveWith(QStringLiteral("   "), QStringLiteral("box"), QStringLiteral("dev"), QStringLiteral("22")),
              QStringLiteral("Enter a name."));
    // The error line lengthens the sheet downward: its fields stay where they were.
    ASSERT_TRUE(test::waitUntil([&] { return editor->height() > shortHeight; }));
    EXPECT_EQ(editor->nameField()->mapTo(editor->window(), QPoint(0, 0)), nameAt);
    test::saveWidgetPictures(*editor->window(), QStringLiteral("host-editor-error"));
    // The name is filled in again here, so the message must change from the name to the user and
    // not linger from the last try.
    EXPECT_EQ(saveWith(QStringLiteral("Box"), QStringLiteral("box"), QString(), QStringLiteral("22")),
              QStringLiteral("Enter a user."));
    EXPECT_EQ(saveWith(QStringLiteral("Box"), QStringLiteral("-oProxyCommand=x"), QStringLiteral("dev"), QStringLiteral("22")),
              QStringLiteral("Address must not start with \"-\" or contain spaces."));
    // Covers both ends of the range and text that is no number. The empty port is refused too; it
    // does not fall back to 22.
    for (const QString& port : {QStringLiteral("0"), QStringLiteral("65536"), QStringLiteral("-22"), QStringLiteral("abc"),
                                QStringLiteral("22a"), QString()})
        EXPECT_EQ(saveWith(QStringLiteral("Box"), QStringLiteral("box"), QStringLiteral("dev"), port),
                  QStringLiteral("SSH port must be between 1 and 65535."))
            << port.toStdString();
    EXPECT_TRUE(registry.hosts.empty());
    EXPECT_EQ(pane->editor(), editor) << "a refused save keeps the sheet";
    // The last typed name is still in the field, so the user can mend the port without typing the
    // rest again.
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Box"));
    // One Escape in the field cancels without writing, as "Cancel" would.
    editor->nameField()->setFocus();
    QTest::keyClick(editor->nameField(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return bool(!pane->editor()); }));
    EXPECT_TRUE(registry.hosts.empty());
    // The key press closes the sheet alone and must not go on to the pane behind it.
    EXPECT_TRUE(pane->isVisible());
}

// Each round adds another host named "Box", so the three rounds also run through the numbering of
// ids: box, box-2, box-3.
TEST_F(HostsSettingsTest, PortsAreReadAsTypedAndTheKeyIsChosen)
{
    const std::vector<std::pair<QString, int>> ports {
        {QStringLiteral(" 2222 "), 2222}, {QStringLiteral("+2222"), 2222}, {QStringLiteral("65535"), 65535}};
    auto pane = makePane();
    for (const auto& [text, port] : ports) {
        QTest::mouseClick(pane->addButton(), Qt::LeftButton);
        HostEditorSheet* editor = pane->editor();
        ASSERT_NE(editor, nullptr);
        fillEditor(*editor, QStringLiteral("Box"), QStringLiteral("box"), QStringLiteral("dev"));
        retype(editor->sshPortField(), text);
        // The first press on the chooser is cancelled and the second returns a path, so both
        // outcomes are seen in the same sheet.
        chosenKey.reset();
        QTest::mouseClick(editor->chooseButton(), Qt::LeftButton);
        EXPECT_TRUE(editor->keyField()->text().isEmpty()) << "a cancelled choice changes nothing";
        chosenKey = QStringLiteral("/home/dev/.ssh/id_box");
        QTest::mouseClick(editor->chooseButton(), Qt::LeftButton);
        EXPECT_EQ(editor->keyField()->text(), *chosenKey);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        ASSERT_FALSE(registry.hosts.empty()) << text.toStdString();
        EXPECT_EQ(registry.hosts.back().sshPort, port) << text.toStdString();
        EXPECT_EQ(registry.hosts.back().sshKeyPath, chosenKey);
        // The sheet must be gone before the next round presses "Add Host…", or editor() could
        // still return the old one.
        ASSERT_TRUE(test::waitUntil([&] { return bool(!pane->editor()); }));
    }
    EXPECT_EQ(registry.hosts.back().id, QStringLiteral("box-3"));
}

// Saving an edit normally disconnects a connected host, as the next test shows. With nothing
// changed, neither the file nor the connection may be touched.
TEST_F(HostsSettingsTest, AnUnchangedEditWritesNothingAndTouchesNoConnection)
{
    HostRecord record = hostRecord(QStringLiteral("box"), QStringLiteral("Box"));
    // A key is set so that a path goes from the record to the field and back. If it changed on the
    // way, the save would count as an edit.
    record.sshKeyPath = QStringLiteral("/home/dev/.ssh/id");
    registry.add(record);
    registry.setConnection(QStringLiteral("box"), {Kind::connected, {}});
    auto pane = makePane();
    // Set up after the host was added, so the count starts at zero and covers the edit alone.
    QSignalSpy writes(&registry, &HostRegistry::hostsChanged);
    QTest::mouseClick(button(*pane->row(QStringLiteral("box")), QStringLiteral("Edit…")), Qt::LeftButton);
    HostEditorSheet* editor = pane->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(shownTexts(*editor).contains(QStringLiteral("Edit Host")));
    EXPECT_EQ(editor->keyField()->text(), QStringLiteral("/home/dev/.ssh/id"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return bool(!pane->editor()); }));
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(registry.states.value(QStringLiteral("box")).kind, Kind::connected);
}

// A connected host is first disconnected and only then written, so the new name does not appear at
// the moment of the click.
TEST_F(HostsSettingsTest, RenamingAConnectedHostDisconnectsItThenWritesTheNameUnderTheSameID)
{
    registry.add(hostRecord(QStringLiteral("box"), QStringLiteral("Box")));
    registry.setConnection(QStringLiteral("box"), {Kind::connected, {}});
    auto pane = makePane();
    QTest::mouseClick(button(*pane->row(QStringLiteral("box")), QStringLiteral("Edit…")), Qt::LeftButton);
    HostEditorSheet* editor = pane->editor();
    ASSERT_NE(editor, nullptr);
    retype(editor->nameField(), QStringLiteral("Renamed box"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return bool(!pane->editor()); }));
    // The sheet closes without waiting for the write, so the name needs a wait of its own.
    ASSERT_TRUE(test::waitUntil([&] { return registry.hosts.front().displayName == QStringLiteral("Renamed box"); }));
    EXPECT_EQ(registry.hosts.size(), 1u);
    EXPECT_EQ(registry.hosts.front().id, QStringLiteral("box"));
    EXPECT_EQ(registry.states.value(QStringLiteral("box")).kind, Kind::disconnected);
    // The host stays disconnected after the edit; connecting again is left to the user.
    EXPECT_TRUE(connects.isEmpty());
    EXPECT_TRUE(hostsFile().contains("Renamed box"));
}

// A failed host has no live connection to end first, so the new address is expected right after
// the click, without the wait that a connected host needs.
TEST_F(HostsSettingsTest, EditingAFailedHostWritesAtOnce)
{
    registry.add(hostRecord(QStringLiteral("box"), QStringLiteral("Box")));
    registry.setConnection(QStringLiteral("box"), {Kind::failed, QStringLiteral("timed out")});
    auto pane = makePane();
    QTest::mouseClick(button(*pane->row(QStringLiteral("box")), QStringLiteral("Edit…")), Qt::LeftButton);
    HostEditorSheet* editor = pane->editor();
    ASSERT_NE(editor, nullptr);
    retype(editor->addressField(), QStringLiteral("10.0.0.7"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_EQ(registry.hosts.front().address, QStringLiteral("10.0.0.7"));
    // The failure named the old address: the row no longer tells it.
    EXPECT_EQ(registry.states.value(QStringLiteral("box")), HostConnectionState {});
    // The row's texts are joined, so one search covers them all. The redraw may come after the
    // state change, hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return !shownTexts(*pane).join(u'\n').contains(QStringLiteral("timed out")); }));
}

// Two sides of one rule: an open sheet keeps what was typed while the pane redraws around it, and
// a newly opened sheet starts from the record as it is then, not from an earlier copy.
TEST_F(HostsSettingsTest, ARedrawKeepsTheTypedTextAndEachEditStartsFromTheRecordOfItsPress)
{
    registry.add(hostRecord(QStringLiteral("box"), QStringLiteral("Box")));
    auto pane = makePane();
    QTest::mouseClick(button(*pane->row(QStringLiteral("box")), QStringLiteral("Edit…")), Qt::LeftButton);
    HostEditorSheet* editor = pane->editor();
    ASSERT_NE(editor, nullptr);
    retype(editor->nameField(), QStringLiteral("Typed"));
    // The pane redraws, and the sheet is drawn again.
    registry.setConnection(QStringLiteral("box"), {Kind::connecting, {}});
    // Hiding and showing makes the sheet go through being shown once more. Fields filled at that
    // point would lose the typed name.
    editor->hide();
    editor->show();
    EXPECT_EQ(pane->editor(), editor);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Typed"));
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return bool(!pane->editor()); }));
    // The typed name was cancelled, so the record still has its old one.
    EXPECT_EQ(registry.hosts.front().displayName, QStringLiteral("Box"));

    // Works on a copy and hands it to update(), so the change goes through the registry and is not
    // made behind its back.
    HostRecord changed = registry.hosts.front();
    changed.displayName = QStringLiteral("Changed meanwhile");
    registry.update(changed);
    QTest::mouseClick(button(*pane->row(QStringLiteral("box")), QStringLiteral("Edit…")), Qt::LeftButton);
    ASSERT_NE(pane->editor(), nullptr);
    EXPECT_NE(pane->editor(), editor);
    EXPECT_EQ(pane->editor()->nameField()->text(), QStringLiteral("Changed meanwhile"));
}

// ---- Pictures -----------------------------------------------------------------------------

TEST_F(HostsSettingsTest, PicturesOfThePaneAndTheEditor)
{
    // One connected host with an update, one failed host with a long message and one untouched
    // host put the different kinds of row into one picture.
    registry.add(hostRecord(QStringLiteral("build"), QStringLiteral("Build box")));
    registry.add(hostRecord(QStringLiteral("lab"), QStringLiteral("Lab server")));
    registry.add(hostRecord(QStringLiteral("spare"), QStringLiteral("Spare")));
    registry.hostVersions.insert(QStringLiteral("build"), QStringLiteral("1.4.2"));
    registry.setConnection(QStringLiteral("build"), {Kind::connected, {}});
    registry.setConnection(QStringLiteral("lab"),
                           {Kind::failed, QStringLiteral("ssh: connect to host lab.example.net port 22: Connection refused")});
    updates.reasons.insert(QStringLiteral("build"), QStringLiteral("hostd 1.5.0 is available."));
    updates.available.insert(QStringLiteral("build"), HostdRelease {QStringLiteral("1.5.0")});
    Q_EMIT updates.changed();
    // A new pane is made for each size and destroyed at the end of the round, so the narrow layout
    // does not depend on the wide one.
    for (const auto& [size, name] : {std::pair {QSize(760, 620), "hosts-pane-wide"}, {QSize(500, 700), "hosts-pane-narrow"}}) {
        auto pane = makePane(size);
        test::saveWidgetPictures(*pane, QLatin1String(name));
    }
    auto pane = makePane({760, 620});
    QTest::mouseClick(button(*pane->row(QStringLiteral("build")), QStringLiteral("Edit…")), Qt::LeftButton);
    ASSERT_NE(pane->editor(), nullptr);
    // Port 0 is refused, so the sheet is still open, with its error line, when the picture is
    // taken.
    retype(pane->editor()->sshPortField(), QStringLiteral("0"));
    QTest::mouseClick(pane->editor()->saveButton(), Qt::LeftButton);
    test::saveWidgetPictures(*pane, QStringLiteral("host-editor"));
}

namespace {

// A hosts file that could not be read is set aside; the pane says so once, and where the file went.
TEST(HostsPaneUnreadableFile, ThePaneSaysOnceThatTheListStartedEmptyAndWhereTheFileWasKept)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hosts.json"));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The text breaks off in the middle of an object, so it cannot be parsed as JSON.
    damaged.write("[{\"id\": \"lab\", \"displayName\": ");
    damaged.close();
    HostRegistry registry(path);
    ASSERT_TRUE(registry.hosts.empty());
    ASSERT_FALSE(registry.unreadableFile.isEmpty());
    EXPECT_TRUE(QFile::exists(registry.unreadableFile));
    // Copied before the first pane opens, so the expected notice does not depend on what the
    // registry holds after the pane has shown it.
    const QString kept = registry.unreadableFile;
    HostUpdates updates(registry);
    HostPhoneRegistration phone {HostPhoneRegistration::Sources {}};
    // Reads labels only, since the notice and the hint for an empty list are both plain text.
    const auto texts = [](QWidget& pane) {
        QStringList shown;
        for (QLabel* label : pane.findChildren<QLabel*>())
            if (label->isVisibleTo(&pane) && !label->text().isEmpty())
                shown << label->text();
        return shown;
    };
    const QString notice
        = QStringLiteral("The hosts file could not be read, so the list started empty. It was kept as %1.").arg(kept);
    {
        // The inner block destroys this pane before the next one is built, as if the user had
        // closed the settings and opened them again.
        HostsSettings pane(registry, updates, phone);
        pane.resize(640, 480);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        EXPECT_TRUE(texts(pane).contains(notice)) << texts(pane).join(QStringLiteral(" | ")).toStdString();
        test::saveWidgetPicture(pane, QStringLiteral("hosts-pane-unreadable-file"));
    }
    // The second pane is new but uses the same registry, updates and phone objects, so the memory
    // of having shown the notice must lie outside the pane.
    HostsSettings again(registry, updates, phone);
    again.resize(640, 480);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_FALSE(texts(again).contains(notice));
    EXPECT_TRUE(texts(again).contains(QStringLiteral("No hosts yet. Add the Linux server that runs mirovanti-hostd.")));
}

// Add Host over a hosts file that keeps a host it cannot read, or that
// cannot be opened at all.
TEST(HostsPaneKeptFile, AddHostTakesNoKeptHostsIDAndIsRefusedWhileTheFileCannotBeOpened)
{
    // The SSH port is a string here where a number belongs, which makes this a host that the
    // registry cannot read but must keep. Its id is what the name "Build Box" would give.
    const QByteArray keptHost = R"({"address":"build.example","displayName":"Build box","hostdPort":8788,)"
                                R"("id":"build-box","sshPort":"22","transport":"ssh","user":"me"})";
    struct Row {
        const char* name;
        bool unopenable;
    };
    for (const Row& row : {Row {"a kept host named like the new one", false}, Row {"the file a folder", true}}) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("hosts.json"));
        if (row.unopenable) {
            // A folder at the path of the hosts file cannot be opened as a file, whatever rights
            // the user running the test has.
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[" + keptHost + "]");
        }
        HostRegistry registry(path);
        registry.connectHost = [](const QString&) {};
        HostUpdates updates(registry);
        HostPhoneRegistration phone {HostPhoneRegistration::Sources {}};
        HostsSettings pane(registry, updates, phone);
        pane.resize(640, 720);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        QTest::mouseClick(pane.addButton(), Qt::LeftButton);
        HostEditorSheet* editor = pane.editor();
        ASSERT_NE(editor, nullptr);
        // The sheet has just been opened and these fields are empty, so typing is enough and
        // nothing has to be cleared first.
        for (const auto& [field, text] : {std::pair {editor->nameField(), QStringLiteral("Build Box")},
                                          std::pair {editor->addressField(), QStringLiteral("new.example")},
                                          std::pair {editor->userField(), QStringLiteral("dev")}}) {
            field->setFocus();
            QTest::keyClicks(field, text);
        }
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);

        if (row.unopenable) {
            ASSERT_TRUE(editor->errorLabel()->isVisible()) << "the save was not refused";
            // The message names the cause and says how long it lasts, so the user knows that
            // pressing Save again will not help.
            EXPECT_EQ(editor->errorLabel()->text(), QStringLiteral("hosts.json could not be opened (it is a folder), so "
                                                                   "nothing can be saved to it until the next start."));
            EXPECT_EQ(pane.editor(), editor) << "a refused save keeps the sheet";
            // The new host must not show in the list either, since it would be gone at the next
            // start.
            EXPECT_TRUE(registry.hosts.empty()) << "listed as if kept";
            // The refused save must not have replaced the folder with a file.
            EXPECT_TRUE(QFileInfo(path).isDir());
            continue;
        }
        // The kept host is not listed, so the registry shows just the new one although the file
        // holds two.
        ASSERT_EQ(registry.hosts.size(), 1u);
        // "build-box" is free among the listed hosts but taken in the file. Without looking at
        // kept hosts, two entries would share one id.
        EXPECT_EQ(registry.hosts[0].id, QStringLiteral("build-box-2"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Json stored = parseJson(file.readAll());
        ASSERT_EQ(stored.size(), 2u) << stored.dump();
        EXPECT_NE(stored[0]["id"], stored[1]["id"]);
        // Compares parsed values, so spacing in the file does not matter, but the port must still
        // be the string "22". A count of 1 shows that the kept host was neither lost, mended nor
        // doubled.
        EXPECT_EQ(std::count(stored.begin(), stored.end(), Json::parse(keptHost.toStdString())), 1)
            << "the kept host changed: " << stored.dump();
    }
}

} // namespace
