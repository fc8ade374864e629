// The export sheet driven by clicks and keys over real folders, in both of its
// ways (this machine's design, a Work project's design through its services),
// and the zip action with its save panel answered by the test.
#include "app/Views/Sheets/DesignExportSheet.h"
#include "app/Design/DesignWorkspaceServices.h"
#include "app/Widgets/FolderPanel.h"
#include "app/Widgets/SavePanel.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VisibleAlert.h"
#include "tests/support/WidgetPicture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Creates the parent folders first, so callers can name a file in a folder that does not exist
// yet. A failed ASSERT leaves only this helper, not the calling test, and the file is closed on
// return, so its bytes are on disk for the next step.
void putSheetFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Reads labels only: titles of buttons and check boxes are not in the list. Visibility is judged
// relative to the widget passed in, so a label counts if it would show once that widget is shown.
// A text shown by two labels appears twice, which one test counts on.
QStringList shownTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget) && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

// Whether the text comes on screen; labels a view adds while shown appear at its next event loop turn.
bool showsText(const QWidget& widget, const QString& text)
{
    return QTest::qWaitFor([&] { return shownTexts(widget).contains(text); }, test::eventTimeoutMs);
}

// Matches by prefix because the export button's title carries a count that changes, as in "Export
// 5 files". Callers pass "Export " with its space to find it whatever the number. Gives null when
// no shown button matches, which a test also uses to prove that a button is absent.
QPushButton* buttonTitled(const QWidget& widget, const QString& prefix)
{
    for (QPushButton* button : widget.findChildren<QPushButton*>())
        if (button->isVisibleTo(&widget) && button->text().startsWith(prefix))
            return button;
    return nullptr;
}

// Needs the whole title and, unlike the button search, does not look at visibility.
QCheckBox* boxTitled(const QWidget& widget, const QString& title)
{
    for (QCheckBox* box : widget.findChildren<QCheckBox*>())
        if (box->text() == title)
            return box;
    return nullptr;
}

// A null button, as the lookups above give when nothing matches, is recorded as a failure here
// instead of crashing; the calling test still goes on to its next line.
void click(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    // A check box takes clicks on its box and title, not on the rest of its row.
    const QPoint where = qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, where);
}

// Services of a server that plan and write with the export itself, into the Work folder.
struct FolderServices : DesignWorkspaceServices {
    // The design folder that is planned from; the fixture's factory fills it in when it makes the
    // services.
    QString root;
    QFuture<QString> preparePresentation(const WorkDesignContext&) override { return QtFuture::makeReadyFuture(root); }
    QFuture<std::shared_ptr<HarnessSession>> createSession(const WorkDesignContext&, const QUuid&) override
    {
        // A finished future holding a null session: the export tests need none.
        return QtFuture::makeReadyFuture(std::shared_ptr<HarnessSession>());
    }
    QFuture<DesignExportPlan> planExport(const WorkDesignContext& context, const DesignExport::Options& options) override
    {
        // The real planner runs here, from the design folder into the context's Work folder, so
        // the counts and paths the tests read are those of the export itself. The future is
        // already finished when returned.
        return QtFuture::makeReadyFuture(DesignExport::plan(root, context.workRoot, options));
    }
    QFuture<DesignExport::Report> exportPlan(const WorkDesignContext& context, const DesignExportPlan& plan) override
    {
        // The Work folder is the only one the run is allowed to write into.
        return QtFuture::makeReadyFuture(DesignExport::run(plan, {context.workRoot}));
    }
    QFuture<QString> writeSample(const WorkDesignContext&) override { return QtFuture::makeReadyFuture(QString()); }
    QFuture<void> applyTemplate(const WorkDesignContext&, const QString&) override { return QtFuture::makeReadyFuture(); }
};

