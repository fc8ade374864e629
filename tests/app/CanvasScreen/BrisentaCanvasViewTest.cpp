// The canvas screen: its bar and pills, the controls, the empty state, the
// page bar's edits, publishing, "Export", and one change of the design
// folder on its way to a still shot.

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Views/Canvas/ArtboardTile.h"
#include "app/Views/Canvas/BrisentaCanvas.h"
#include "app/Views/Canvas/BrisentaCanvasPageBar.h"
#include "app/Views/Canvas/BrisentaPickerOverlay.h"
#include "app/Views/Canvas/CanvasButton.h"
#include "app/Widgets/SettingsModal.h"
#include "tests/app/CanvasScreen/CanvasScreenFixture.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWheelEvent>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class BrisentaCanvasViewTest : public CanvasScreenFixture {
protected:
    static QString pillText(BrisentaCanvasView& view, const char* name)
    {
        QWidget* pill = view.findChild<QWidget*>(QString::fromLatin1(name));
        if (!pill || !pill->isVisibleTo(&view))
            return {};
        return pill->accessibleName();
    }
    static bool shows(QWidget& view, const QString& text)
    {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(&view))
                return true;
        return false;
    }
    static QStringList tabNames(BrisentaCanvasPageBar& bar)
    {
        QStringList names;
        for (CanvasButton* button : bar.findChildren<CanvasButton*>())
            if (button->isVisibleTo(&bar) && !button->label().isEmpty())
                names << button->label();
        return names;
    }
    QJsonObject pagesFile() const
    {
        QFile file(design() + QStringLiteral("/_design/pages.json"));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // The design system and three boards, all with current shots.
    void fourBoards()
    {
        const QString library = QStringLiteral("export const Button = () => null;\n");
        putBoard(QStringLiteral("design-system"), library, QSize(1720, 1720));
        for (const char* name : {"Home", "About", "Menu"})
            putBoard(QString::fromLatin1(name), plainBoard, QSize(1200, 1500), library);
    }
    // Chooses a context-menu entry of a page tab with the keyboard.
    static void chooseFromMenu(QWidget* tab, const QString& entry)
    {
        // What the window makes of a right click over the tab.
        QContextMenuEvent event(QContextMenuEvent::Mouse, tab->rect().center(), tab->mapToGlobal(tab->rect().center()));
        QApplication::sendEvent(tab, &event);
        QMenu* menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, test::eventTimeoutMs));
        QAction* action = nullptr;
        for (QAction* candidate : menu->actions())
            if (candidate->text() == entry)
                action = candidate;
        ASSERT_TRUE(action);
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    }
};

} // namespace

TEST_F(BrisentaCanvasViewTest, TheBarCountsEveryScreenAndShowsItsPills)
{
    fourBoards();
    auto view = screen(project());
    EXPECT_EQ(pillText(*view, "countPill"), "4 screens");
    EXPECT_EQ(pillText(*view, "syncedPill"), "");
    EXPECT_EQ(pillText(*view, "runningPill"), "");
    ASSERT_TRUE(view->plane());
    EXPECT_EQ(view->plane()->tiles().size(), 3u); // the design system only in its own view
    EXPECT_EQ(view->mode(), BrisentaCanvasMode::hand);
    EXPECT_EQ(view->device(), BrisentaDevice::desktop);

    auto synced = screen(project(QStringLiteral("w-1")));
    EXPECT_EQ(pillText(*synced, "syncedPill"), "Synced");

    workspace.session().spawner = [](const SpawnArgs&, BrisentaAgent::Receiver) { return QUuid::createUuid(); };
    workspace.session().start(SpawnArgs {}, QStringLiteral("draw a screen"));
    ASSERT_TRUE(workspace.session().isBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pillText(*view, "runningPill") == "Running"; }, test::eventTimeoutMs));
    EXPECT_TRUE(view->plane()->inputs().building);
    workspace.session().stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pillText(*view, "runningPill").isEmpty(); }, test::eventTimeoutMs));
}

