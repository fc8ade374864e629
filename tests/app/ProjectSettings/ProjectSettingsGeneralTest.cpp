// The General page of a project's settings, driven through real keys and
// clicks: the name, the colours, the area, the folder, the host, git and
// the way into the design studio.
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/System/ChildProcess.h"
#include "app/Design/WorkDesignStudioController.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/AppSettings.h"
#include "app/Store/GitStatusModel.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Views/ProjectSettings/ProjectSettingsGeneral.h"
#include "app/Views/ProjectSettings/ProjectSettingsOverlay.h"
#include "app/Views/ProjectSettings/ProjectSettingsView.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Widgets/SwitchButton.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

// Drives the General page with synthesized keys and clicks, then checks what reached the store,
// the saved JSON, the clipboard, the defaults or a session bus. Each test gets its own temporary
// folder, store, host widget and overlay, while the presenter, the host registry and the defaults
// are shared by the whole process. open() asks the shared presenter to show a project, the overlay
// listening to that presenter makes the view, and the view's current page is handed to the test.
// The overlay therefore has to exist before open() is called. Teardown closes the presentation and
// empties the registry, because both outlive the fixture.
class ProjectSettingsGeneralTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(1100, 820);
        host.show();
        overlay = std::make_unique<ProjectSettingsOverlay>(ProjectSettingsWindows::shared(), &host);
        // The folder exists before it is added. Its last path component becomes the project's
        // name, so the tests can expect "site" without setting it.
        QDir(folders.path()).mkpath(QStringLiteral("site"));
        project = store.addProject(folders.filePath(QStringLiteral("site")));
    }

    void TearDown() override
    {
        // close() takes the id of the shown project and ignores other ids, so the id is asked for
        // first. A test that already closed the panel has no id here and skips the call.
        if (const auto shown = ProjectSettingsWindows::shared().projectID())
            ProjectSettingsWindows::shared().close(*shown);
        // The overlay goes while its parent widget and the store are still alive, and after the
        // presentation has been closed. The events run below then find no view left to update.
        overlay.reset();
        HostRegistry::shared().hosts.clear();
        QApplication::processEvents();
    }

    // Returns null when the overlay made no view or when the current page is of another type, so
    // callers assert on the result before using it. Each call makes a new presentation: a page
    // pointer from an earlier call must not be used after the next one.
    ProjectSettingsGeneral* open(const Project& shown)
    {
        ProjectSettingsWindows::shared().show(shown, store, ProjectSettingsSection::general);
        QApplication::processEvents();
        if (!overlay->view())
            return nullptr;
        return dynamic_cast<ProjectSettingsGeneral*>(overlay->view()->page());
    }

    // ASSERT_NE returns from this helper only, so a null widget marks the test as failed but the
    // caller carries on with its next line. Events are run after the click so that queued
    // reactions are done before the caller checks anything.
    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }

    // Goes through key events rather than setText(), so the field reports edits as it does for a
    // person typing. The field passes through the empty text on the way: "site" becomes "", then
    // each character of the new text arrives by itself.
    static void retype(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // Saves first, so that the file holds the present state whether or not an earlier change has
    // been written yet. The result comes from the disk and not from the store's memory. EXPECT is
    // used because ASSERT cannot return from a function with a value.
    Json savedProjects()
    {
        store.save();
        QFile file(store.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return parseJson(file.readAll());
    }

    // Collects the accessible names of the chips. Visibility is judged relative to the given
    // widget, so a chip hidden inside it is left out even though it still exists as a child.
    static QStringList chips(QWidget* within)
    {
        QStringList texts;
        // The chip has no meta-object of its own: told apart by its type.
        for (const QWidget* widget : within->findChildren<QWidget*>())
            if (dynamic_cast<const ProjectSettingsChip*>(widget) && widget->isVisibleTo(within))
                texts << widget->accessibleName();
        return texts;
    }

    // The order of these members matters: the store's initializer asks the folder for a path, so
    // the folder has to be constructed first. Destruction runs backwards, which removes the folder
    // only after the store is gone.
    QTemporaryDir folders;
    ProjectStore store {folders.filePath(QStringLiteral("projects.json"))};
    QWidget host;
    std::unique_ptr<ProjectSettingsOverlay> overlay;
    Project project;
};

// Runs git inside the folder and waits for it. The name and e-mail are passed on the command line,
// so a commit works on a machine where git has no identity configured. As in click(), a failed
// assertion ends only this helper.
void runGit(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("git"),
                  QStringList {QStringLiteral("-C"), folder, QStringLiteral("-c"), QStringLiteral("user.name=Test"),
                               QStringLiteral("-c"), QStringLiteral("user.email=test@example.com")}
                      + arguments);
    ASSERT_TRUE(process.waitForFinished());
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
}

} // namespace