class DesignExportSheetTest : public ::testing::Test {
protected:
    // Sets up two pages and a theme, which plan to five files in the code folder: one per page,
    // plus theme.css, tokens.json and the Tailwind module. The counts in the tests follow from
    // this: 4 with one page unticked, 1 with a single page and no theme. The base path is
    // canonical so that paths the sheet reports can be compared as plain strings.
    DesignExportSheetTest()
    {
        base = QDir(folder.path()).canonicalPath();
        root = base + QStringLiteral("/Onboarding");
        code = base + QStringLiteral("/code");
        QDir().mkpath(code);
        putSheetFile(root + QStringLiteral("/artboards/home.tsx"), "export default function Home() { return <div/> }\n");
        putSheetFile(root + QStringLiteral("/artboards/about.tsx"), "export default function About() { return <div/> }\n");
        putSheetFile(root + QStringLiteral("/theme.json"), "{}");
    }
    // The presenters and the factory outlive a test, and the functions put there capture the
    // fixture or a test's locals. Clearing them keeps a later test from calling into objects that
    // are gone.
    ~DesignExportSheetTest() override
    {
        FolderPanel::presenter() = nullptr;
        SavePanel::presenter() = nullptr;
        DesignWorkspaceServiceFactory::remoteFactory().reset();
    }
    // A server whose services plan and write straight into the Work folder.
    std::shared_ptr<ProjectHost> folderServer()
    {
        // Has to be installed before the sheet is built. It captures the fixture and reads `root`
        // only when services are asked for.
        DesignWorkspaceServiceFactory::remoteFactory() = [this](const std::shared_ptr<ProjectHost>&) {
            auto made = std::make_unique<FolderServices>();
            made->root = root;
            return std::unique_ptr<DesignWorkspaceServices>(std::move(made));
        };
        // The id is the one workContext() names as its host, and the sentence about unavailable
        // services quotes it.
        return std::make_shared<test::FakeRemoteHost>(QStringLiteral("server-1"), base);
    }
    WorkDesignContext workContext() const
    {
        WorkDesignContext context;
        context.workRoot = code;
        context.designRoot = root;
        context.hostID = QStringLiteral("server-1");
        // A new id on each call, so two contexts never stand for the same design.
        context.designID = QUuid::createUuid();
        return context;
    }

    // Declared first, so it is destroyed last and the folder stays on disk while the other members
    // exist.
    QTemporaryDir folder;
    QString base;
    QString root;
    QString code;
};

TEST_F(DesignExportSheetTest, WithoutLinkedFoldersAsksForOne)
{
    // No folders, no Work context and no host: the way of this machine's design, with nothing
    // linked to export into.
    DesignExportSheet sheet(root, {}, std::nullopt, nullptr);
    sheet.show();
    const auto* picker = sheet.findChild<QComboBox*>();
    ASSERT_NE(picker, nullptr);
    // The one entry is the invitation to choose, not a folder, so there is no destination and the
    // plan stays at 0 files.
    EXPECT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Choose a folder…"));
    EXPECT_TRUE(showsText(sheet, QStringLiteral("Link a folder from the project menu, or choose one.")));
    QPushButton* exportButton = buttonTitled(sheet, QStringLiteral("Export "));
    ASSERT_NE(exportButton, nullptr);
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export 0 files"));
    EXPECT_FALSE(exportButton->isEnabled());

    FolderPanel::Options asked;
    // Stands in for the folder panel and answers within the click, so `asked` is filled by the
    // time the click returns.
    FolderPanel::presenter() = [&](const FolderPanel::Options& options) -> std::optional<QStringList> {
        asked = options;
        // The trailing slash is deliberate: the sheet must drop it, as the allowed folder is
        // compared below with the path without one.
        return QStringList {code + QStringLiteral("/")};
    };
    click(buttonTitled(sheet, QStringLiteral("Choose…")));
    EXPECT_EQ(asked.prompt, QStringLiteral("Choose"));
    EXPECT_EQ(asked.message,
              QStringLiteral("Export the design into this folder. You confirm the file list before anything is written."));
    EXPECT_EQ(sheet.allowed(), QStringList {code});
    EXPECT_EQ(picker->currentText(), QStringLiteral("code"));
    // The same button as before, retitled once there was a destination: two pages and three theme
    // files.
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export 5 files"));
}