TEST_F(BrisentaCanvasViewTest, TheDesignSystemToggle)
{
    putBoard(QStringLiteral("Home"));
    auto plain = screen(project());
    EXPECT_FALSE(buttonWithTip(*plain, QStringLiteral("Show the design system")));
    plain.reset();

    fourBoards();
    auto view = screen(project());
    CanvasButton* toggle = buttonWithTip<CanvasButton>(*view, QStringLiteral("Show the design system"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->look().symbol, "swatchpalette");
    EXPECT_TRUE(view->pageBar()->isVisibleTo(view.get()));
    click(toggle);
    EXPECT_TRUE(view->designSystemView());
    EXPECT_FALSE(view->pageBar()->isVisibleTo(view.get()));
    ASSERT_EQ(view->plane()->tiles().size(), 1u);
    EXPECT_EQ(view->plane()->tiles()[0]->inputs().board.width, 1720);
    toggle = buttonWithTip<CanvasButton>(*view, QStringLiteral("Back to the screens"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->look().symbol, "rectangle.on.rectangle");
    click(toggle);
    EXPECT_TRUE(view->pageBar()->isVisibleTo(view.get()));
    EXPECT_EQ(view->plane()->tiles().size(), 3u);
}

TEST_F(BrisentaCanvasViewTest, DevicesAndModes)
{
    putBoard(QStringLiteral("Home"));
    put(QStringLiteral("Phone.tsx"), QStringLiteral("// @device: mobile\n") + plainBoard);
    auto view = screen(project());
    const auto widths = [&] {
        std::vector<double> out;
        for (ArtboardTile* tile : view->plane()->tiles())
            out.push_back(tile->inputs().board.width);
        return out;
    };
    ASSERT_EQ(widths(), (std::vector<double> {1200, 390}));
    click(buttonWithTip(*view, QStringLiteral("Tablet")));
    EXPECT_EQ(view->device(), BrisentaDevice::tablet);
    EXPECT_EQ(widths(), (std::vector<double> {768, 390}));
    EXPECT_EQ(view->plane()->tiles()[1]->inputs().board.x, 1320); // positions stay
    click(buttonWithTip(*view, QStringLiteral("Interact — live")));
    EXPECT_EQ(view->mode(), BrisentaCanvasMode::interact);
    EXPECT_EQ(buttonWithTip<CanvasButton>(*view, QStringLiteral("Interact — live"))->look().symbol, "cursorarrow.click");
    click(buttonWithTip(*view, QStringLiteral("Inspect — pick an element for the agent")));
    EXPECT_EQ(view->plane()->inputs().mode, BrisentaCanvasMode::inspect);
}

TEST_F(BrisentaCanvasViewTest, AnEmptyFolderShowsTheEmptyState)
{
    auto view = screen(project());
    EXPECT_EQ(pillText(*view, "countPill"), "0 screens");
    EXPECT_FALSE(view->plane());
    EXPECT_TRUE(shows(*view, QStringLiteral("No screens yet")));
    EXPECT_TRUE(shows(*view, QStringLiteral("Ask the agent in the sidebar for a screen.")));
    EXPECT_TRUE(shows(*view, design()));
    EXPECT_TRUE(view->pageBar()->isVisibleTo(view.get()));
    saveWidgetPictures(*view, QStringLiteral("canvas-screen-empty"));
}

TEST_F(BrisentaCanvasViewTest, ReportedHeightsReachThePlane)
{
    putBoard(QStringLiteral("Home"), plainBoard, QSize(1200, 2200));
    putBoard(QStringLiteral("About"), plainBoard, QSize(1200, 1834));
    auto view = screen(project());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = view->shown();
            return shown.size() == 2 && shown[0].height == 1834 && shown[1].height == 2200;
        },
        test::eventTimeoutMs));
    EXPECT_EQ(view->plane()->tile(QStringLiteral("About"))->inputs().board.height, 1834);
}