// The save button is shown while the text differs from the stored name and enabled while something
// is left after trimming. The steps walk through a padded name, a blank one, the stored one and a
// new one, committing by button and by Return.
TEST_F(ProjectSettingsGeneralTest, TheNameIsStoredTrimmedOnlyWhenSomethingIsLeft)
{
    ProjectSettingsGeneral* page = open(project);
    ASSERT_NE(page, nullptr);
    QLineEdit* field = page->nameField();
    EXPECT_EQ(field->text(), QStringLiteral("site"));
    EXPECT_FALSE(page->saveButton()->isVisibleTo(page));

    retype(field, QStringLiteral("  Site  "));
    ASSERT_TRUE(page->saveButton()->isVisibleTo(page));
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_EQ(store.project(project.id)->name, QStringLiteral("site")) << "nothing stored before the commit";
    click(page->saveButton());
    EXPECT_EQ(store.project(project.id)->name, QStringLiteral("Site"));
    // The field takes over the stored form: "  Site  " was trimmed to "Site", so text and stored
    // name agree again and the button disappears.
    EXPECT_EQ(field->text(), QStringLiteral("Site"));
    EXPECT_FALSE(page->saveButton()->isVisibleTo(page));

    retype(field, QStringLiteral("   "));
    EXPECT_TRUE(page->saveButton()->isVisibleTo(page));
    EXPECT_FALSE(page->saveButton()->isEnabled());
    // Return must obey the same rule as the disabled button, otherwise the keyboard could store a
    // blank name.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(store.project(project.id)->name, QStringLiteral("Site"));
    EXPECT_EQ(field->text(), QStringLiteral("   ")) << "the field keeps what was typed";

    // The comparison is with the name now in the store, "Site", and not with "site" from when the
    // page was opened.
    retype(field, QStringLiteral("Site"));
    EXPECT_FALSE(page->saveButton()->isVisibleTo(page)) << "the stored name typed back";

    retype(field, QStringLiteral("Harbour"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(store.project(project.id)->name, QStringLiteral("Harbour"));
    // Entry 0 is the project the fixture added. Reading it from the file shows that the name
    // survives saving as well as the change in memory.
    EXPECT_EQ(QString::fromStdString(savedProjects()["projects"][0]["name"].get<std::string>()),
              QStringLiteral("Harbour"));
}

TEST_F(ProjectSettingsGeneralTest, SwatchesNameEveryTintAndMarkOnlyTheCurrentOne)
{
    ProjectSettingsGeneral* page = open(project);
    ASSERT_NE(page, nullptr);
    const QStringList expected {"Blue", "Purple", "Pink", "Red", "Orange", "Yellow", "Green", "Teal", "Gray"};
    // Reads the swatches as a screen reader would. A swatch with a non-empty accessible value
    // counts as selected and is listed as "Name=Value", so two marked swatches would give two
    // entries and fail the comparison. Calling it again after a click reads the state afresh.
    const auto values = [&] {
        QStringList names, selected;
        for (ProjectSettingsSwatch* swatch : page->swatches()) {
            QAccessibleInterface* readout = QAccessible::queryAccessibleInterface(swatch);
            names << readout->text(QAccessible::Name);
            if (!readout->text(QAccessible::Value).isEmpty())
                selected << readout->text(QAccessible::Name) + QLatin1Char('=') + readout->text(QAccessible::Value);
        }
        return std::pair {names, selected};
    };
    EXPECT_EQ(values().first, expected);
    EXPECT_EQ(values().second, QStringList {QStringLiteral("Blue=Selected")});

    // Index 6 counts from zero in the expected list: Blue is 0, Teal is 7, and Green lies just
    // before it.
    click(page->swatches()[6]);
    EXPECT_EQ(store.project(project.id)->tint, TintColor::green);
    EXPECT_EQ(values().second, QStringList {QStringLiteral("Green=Selected")});
    EXPECT_EQ(savedProjects()["projects"][0]["tint"], "green");

    // Area and pin reach the store at once.
    Area shelf;
    shelf.name = QStringLiteral("Shelf");
    // The areas change while the page is open, so the picker has to pick them up without a new
    // presentation. It then holds two entries: "No Area" at index 0 and "Shelf" at index 1.
    store.setAreas({shelf});
    QApplication::processEvents();
    ASSERT_NE(page->areaPicker(), nullptr);
    ASSERT_EQ(page->areaPicker()->count(), 2);
    EXPECT_EQ(page->areaPicker()->itemText(0), QStringLiteral("No Area"));
    page->areaPicker()->setFocus();
    // One press of Down moves from "No Area" to "Shelf". The choice is made by key, so it takes
    // the same path as a person's and not that of a programmatic index change.
    QTest::keyClick(page->areaPicker(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(store.project(project.id)->areaID, shelf.id);
    click(page->pinnedSwitch());
    EXPECT_TRUE(store.project(project.id)->isPinned);

    // The General project keeps its colour and pin but takes no area.
    ProjectSettingsGeneral* general = open(store.general());
    // The missing picker is a null pointer and not a hidden widget. The loop below also makes sure
    // that no "Area" label was left behind without its control.
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->areaPicker(), nullptr);
    for (const QLabel* label : general->findChildren<QLabel*>())
        EXPECT_NE(label->text(), QStringLiteral("Area"));
    click(general->swatches()[3]);
    EXPECT_EQ(store.general().tint, TintColor::red);
}

// Assistive technology asks for the interface of whatever has the focus, a
// web page's own item too, whose class carries no run-time type information.
// A page loaded before the swatches were first made, as a pinned app's is at
// launch, still gets its interface once they exist.
TEST_F(ProjectSettingsGeneralTest, AWebPagesFocusedItemIsReadOnceSwatchesExist)
{
    // The order is the point of this test: the web page is loaded and focused first, and only then
    // does open() create swatches. Asking for the old item's interface afterwards runs whatever
    // lookup the swatches brought with them on an object that is not a swatch.
    QWebEngineView view;
    view.resize(400, 300);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(QStringLiteral("<a href='about:blank'>Docs</a>"));
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return loaded.count() > 0; }));
    QWidget* surface = nullptr;
    // The rendering surface is found by its class name through the meta-object, since the web view
    // offers no accessor for it here. The click on it is what gives an item of the page the focus.
    for (QWidget* child : view.findChildren<QWidget*>())
        if (child->inherits("QQuickWidget"))
            surface = child;
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 20));
    QObject* item = nullptr;
    // Asked of the page's window, never of the item: its class is the engine's, built without
    // run-time type information, and a call on it is no call the sanitizer can check.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWindow* window : QGuiApplication::allWindows())
            if (const auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->activeFocusItem())
                item = quick->activeFocusItem();
        return item != nullptr;
    })) << "the page's item never took the focus";

    ProjectSettingsGeneral* page = open(project);
    ASSERT_NE(page, nullptr);
    const QAccessibleInterface* readout = QAccessible::queryAccessibleInterface(item);
    // Having no interface is acceptable, but one that is returned must belong to this very item.
    // The last check shows that the swatches still get theirs.
    EXPECT_TRUE(!readout || readout->object() == item);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page->swatches()[0])->text(QAccessible::Value), QStringLiteral("Selected"));
}