TEST_F(DesignExportSheetTest, PlansWritesAndShowsWhatItDid)
{
    const QString other = base + QStringLiteral("/other");
    QDir().mkpath(other);
    // Two folders are offered and the first is the one picked at the start.
    DesignExportSheet sheet(root, {code, other}, std::nullopt, nullptr);
    sheet.show();
    EXPECT_EQ(sheet.findChild<QComboBox*>()->currentText(), QStringLiteral("code"));
    // Pages come sorted, about before home, although the fixture wrote home first.
    EXPECT_EQ(sheet.options().pages,
              (QStringList {QStringLiteral("artboards/about.tsx"), QStringLiteral("artboards/home.tsx")}));
    // Fetched once and used until the export: the sheet retitles and disables this same button as
    // the choices change.
    QPushButton* exportButton = buttonTitled(sheet, QStringLiteral("Export "));
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export 5 files"));
    test::saveWidgetPictures(sheet, QStringLiteral("design-export-sheet-plan"));

    // These three clicks untick everything, the only state in which the sheet says there is
    // nothing to export.
    click(boxTitled(sheet, QStringLiteral("Theme tokens (theme.css, tokens.json, Tailwind config)")));
    click(boxTitled(sheet, QStringLiteral("about")));
    click(boxTitled(sheet, QStringLiteral("home")));
    EXPECT_TRUE(showsText(sheet, QStringLiteral("Nothing to export — pick at least one page or the theme.")));
    EXPECT_FALSE(exportButton->isEnabled());
    click(boxTitled(sheet, QStringLiteral("home")));
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export 1 file"));
    click(boxTitled(sheet, QStringLiteral("about")));
    // Home was ticked again before about, yet about still comes first: the order does not follow
    // the clicks.
    EXPECT_EQ(sheet.options().pages,
              (QStringList {QStringLiteral("artboards/about.tsx"), QStringLiteral("artboards/home.tsx")}));
    // Switches the format of the pages, so about.tsx is now planned as design/about.html. The
    // switch comes before the file placed below, which has to collide with an .html name.
    click(buttonTitled(sheet, QStringLiteral("HTML")));
    EXPECT_TRUE(showsText(sheet, QStringLiteral("design/about.html")));
    EXPECT_TRUE(showsText(sheet, QStringLiteral("create")));
    // Brings the three theme files back, for five planned in all.
    click(boxTitled(sheet, QStringLiteral("Theme tokens (theme.css, tokens.json, Tailwind config)")));

    // A page file that appears after the list was shown is left alone.
    putSheetFile(code + QStringLiteral("/design/home.html"), "mine");
    // Return starts the export while the form is shown. For this machine's design the run ends
    // within the key press, so the report is checked without waiting.
    QTest::keyClick(&sheet, Qt::Key_Return);
    ASSERT_TRUE(sheet.report());
    // Five were planned and home.html already exists, which leaves the four written files of the
    // summary.
    EXPECT_EQ(sheet.report()->skipped, QStringList {QStringLiteral("design/home.html")});
    EXPECT_TRUE(showsText(sheet, QStringLiteral("Wrote 4 files; skipped 1 that appeared since the list was shown.")));
    EXPECT_TRUE(showsText(sheet, QStringLiteral("skipped design/home.html")));
    EXPECT_TRUE(showsText(sheet, QStringLiteral("design/about.html")));
    EXPECT_TRUE(QFile::exists(code + QStringLiteral("/design/about.html")));
    test::saveWidgetPictures(sheet, QStringLiteral("design-export-sheet-done"));

    QSignalSpy closed(&sheet, &QDialog::finished);
    // The same key now closes the sheet, since the done view has replaced the form; the spy has to
    // be in place before it is pressed.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(DesignExportSheetTest, AFailedRunKeepsTheFormAndSaysWhy)
{
    DesignExportSheet sheet(root, {code}, std::nullopt, nullptr);
    sheet.show();
    // The folder was there when the sheet made its plan and is a plain file by the time of the
    // run, so it is the run that has to fail.
    QDir(code).removeRecursively();
    putSheetFile(code, "a file now");
    sheet.exportFiles();
    // Without a report the sheet is still on its form, where the reason is shown.
    EXPECT_FALSE(sheet.report());
    EXPECT_TRUE(showsText(sheet, code + QStringLiteral(" is not a folder.")));
}

TEST_F(DesignExportSheetTest, AWorkProjectExportsThroughItsServicesIntoTheWorkFolder)
{
    const std::shared_ptr<ProjectHost> host = folderServer();
    // The list of linked folders is empty here: the destination comes from the context's Work
    // folder, which is also why there is no button to choose another.
    DesignExportSheet sheet(root, {}, workContext(), host);
    sheet.show();
    EXPECT_EQ(buttonTitled(sheet, QStringLiteral("Choose…")), nullptr);
    QPushButton* exportButton = buttonTitled(sheet, QStringLiteral("Export "));
    // The plan comes from the services through a future, so the button is enabled only some turns
    // of the event loop after the sheet is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exportButton->isEnabled(); }, test::eventTimeoutMs));
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export 5 files"));
    EXPECT_EQ(sheet.allowed(), QStringList {code});
    EXPECT_EQ(sheet.findChild<QComboBox*>()->currentText(), QStringLiteral("code"));
    click(exportButton);
    // The run is a future as well, so unlike on this machine the report has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.report().has_value(); }, test::eventTimeoutMs));
    EXPECT_EQ(sheet.report()->written.size(), 5);
    EXPECT_TRUE(QFile::exists(code + QStringLiteral("/design/tokens.json")));
}

TEST_F(DesignExportSheetTest, AnUntickedPageStaysUntickedAndIsNotWritten)
{
    const std::shared_ptr<ProjectHost> host = folderServer();
    DesignExportSheet sheet(root, {}, workContext(), host);
    sheet.show();
    QPushButton* exportButton = buttonTitled(sheet, QStringLiteral("Export "));
    // The first plan must be in before the click below, or its late arrival could be taken for the
    // answer to the changed choice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exportButton->isEnabled(); }, test::eventTimeoutMs));
    ASSERT_EQ(exportButton->text(), QStringLiteral("Export 5 files"));
    click(boxTitled(sheet, QStringLiteral("about")));
    // The new plan comes back with the page still left out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exportButton->text() == QStringLiteral("Export 4 files"); },
                                test::eventTimeoutMs))
        << exportButton->text().toStdString();
    // The boxes are looked up again after the new plan, so this holds for what the sheet shows
    // now, not for a box it may have shown before.
    EXPECT_FALSE(boxTitled(sheet, QStringLiteral("about"))->isChecked());
    EXPECT_TRUE(boxTitled(sheet, QStringLiteral("home"))->isChecked());
    EXPECT_EQ(sheet.options().pages, QStringList {QStringLiteral("artboards/home.tsx")});

    click(exportButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.report().has_value(); }, test::eventTimeoutMs));
    // Home and the three theme files.
    EXPECT_EQ(sheet.report()->written.size(), 4);
    for (const QString& path : sheet.report()->written)
        EXPECT_FALSE(path.contains(QStringLiteral("about"))) << path.toStdString();
    // The disk is checked too, not just the report, so a page written but left out of the report
    // would be found.
    EXPECT_TRUE(QDir(code + QStringLiteral("/design")).entryList({QStringLiteral("about*")}).isEmpty());

    // The done view: its summary and both buttons inside the sheet.
    for (const QString& title : {QStringLiteral("Show in File Manager"), QStringLiteral("Done")}) {
        QPushButton* button = buttonTitled(sheet, title);
        ASSERT_NE(button, nullptr) << title.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, test::eventTimeoutMs));
        // The button's place in the sheet's own coordinates, as its own position is relative to
        // its parent.
        const QRect inSheet(button->mapTo(&sheet, QPoint(0, 0)), button->size());
        EXPECT_TRUE(sheet.rect().contains(inSheet)) << title.toStdString() << " at " << inSheet.y() << "+"
                                                    << inSheet.height() << " in " << sheet.height();
        // Lying inside the sheet's bounds is not enough: a parent smaller than the button could
        // still cut it off. The visible region leaves out such parts, so equal sizes mean the
        // whole button shows.
        EXPECT_EQ(button->visibleRegion().boundingRect().size(), button->size()) << title.toStdString();
    }
    test::saveWidgetPictures(sheet, QStringLiteral("design-export-sheet-work-done"));
}