TEST_F(BrisentaCanvasViewTest, PagesAreAddedRenamedAndDeleted)
{
    putBoard(QStringLiteral("Home"));
    putBoard(QStringLiteral("About"));
    auto view = screen(project());
    BrisentaCanvasPageBar* bar = view->pageBar();
    EXPECT_EQ(tabNames(*bar), QStringList {"All"});
    click(bar->addButton());
    ASSERT_EQ(view->pages().pages.size(), 1u);
    const BrisentaPage first = view->pages().pages[0];
    EXPECT_EQ(first.name, "Page 1");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^p[0-9A-F]{7}$")).match(first.id).hasMatch());
    EXPECT_EQ(view->activePage(), first.id);
    EXPECT_FALSE(view->plane()); // nothing is on the new page
    EXPECT_TRUE(shows(*view, QStringLiteral("No screens yet")));
    EXPECT_EQ(pagesFile()["pages"].toArray().size(), 1);
    QApplication::processEvents();
    EXPECT_EQ(tabNames(*bar), (QStringList {"All", "Page 1"}));

    // The pages file assigns About to the page; a reload reads it.
    QJsonObject doc = pagesFile();
    doc["assign"] = QJsonObject {{"About.tsx", first.id}};
    put(QStringLiteral("_design/pages.json"), QString::fromUtf8(QJsonDocument(doc).toJson()));
    view->reload();
    ASSERT_TRUE(view->plane());
    ASSERT_EQ(view->plane()->tiles().size(), 1u);
    EXPECT_EQ(view->plane()->tiles()[0]->inputs().board.id, "About");

    // Rename: spaces go, a blank name keeps the old one.
    chooseFromMenu(bar->tab(first.id), QStringLiteral("Rename"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->renameField() != nullptr; }, test::eventTimeoutMs));
    EXPECT_EQ(bar->renameField()->text(), "Page 1");
    bar->renameField()->selectAll();
    QTest::keyClicks(bar->renameField(), QStringLiteral(" X "));
    QTest::keyClick(bar->renameField(), Qt::Key_Return);
    EXPECT_EQ(view->pages().pages[0].name, "X");
    EXPECT_EQ(pagesFile()["pages"].toArray()[0].toObject()["name"].toString(), "X");
    QApplication::processEvents();
    chooseFromMenu(bar->tab(first.id), QStringLiteral("Rename"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->renameField() != nullptr; }, test::eventTimeoutMs));
    bar->renameField()->selectAll();
    QTest::keyClicks(bar->renameField(), QStringLiteral("   "));
    QTest::keyClick(bar->renameField(), Qt::Key_Return);
    EXPECT_EQ(view->pages().pages[0].name, "X");
    EXPECT_FALSE(bar->renamingPage());

    // Deleting the selected page goes back to "All" and frees its artboards.
    QApplication::processEvents();
    chooseFromMenu(bar->tab(first.id), QStringLiteral("Delete page"));
    EXPECT_TRUE(view->pages().pages.empty());
    EXPECT_FALSE(view->activePage());
    EXPECT_TRUE(pagesFile()["assign"].toObject().isEmpty());
    EXPECT_TRUE(pagesFile()["pages"].toArray().isEmpty());
    ASSERT_TRUE(view->plane());
    EXPECT_EQ(view->plane()->tiles().size(), 2u);

    // "All" is selected by a click too.
    click(bar->addButton());
    QApplication::processEvents();
    click(bar->tab(std::nullopt));
    EXPECT_FALSE(view->activePage());
}

TEST_F(BrisentaCanvasViewTest, ExportShowsTheDesignFolderInTheFileManager)
{
    // Takes ShowFolders calls for the file manager and keeps what each asked to show.
    class RecordingFileManager : public QDBusVirtualObject {
    public:
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            if (message.member() != QLatin1String("ShowFolders"))
                return false;
            shown << message.arguments().value(0).toStringList();
            connection.send(message.createReply());
            return true;
        }
        QStringList shown;
    };
    QTemporaryDir busFolder;
    busFolder.setAutoRemove(false); // the bus's socket outlives the test
    const QByteArray address = startPrivateBus(busFolder.path()).toUtf8();
    ASSERT_FALSE(address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection connection = QDBusConnection::sessionBus();
    ASSERT_TRUE(connection.isConnected());
    RecordingFileManager fileManager;
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    auto view = screen(project());
    click(buttonWithTip(*view, QStringLiteral("Reveal the design folder")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, test::eventTimeoutMs));
    EXPECT_EQ(fileManager.shown, QStringList {QUrl::fromLocalFile(design()).toString()});
}