// Covers a local project, a project on a registered host and one whose host id is not in the
// registry. The path can be copied in all three, while revealing it is offered only for the local
// one.
TEST_F(ProjectSettingsGeneralTest, TheHostRowSaysWhereSessionsRun)
{
    // Only "box" is registered. Its record gives the detail "u@h" from user and address and the
    // chip "Server Box" from the display name. The id "X" has no record, so the detail falls back
    // to "Server X" and the chip to plain "Server".
    HostRegistry::shared().hosts = {HostRecord {.id = QStringLiteral("box"), .displayName = QStringLiteral("Box"),
                                                .address = QStringLiteral("h"), .user = QStringLiteral("u")}};
    struct Case {
        std::optional<QString> hostID;
        QString detail;
        QString chip;
        bool reveal;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("Sessions run on this computer"), QStringLiteral("Local"), true},
        {QStringLiteral("box"), QStringLiteral("u@h"), QStringLiteral("Server Box"), false},
        {QStringLiteral("X"), QStringLiteral("Server X"), QStringLiteral("Server"), false},
    };
    for (const Case& expected : cases) {
        const Project shown = expected.hostID
                                ? store.addRemoteProject(*expected.hostID, QStringLiteral("/srv/site"), QStringLiteral("site"))
                                : project;
        ProjectSettingsGeneral* page = open(shown);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->hostRow()->detailLabel()->text(), expected.detail);
        // The detail can contain a host id or user name, so it must be plain text and not be read
        // as markup by the label.
        EXPECT_EQ(page->hostRow()->detailLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(chips(page->hostRow()), QStringList {expected.chip});
        EXPECT_NE(page->copyButton(), nullptr);
        EXPECT_EQ(page->revealButton() != nullptr, expected.reveal);
    }
}