TEST_F(DesignExportSheetTest, AWorkProjectWithoutServicesSaysSo)
{
    auto host = std::make_shared<test::FakeRemoteHost>(QStringLiteral("server-1"), base);
    // Two ways to have no services: no factory at all, and a factory that throws. Both must end in
    // the same sentence.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        DesignWorkspaceServiceFactory::remoteFactory().reset();
        if (failing)
            DesignWorkspaceServiceFactory::remoteFactory() = [](const std::shared_ptr<ProjectHost>& h) -> std::unique_ptr<DesignWorkspaceServices> {
                throw DesignWorkspaceServiceFactory::Failure::unavailable(h->id());
            };
        DesignExportSheet sheet(root, {}, workContext(), host);
        sheet.show();
        const QString sentence = QStringLiteral("Design services unavailable on server-1.");
        // Waits for exactly two labels with the sentence; one label alone would not pass.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTexts(sheet).count(sentence) == 2; }, test::eventTimeoutMs));
        EXPECT_FALSE(buttonTitled(sheet, QStringLiteral("Export "))->isEnabled());
    }
}

// Takes ShowItems calls for the file manager and keeps what each asked to show.
class RecordingFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false leaves the call unhandled, and Qt then answers the sender with an error.
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        // The first argument is the list of addresses to show. Addresses of successive calls go
        // into one flat list, so the test clears it before each step it wants to see alone.
        shown << message.arguments().value(0).toStringList();
        // The reply lets a sender that waits for one go on.
        connection.send(message.createReply());
        return true;
    }
    QStringList shown;
};