TEST_F(BrisentaCanvasViewTest, AFailedUpdateKeepsTheLinkThatIsStillPublic)
{
    putBoard(QStringLiteral("Home"));
    standIn.answers["POST /api/publish"] = {200, R"({"id":"d/1","deleteToken":"del-1","url":"https://x/d/1"})"};
    standIn.answers["PUT /api/d/1"] = {500, R"({"error":"down"})"};
    auto view = screen(project());
    click(buttonWithTip(*view, QStringLiteral("Team and invites")));
    ASSERT_TRUE(view->teamSheet());
    QAbstractButton* publishButton = nullptr;
    const auto button = [&](const QString& text) -> QAbstractButton* {
        for (QAbstractButton* candidate : view->teamSheet()->findChildren<QAbstractButton*>())
            if (candidate->text() == text && candidate->isVisibleTo(view->teamSheet()))
                return candidate;
        return nullptr;
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (publishButton = button(QStringLiteral("Publish"))); }, test::eventTimeoutMs));
    click(publishButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->publishRecord().has_value() && !view->isPublishing(); }, test::eventTimeoutMs));
    EXPECT_EQ(view->publishRecord()->url, "https://x/d/1");

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (publishButton = button(QStringLiteral("Update link"))); }, test::eventTimeoutMs));
    click(publishButton);
    EXPECT_TRUE(view->isPublishing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isPublishing(); }, test::eventTimeoutMs));
    ASSERT_TRUE(std::any_of(standIn.requests.begin(), standIn.requests.end(),
                            [](const auto& request) { return request.method == "PUT"; }));
    ASSERT_TRUE(view->publishRecord());
    EXPECT_EQ(view->publishRecord()->url, "https://x/d/1");
    EXPECT_TRUE(button(QStringLiteral("Update link")));

    // A withdrawal the service refuses keeps the link as well; one it takes clears it.
    standIn.answers["DELETE /api/d/1"] = {500, R"({"error":"down"})"};
    click(button(QStringLiteral("Unpublish")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(standIn.requests.begin(), standIn.requests.end(),
                [](const auto& request) { return request.method == "DELETE"; });
        },
        test::eventTimeoutMs));
    QTest::qWait(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->publishRecord().has_value(); }, test::eventTimeoutMs));
    standIn.answers["DELETE /api/d/1"] = {200, "{}"};
    click(button(QStringLiteral("Unpublish")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->publishRecord().has_value(); }, test::eventTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Publish")) != nullptr; }, test::eventTimeoutMs));
}

TEST_F(BrisentaCanvasViewTest, TheRoadOfOneChange)
{
    const BrisentaProject menu = project();
    workspace.open(menu);
    auto view = screen(menu);
    EXPECT_FALSE(view->plane());
    QSignalSpy taken(&shots, &BrisentaShots::jobFinished);
    put(QStringLiteral("Home.tsx"), plainBoard);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->plane() && view->plane()->tile(QStringLiteral("Home")); }, test::eventTimeoutMs));
    ArtboardTile* tile = view->plane()->tile(QStringLiteral("Home"));
    EXPECT_FALSE(tile->hasSnapshot());
    EXPECT_NE(tile->liveView(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.count() >= 3; }, 90000));
    for (const QList<QVariant>& job : taken)
        EXPECT_TRUE(job.at(2).toBool());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ArtboardTile* shown = view->plane()->tile(QStringLiteral("Home"));
            return shown && shown->hasSnapshot() && !shown->liveView();
        },
        test::eventTimeoutMs));
    workspace.close();
}