// The note's time is counted from the first press and a second press does not extend it. Two
// timers tell the cases apart, one started after each click.
TEST_F(ProjectSettingsGeneralTest, CopyingPutsThePathOnTheClipboardAndTheNoteEndsWithTheFirstPress)
{
    ProjectSettingsGeneral* page = open(project);
    ASSERT_NE(page, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QElapsedTimer sincePress;
    click(page->copyButton());
    sincePress.start();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), project.path);
    EXPECT_TRUE(page->copiedNote()->isVisibleTo(page));
    EXPECT_EQ(page->copyButton()->symbol(), QStringLiteral("checkmark"));

    // A second press half-way: the note still goes when the first press's time is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sincePress.elapsed() >= 1000; }, test::eventTimeoutMs));
    QElapsedTimer sinceSecond;
    click(page->copyButton());
    sinceSecond.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->copiedNote()->isVisibleTo(page); }, test::eventTimeoutMs));
    // With a note of about 2000 ms and a second press at about 1000 ms, roughly 1000 ms are left
    // on the second timer. A restarted note would bring that timer to about 2000. The lower bound
    // on the first timer allows 100 ms for imprecise timers, so that the note also cannot end
    // early unnoticed.
    EXPECT_LT(sinceSecond.elapsed(), 2000) << "the second press lengthened the note";
    EXPECT_GE(sincePress.elapsed(), 1900) << "the note stays its time";
    EXPECT_EQ(page->copyButton()->symbol(), QStringLiteral("doc.on.doc"));
}

TEST_F(ProjectSettingsGeneralTest, GitShowsTheBranchTheChangesOrNothing)
{
    // Lists the visible chips first and the visible labels after them, so the order of the result
    // follows the kind of widget before the position in the row.
    const auto gitText = [](ProjectSettingsGeneral* page) {
        QStringList texts = chips(page->gitControl());
        for (const QWidget* widget : page->gitControl()->findChildren<QWidget*>())
            if (const auto* label = dynamic_cast<const QLabel*>(widget); label && label->isVisibleTo(page->gitControl()))
                texts << label->text();
        return texts;
    };
    {
        ProjectSettingsGeneral* page = open(project);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(gitText(page), QStringList {QStringLiteral("No Git information")});
        EXPECT_NE(page->refreshButton(), nullptr);
    }
    // The branch is named explicitly, because the name git would choose by itself depends on its
    // version and configuration.
    runGit(project.path, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("trunk")});
    QFile file(QDir(project.path).filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a");
    file.close();
    runGit(project.path, {QStringLiteral("add"), QStringLiteral(".")});
    runGit(project.path, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("one")});
    // The project is opened again because the folder became a repository only after the first
    // presentation. The new view makes its own reading.
    ProjectSettingsGeneral* page = open(project);
    ASSERT_NE(page, nullptr);
    // Git is read in the background, so the test first waits for the snapshot and then for the row
    // to show it. The longer limit allows for slow git processes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->view()->git().snapshot().has_value(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gitText(page).isEmpty(); }, test::eventTimeoutMs));
    EXPECT_EQ(gitText(page), QStringList {QStringLiteral("trunk")});

    // WriteOnly truncates, so the tracked file goes from "a" to "b" and counts as one changed
    // file. The page is told through the refresh button, after which the row grows from one text
    // to two.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("b");
    file.close();
    click(page->refreshButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gitText(page).size() == 2; }, 20000));
    EXPECT_EQ(gitText(page), (QStringList {QStringLiteral("trunk"), QStringLiteral("1 changed")}));
    test::saveWidgetPictures(*overlay->view(), QStringLiteral("project-settings-general"));
    overlay->view()->resize(812, 472); // the panel in the smallest main window
    test::saveWidgetPictures(*overlay->view(), QStringLiteral("project-settings-general-narrow"));
}