TEST_F(DesignExportSheetTest, ShowInFileManagerAndTheZipAction)
{
    // A bus of the test's own, so the calls reach the recorder below and not the desktop's file
    // manager.
    const QByteArray address = test::startPrivateBus().toUtf8();
    ASSERT_FALSE(address.isEmpty());
    // Must come before the first use of the session bus in the process: Qt connects once and keeps
    // that connection, so a later change of the address would have no effect.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection connection = QDBusConnection::sessionBus();
    ASSERT_TRUE(connection.isConnected());
    RecordingFileManager fileManager;
    // The object is registered before the service name, so whoever finds the name also finds
    // something that answers.
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    {
        DesignExportSheet sheet(root, {code}, std::nullopt, nullptr);
        sheet.show();
        // Unticks the theme and both pages, then ticks the theme again, so just its three files
        // are exported.
        click(boxTitled(sheet, QStringLiteral("Theme tokens (theme.css, tokens.json, Tailwind config)")));
        click(boxTitled(sheet, QStringLiteral("about")));
        click(boxTitled(sheet, QStringLiteral("home")));
        click(boxTitled(sheet, QStringLiteral("Theme tokens (theme.css, tokens.json, Tailwind config)")));
        click(buttonTitled(sheet, QStringLiteral("Export ")));
        ASSERT_TRUE(sheet.report());
        click(buttonTitled(sheet, QStringLiteral("Show in File Manager")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, test::eventTimeoutMs));
        // The Tailwind module lies outside design/, but as other written files are inside it, that
        // folder is the one shown.
        EXPECT_EQ(fileManager.shown, QStringList {QStringLiteral("file://") + code + QStringLiteral("/design")});
        // Emptied so that the next wait ends on the new call and not on this one.
        fileManager.shown.clear();
        // Only the top-level Tailwind module: nothing under design/, so the folder itself is shown.
        QFile::remove(code + QStringLiteral("/design/theme.css"));
        QFile::remove(code + QStringLiteral("/design/tokens.json"));
        QDir(code + QStringLiteral("/design")).removeRecursively();
        click(buttonTitled(sheet, QStringLiteral("Show in File Manager")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, test::eventTimeoutMs));
        // The report still lists the files under design/, but none exist any more, so what is on
        // disk now decides and the code folder is shown.
        EXPECT_EQ(fileManager.shown, QStringList {QStringLiteral("file://") + code});
    }

    SavePanel::Options asked;
    // Answers in place of the save panel and keeps the options it was asked with.
    SavePanel::presenter() = [&](const SavePanel::Options& options) -> std::optional<QString> {
        asked = options;
        return base + QStringLiteral("/saved.zip");
    };
    fileManager.shown.clear();
    DesignExportActions::saveZip(root, QString());
    // An empty project name falls back to Design for the suggested file name.
    EXPECT_EQ(asked.suggestedName, QStringLiteral("Design.zip"));
    EXPECT_EQ(asked.message, QStringLiteral("The design project, without shots, search index and conversations."));
    EXPECT_TRUE(QFile::exists(base + QStringLiteral("/saved.zip")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, test::eventTimeoutMs));
    // After saving, the archive itself is shown, not its folder.
    EXPECT_EQ(fileManager.shown, QStringList {QStringLiteral("file://") + base + QStringLiteral("/saved.zip")});

    SavePanel::presenter() = [&](const SavePanel::Options&) -> std::optional<QString> {
        // A destination inside the design folder, which the action has to refuse.
        return root + QStringLiteral("/inside.zip");
    };
    QString alertText;
    QString informative;
    // The alert holds up saveZip() in an event loop of its own, so the code that answers it must
    // be queued before the call. The timer fires within that loop, keeps the texts and presses
    // Return; without it the call would not come back. The texts are compared after the call, from
    // the strings outside.
    QTimer::singleShot(0, [&] {
        QMessageBox* alert = test::visibleAlert();
        ASSERT_NE(alert, nullptr);
        alertText = alert->text();
        informative = alert->informativeText();
        QTest::keyClick(alert, Qt::Key_Return);
    });
    DesignExportActions::saveZip(root, QStringLiteral("Onboarding"));
    EXPECT_EQ(alertText, QStringLiteral("Export as Zip failed"));
    EXPECT_EQ(informative,
              QStringLiteral("The destination is the design project itself. Export goes to a code project outside it."));
    // The recorder is a local of this test, so the service name is given up before it goes out of
    // scope.
    connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
}

} // namespace