TEST_F(BrisentaCanvasViewTest, Picture)
{
    putBoard(QStringLiteral("Home"), plainBoard, QSize(1200, 1500), std::nullopt, QColor(52, 120, 246));
    putBoard(QStringLiteral("Pricing"), plainBoard, QSize(1200, 1800), std::nullopt, QColor(236, 110, 70));
    put(QStringLiteral("Checkout.tsx"), QStringLiteral("// @device: mobile\n") + plainBoard);
    for (int width : BrisentaShots::widths)
        putShot(QStringLiteral("Checkout"), width, QSize(width, width * 2), QStringLiteral("// @device: mobile\n") + plainBoard,
                std::nullopt, QColor(40, 170, 120));
    put(QStringLiteral("_design/pages.json"),
        QStringLiteral(R"({"pages":[{"id":"pA1B2C3D","name":"Onboarding"},{"id":"pB1B2C3D","name":"Store"}],"assign":{}})"));
    auto view = screen(project(QStringLiteral("w-1")), QSize(1280, 820));
    ASSERT_TRUE(view->plane());
    for (int i = 0; i < 3; ++i)
        click(view->plane()->zoomOutButton());
    // The measured heights come in on the next turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shown()[0].height == 780; }, test::eventTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->plane()->tiles().at(0)->isMoving(); }, test::eventTimeoutMs));
    picker.present(QStringLiteral("Which hero should the home page lead with?"),
                   {{"a", "Photo hero", QStringLiteral("A full-bleed product photo with the headline over it"), std::nullopt},
                    {"b", "Split layout", QStringLiteral("Copy on the left, the app on the right"), std::nullopt},
                    {"c", "Quiet type", std::nullopt, std::nullopt}},
                   600, [](const BrisentaPicker::Outcome&) {});
    saveWidgetPictures(*view, QStringLiteral("canvas-screen-pick"));
    picker.finish(picker.request()->id, BrisentaPicker::Outcome::cancelled());
    saveWidgetPictures(*view, QStringLiteral("canvas-screen"));
}

TEST_F(BrisentaCanvasViewTest, AScrollOutsideThePlaneIsNotTaken)
{
    putBoard(QStringLiteral("Home"));
    auto view = screen(project());
    ASSERT_TRUE(view->plane());
    const BrisentaPlaneView before = view->plane()->view();
    QWidget* bar = view->pageBar();
    const QPointF at(bar->width() - 20, bar->height() / 2.0);
    QWheelEvent outside(at, bar->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &outside);
    EXPECT_EQ(view->plane()->view(), before);
    const QPointF inside(600, 500);
    QWheelEvent over(inside, view->plane()->mapToGlobal(inside), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                     false);
    QApplication::sendEvent(view->plane(), &over);
    EXPECT_NE(view->plane()->view(), before);

    // Over the pick's cards the wheel moves their row, not the plane.
    std::vector<BrisentaPickOption> options;
    for (int i = 0; i < 9; ++i)
        options.push_back({QString::number(i), QStringLiteral("Option %1").arg(i), std::nullopt, std::nullopt});
    picker.present(QStringLiteral("Which?"), options, 600, [](const BrisentaPicker::Outcome&) {});
    ASSERT_TRUE(view->overlay()->isVisible());
    const BrisentaPlaneView beforePick = view->plane()->view();
    BrisentaPickCard* card = view->overlay()->cards().at(1);
    // Where a wheel over a card ends up once the card and the row have passed it on.
    QWidget* rowView = card->parentWidget()->parentWidget();
    const QPointF onCard = rowView->mapFromGlobal(card->mapToGlobal(QPointF(100, 60)));
    QWheelEvent overCard(onCard, rowView->mapToGlobal(onCard), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
                         false);
    QApplication::sendEvent(rowView, &overCard);
    EXPECT_EQ(view->plane()->view(), beforePick);
    EXPECT_LT(card->parentWidget()->pos().x(), 0); // the row moved sideways
    picker.finish(picker.request()->id, BrisentaPicker::Outcome::cancelled());
}