// One click has several effects: the project is selected, the app switches to the work section,
// the studio is open for this project and the settings panel is gone.
TEST_F(ProjectSettingsGeneralTest, OpenDesignOpensTheStudioInWorkAndClosesThePanel)
{
    test::clearStandardDefaults();
    // Starts from another section, so that finding "work" afterwards can only come from the click.
    AppSettings::shared().setAppSectionName(QStringLiteral("browser"));
    ProjectSettingsGeneral* page = open(project);
    ASSERT_NE(page, nullptr);
    click(page->openDesignButton());
    EXPECT_EQ(store.selectedProjectID(), project.id);
    EXPECT_EQ(Defaults::standard().storedString(QStringLiteral("appSection")), QStringLiteral("work"));
    // The key is spelled out here instead of calling defaultsKey(), which pins the stored format:
    // the prefix, then the id in upper case without braces. A change of format would lose the
    // states already saved under the old keys.
    const QString key = QStringLiteral("workDesignStudio.") + project.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_TRUE(Defaults::standard().contains(key));
    EXPECT_TRUE(WorkDesignStudioController::shared().state(project.id).isOpen);
    // A second controller has none of the first one's memory, so its answer has to come from the
    // stored defaults.
    WorkDesignStudioController later(Defaults::standard());
    EXPECT_TRUE(later.state(project.id).isOpen) << "read back from the defaults";
    EXPECT_FALSE(ProjectSettingsWindows::shared().isShowing());
}

// A key that is absent and one that holds broken JSON both have to give the default state without
// an error. A saved state is then read back through a new controller, and its selected design id
// is what tells it from the default.
TEST(WorkDesignStudioStateTest, AMissingOrUnreadableStoredStateIsTheDefault)
{
    test::clearStandardDefaults();
    const QUuid id = QUuid::createUuid();
    WorkDesignStudioController studio(Defaults::standard());
    EXPECT_EQ(studio.state(id), WorkDesignStudioController::Saved {});
    Defaults::standard().setValue(WorkDesignStudioController::defaultsKey(id), QByteArray("{not json"));
    EXPECT_EQ(studio.state(id), WorkDesignStudioController::Saved {});
    const QUuid design = QUuid::createUuid();
    studio.save({.isOpen = false, .selectedID = design}, id);
    WorkDesignStudioController later(Defaults::standard());
    EXPECT_EQ(later.state(id), (WorkDesignStudioController::Saved {.isOpen = false, .selectedID = design}));
}

// ---- Showing the folder in the file manager, on a session bus of the test's own ----------

namespace {

// Takes ShowItems calls for the file manager and keeps what each asked to show.
class RecordingFileManager : public QDBusVirtualObject {
public:
    // No introspection data is offered. The call under test names its method directly and does not
    // need a description of the object.
    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves other messages to QtDBus. For ShowItems the first argument is the
    // list of URIs; value(0) gives an empty list if it is missing. The reply is sent by hand,
    // since a virtual object gets no automatic one and the caller could otherwise wait until its
    // timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        shown << message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QStringList shown;
};

} // namespace

TEST_F(ProjectSettingsGeneralTest, RevealAsksTheFileManagerToShowTheFolder)
{
    // Every test runs in a process of its own, so no connection to another bus exists yet.
    const QByteArray address = test::startPrivateBus().toUtf8();
    ASSERT_FALSE(address.isEmpty());
    // The address must be in the environment before the first sessionBus() call, because QtDBus
    // opens that connection once and then keeps returning the same one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // The program's own session connection stands in for the file manager: the call still goes through the bus.
    QDBusConnection connection = QDBusConnection::sessionBus();
    ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString() << " " << address.constData();
    RecordingFileManager fileManager;
    // The object is registered before the service name is claimed, so whoever sees the name on the
    // bus also finds something answering at its path.
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    ProjectSettingsGeneral* page = open(project);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->revealButton(), nullptr);
    EXPECT_EQ(page->revealButton()->accessibleName(), QStringLiteral("Show in File Manager"));
    click(page->revealButton());
    // The request travels over the bus and is delivered by the event loop, so the click alone does
    // not guarantee its arrival. The comparison after it also checks that exactly one item was
    // asked for, as a file URI.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, test::eventTimeoutMs));
    EXPECT_EQ(fileManager.shown, QStringList {QStringLiteral("file://") + project.path});
    connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
}
