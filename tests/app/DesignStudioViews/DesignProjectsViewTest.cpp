// The projects level over a Work project's catalog on this machine: the cards
// and what they say, opening one, the earlier designs' rows, the older
// app-level designs offered for moving in, dismissals, failures and pictures.
#include "app/Views/DesignStudio/DesignProjectsView.h"

#include "app/Design/DesignProjectNavigation.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Design/DesignShots.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Models/Project.h"
#include "app/Views/DesignStudio/DesignProjectCard.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Design/DesignFiles.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Host/LocalHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The catalog under test reads and writes through this shared local host, so the fixture's designs
// are real directories on disk. That is why the tests can also damage, rename or delete them
// directly with QFile, QDir and DesignFiles, without the catalog knowing.
std::shared_ptr<ProjectHost> projectsMachine()
{
    return LocalHost::sharedHost();
}

// Counts the openings a card asks for; while `holding`, each ends only when the test lets it.
class CountingWorkspace : public DesignWorkspace {
public:
    using DesignWorkspace::DesignWorkspace;
    // Counted before the `holding` check, so a held opening counts as soon as it is asked for.
    // While not holding, the call goes straight to the real selection.
    QFuture<void> selectWorkProject(const QUuid& designID) override
    {
        ++selections;
        if (!holding)
            return DesignWorkspace::selectWorkProject(designID);
        // Kept in `held` because a QPromise destroyed before it finishes cancels its future, and
        // the opening would then end without the test letting it.
        held.emplace_back(std::make_shared<QPromise<void>>());
        held.back()->start();
        // The real selection runs only once the test finishes the promise. Without unwrap() this
        // would be a future of a future; with it, the caller sees completion when the real
        // selection has completed, not when the hold is lifted. Passing `this` as context drops
        // the continuation if the workspace is destroyed first.
        return held.back()->future().then(this, [this, designID] { return DesignWorkspace::selectWorkProject(designID); }).unwrap();
    }
    int selections = 0;
    bool holding = false;
    std::vector<std::shared_ptr<QPromise<void>>> held;
};

// Collects label texts first, then button texts, so the order is not that of the screen and
// callers test with contains(). Buttons without text, such as those with just a symbol, are
// skipped; `root` itself is not searched.
QStringList shownTexts(const QWidget& root)
{
    QStringList out;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root))
            out << label->text();
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&root) && !button->text().isEmpty())
            out << button->text();
    return out;
}

// A pricing page's shot, wider than a card's band is tall: the heading starts at the page's left, over a
// strip of the given colour down the first eighth of the page.
QImage pricingShot(QSize size, QColor strip)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(248, 248, 250));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 8, size.height()), strip);
    QFont heading = painter.font();
    heading.setPixelSize(size.height() / 6);
    heading.setBold(true);
    painter.setFont(heading);
    painter.setPen(QColor(20, 20, 30));
    painter.drawText(QPoint(size.width() / 8 + 20, size.height() / 3), QStringLiteral("Pricing that grows with you"));
    for (int column = 0; column < 3; ++column)
        painter.fillRect(QRect(size.width() / 8 + 20 + column * size.width() / 4, size.height() / 2, size.width() / 5,
                               size.height() / 3),
                         QColor(225, 228, 240));
    return image;
}

// Writes the page and its shot at the width a desktop design's card asks for.
void writePageWithShot(const QString& root, const QImage& shot)
{
    QFile page(root + QStringLiteral("/artboards/pricing.tsx"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("export default () => <div />;\n");
    page.close();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral(".shots")));
    ASSERT_TRUE(shot.save(root + QStringLiteral("/.shots/pricing@1200.png")));
}

// Builds one Work project in temporary folders and hands out the catalog, the workspace over it
// and the view over both. The store and workspace are made on first use, so a test can prepare
// files or put in a store of its own beforehand. A view borrows the fixture's navigation and
// migration, so it has to be gone before they are replaced or destroyed.
class DesignProjectsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Defaults are stored under their name and outlive the object, so a dismissal left by an
        // earlier test would otherwise hide a suggestion in the next one.
        clearDefaults(defaults);
        work.id = QUuid::createUuid();
        work.name = QStringLiteral("Atlas");
        // The canonical path resolves links, since a temporary folder may sit behind one. Linked
        // folders and earlier designs are compared with this string, so both sides have to be
        // spelt the same way.
        work.path = QDir(workFolder.path()).canonicalPath();
    }

    // Opened on first use, after SetUp() has filled in the path and id. A test that wants another
    // store assigns `m_store` before anything calls this, workspace() and view() included.
    DesignProjectStore& catalog()
    {
        if (!m_store)
            m_store = std::make_unique<DesignProjectStore>(work.path, projectsMachine(), work.id);
        return *m_store;
    }
    // Making the workspace also opens the catalog, so from here on the store may not be swapped:
    // the workspace was built over that one.
    CountingWorkspace& workspace()
    {
        if (!m_workspace)
            m_workspace = std::make_unique<CountingWorkspace>(catalog());
        return *m_workspace;
    }
    DesignProject create(const QString& name)
    {
        QFuture<DesignProject> made = catalog().createWorkProject(name, std::nullopt, QUuid::createUuid());
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The wait runs
        // until the future has finished, so result() then returns at once.
        EXPECT_TRUE(waitUntil([&] { return made.isFinished(); }));
        return made.result();
    }
    // A legacy index with the given entries, in the legacy folder.
    void writeLegacy(const std::vector<DesignProject>& projects, const QByteArray& raw = {})
    {
        QFile file(legacy.filePath(QStringLiteral("projects.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (!raw.isEmpty()) {
            file.write(raw);
            return;
        }
        Json list = Json::array();
        for (const DesignProject& project : projects)
            list.push_back(project.toJson());
        file.write(QByteArray::fromStdString(Json {{"projects", list}}.dump()));
    }
    // Just a record for the index: no design folder is made for it. `linked` decides where the
    // view lists it: with the Work project's path it becomes a suggestion, with an empty list it
    // goes among the unlinked designs.
    DesignProject legacyProject(const QString& name, const QStringList& linked)
    {
        DesignProject project;
        project.id = QUuid::createUuid();
        project.name = name;
        project.created = project.updated = QDateTime::currentDateTimeUtc().addDays(-3);
        project.device = DesignDevice::desktop;
        project.linkedFolders = linked;
        return project;
    }
    // Shown at a fixed size because the tests read isVisible(), which is false under a hidden
    // parent, and click on laid-out cards. Each call replaces `navigation`, and `migration` too
    // when it is wanted, so an earlier view has to be destroyed first. Without migration the view
    // gets a null pointer, as no test that passes false makes one.
    std::unique_ptr<DesignProjectsView> view(bool withMigration = true)
    {
        if (withMigration)
            migration = std::make_unique<DesignMigration>(legacy.path(), std::vector<Project> {work});
        navigation = std::make_unique<DesignProjectNavigation>(QStringLiteral("local"), work.id, defaults);
        auto made = std::make_unique<DesignProjectsView>(workspace(), *navigation, DesignShots::shared(), defaults,
                                                         DesignProjectsView::Inputs {[this] { ++newProjects; },
                                                                                     migration.get(),
                                                                                     [this](const QUuid& id) { opened.push_back(id); },
                                                                                     false, [] { return QStringList(); }});
        made->resize(520, 640);
        made->show();
        return made;
    }

    // The test of dismissals opens a second object under this same name to read what was stored,
    // so the two spellings have to stay equal.
    Defaults defaults {QStringLiteral("DesignProjectsViewTest")};
    QTemporaryDir workFolder;
    QTemporaryDir legacy;
    Project work;
    std::unique_ptr<DesignMigration> migration;
    std::unique_ptr<DesignProjectNavigation> navigation;
    // Members are destroyed in reverse order: the workspace goes before the store it was built
    // over, and the store before its folder is removed. Moving these lines would break that.
    std::unique_ptr<DesignProjectStore> m_store;
    std::unique_ptr<CountingWorkspace> m_workspace;
    int newProjects = 0;
    std::vector<QUuid> opened;
};

} // namespace

// Cards are built directly here, without a view, so each input can be chosen: no card data, data
// read from disk, then a folder that has gone.
TEST_F(DesignProjectsViewTest, ACardSaysItsArtboardsAgeAndNameAndWhenItsFolderIsMissing)
{
    const DesignProject landing = create(QStringLiteral("Landing"));
    ASSERT_TRUE(waitUntil([&] { return catalog().projects().size() == 1; }));
    const QString root = catalog().root(landing.id);
    DesignShots shots;
    // With no card data read yet, the card counts zero artboards rather than leaving the count
    // out.
    DesignProjectCard bare({landing, root, std::nullopt, false, {}, {}}, shots, workspace());
    EXPECT_TRUE(bare.metadataText().startsWith(QStringLiteral("0 artboards · "))) << bare.metadataText().toStdString();
    EXPECT_EQ(bare.accessibleValue(), QStringLiteral("0 artboards"));

    QFile page(root + QStringLiteral("/artboards/home.tsx"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("export default () => <div />;\n");
    page.close();
    // The page has to be written before this line, since the card data is made from the folder as
    // it stands now; `bare`, made earlier, does not pick it up.
    DesignProjectCard one({landing, root, DesignProjectCardData(landing, root), false, {}, {}}, shots, workspace());
    EXPECT_EQ(one.countText(), QStringLiteral("1 artboard"));
    EXPECT_EQ(one.accessibleValue(), QStringLiteral("1 artboards"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&one)->text(QAccessible::Name), QStringLiteral("Open ") + landing.name);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&one)->text(QAccessible::Value), QStringLiteral("1 artboards"));
    EXPECT_EQ(one.actionsButton()->accessibleName(), QStringLiteral("Actions for ") + landing.name);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // "Just now" ends at one minute: 59 seconds still reads so and 60 does not. A time ahead of
    // the clock, here by two minutes, also counts as just now instead of giving a negative age.
    EXPECT_EQ(DesignProjectCard::ageText(now.addSecs(-59), now), QStringLiteral("Just now"));
    EXPECT_EQ(DesignProjectCard::ageText(now.addSecs(120), now), QStringLiteral("Just now")) << "ahead of the clock";
    EXPECT_NE(DesignProjectCard::ageText(now.addSecs(-60), now), QStringLiteral("Just now"));
    // Ages are cut down to whole units, not rounded up: 61 seconds is 1m, 15 days are 2w and 70
    // days are 2mo. The value is seconds ago, so -120 lies two minutes ahead. The first entry
    // spells out the pair type from which the list's element type is deduced.
    for (const auto& [ago, shortened] : {std::pair {qint64(30), "Just now"}, {-120, "Just now"}, {61, "1m ago"},
                                          {3 * 3600 + 5, "3h ago"}, {2 * 86400, "2d ago"}, {15 * 86400, "2w ago"},
                                          {70 * 86400, "2mo ago"}, {800 * 86400, "2y ago"}})
        EXPECT_EQ(DesignProjectCard::shortAgeText(now.addSecs(-ago), now), QLatin1String(shortened)) << ago;

    // The card was made while the folder was there and is not refreshed in between, so the text
    // has to come from looking at the disk when it is asked for, ahead of the data the card holds.
    ASSERT_TRUE(QDir(root).removeRecursively());
    EXPECT_EQ(one.metadataText(), QStringLiteral("Folder missing"));
}

TEST_F(DesignProjectsViewTest, ACardWhoseFolderComesBackFollowsIt)
{
    const DesignProject landing = create(QStringLiteral("Landing"));
    const QString root = catalog().root(landing.id);
    DesignFiles(root).writeText(QStringLiteral("export default function P() { return null; }\n"),
                                QStringLiteral("artboards/home.tsx"));
    auto shown = view(false);
    ASSERT_TRUE(waitUntil([&] { return shown->cards().size() == 1; }));
    ASSERT_TRUE(QDir().rename(root, root + QStringLiteral(".away")));
    // The rename went round the catalog, so its signal is sent by hand to make the view look at
    // the folders again.
    Q_EMIT catalog().changed();
    ASSERT_TRUE(waitUntil([&] {
        return shown->cards().size() == 1 && shown->cards().front()->shownMetadata() == QStringLiteral("Folder missing");
    }));
    // A QPointer turns null when its widget is deleted, which is how the test sees that the card
    // was replaced and not merely relabelled. A plain pointer would dangle here.
    const QPointer<DesignProjectCard> missing = shown->cards().front();
    // This time no signal is sent: the view has to notice by itself that a missing folder is back.
    ASSERT_TRUE(QDir().rename(root + QStringLiteral(".away"), root));
    // Nothing clicked: the card drawn anew with its count.
    ASSERT_TRUE(waitUntil([&] { return missing.isNull(); })) << "the card still reads \"Folder missing\"";
    ASSERT_EQ(shown->cards().size(), 1u);
    EXPECT_TRUE(shown->cards().front()->shownMetadata().startsWith(QStringLiteral("1 artboard · ")))
        << shown->cards().front()->shownMetadata().toStdString();
}

TEST_F(DesignProjectsViewTest, OnANarrowCardOnlyTheAgeGivesWay)
{
    const DesignProject landing = create(QStringLiteral("Landing"));
    ASSERT_TRUE(waitUntil([&] { return catalog().projects().size() == 1; }));
    const QString root = catalog().root(landing.id);
    // Thirty-four pages give a count of two digits, long enough to compete with the age for a
    // narrow card's width.
    for (int n = 1; n <= 34; ++n)
        DesignFiles(root).writeText(QStringLiteral("export default function P() { return null; }\n"),
                                    QStringLiteral("artboards/page-%1.tsx").arg(n));
    DesignShots shots;
    // Worked on three hours ago, so the age has a short form to give way to.
    DesignProjectCardData data(landing, root);
    // The spare 30 seconds keep the age past three hours, and it stays "3h ago" for nearly an hour
    // more, so a slow run does not change the text.
    data.modified = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600 - 30);
    DesignProjectCard card({landing, root, data, false, {}, {}}, shots, workspace());
    // The metadata is the count and the age joined by " · ": section 0 is the count, and what
    // follows from section 1 is the age.
    const QString count = card.metadataText().section(QStringLiteral(" · "), 0, 0);
    ASSERT_EQ(count, QStringLiteral("34 artboards"));
    ASSERT_FALSE(card.metadataText().section(QStringLiteral(" · "), 1).isEmpty());
    card.resize(400, card.sizeHint().height());
    EXPECT_EQ(card.shownMetadata(), card.metadataText());
    // The count stays whole; the age shortens before it goes, and goes whole.
    const QString shortened = count + QStringLiteral(" · 3h ago");
    bool shortenedOnce = false;
    bool cutOnce = false;
    // Where the text stops fitting depends on the font, so no width is tied to a form. Each width
    // has to show the full text, the short age or the bare count, never a piece of one, and both
    // reduced forms have to turn up somewhere on the way from 170 down to 90.
    for (const int width : {170, 160, 150, 140, 130, 120, 110, 90}) {
        card.resize(width, card.sizeHint().height());
        const QString shown = card.shownMetadata();
        // The picture is taken at the first width that shows the short age, since that width is
        // not known beforehand.
        if (shown == shortened && !shortenedOnce) {
            card.show();
            saveWidgetPictures(card, QStringLiteral("design-card-short-age"));
        }
        shortenedOnce = shortenedOnce || shown == shortened;
        cutOnce = cutOnce || shown == count;
        EXPECT_TRUE(shown == card.metadataText() || shown == shortened || shown == count)
            << width << ": " << shown.toStdString();
    }
    EXPECT_TRUE(shortenedOnce);
    EXPECT_TRUE(cutOnce);
    card.resize(110, card.sizeHint().height());
    card.show();
    saveWidgetPictures(card, QStringLiteral("design-card-narrow"));
}

TEST_F(DesignProjectsViewTest, AShotWiderThanTheBandShowsThePageFromItsLeftEdge)
{
    const DesignProject pricing = create(QStringLiteral("Pricing"));
    const QString root = catalog().root(pricing.id);
    const QColor strip(220, 40, 40);
    // Four times as wide as it is tall, so filling the band means cutting off part of the shot's
    // width.
    ASSERT_NO_FATAL_FAILURE(writePageWithShot(root, pricingShot(QSize(1200, 300), strip)));
    DesignShots shots;
    DesignProjectCard card({pricing, root, DesignProjectCardData(pricing, root), false, {}, {}}, shots, workspace());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // Narrow and wide: either way the band cuts the shot at its right and its foot, never at its left.
    for (const int width : {220, 360}) {
        card.resize(width, card.sizeHint().height());
        const QImage shown = card.grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        // grab() gives device pixels while the point is in the card's own units, so it is scaled:
        // at a ratio of 2, (3, 48) is read at (6, 96).
        const QColor left = shown.pixelColor(QPointF(3, 48).toPoint() * ratio);
        // The strip is (220, 40, 40) and the page (248, 248, 250). Red alone would pass for both,
        // so the low green below is what proves the strip is there; a shot centred in the band
        // would show page colour here.
        EXPECT_GT(left.red(), 180) << width << ": the page's left edge is cut";
        EXPECT_LT(left.green(), 90) << width;
        const QColor right = shown.pixelColor(QPointF(width - 3, 48).toPoint() * ratio);
        EXPECT_GT(right.green(), 200) << width << ": the page, not its strip, at the band's right";
    }
}

TEST_F(DesignProjectsViewTest, TheCardsFollowTheCatalogAndAnEmptyOneSaysSo)
{
    auto shown = view(false);
    // The notice is waited for rather than read at once, as the view may still be learning what
    // the catalog holds.
    ASSERT_TRUE(waitUntil([&] { return shown->emptyNotice()->isVisible(); }));
    EXPECT_EQ(shown->emptyNotice()->text(), QStringLiteral("No designs yet. Create a design for this project."));
    QTest::mouseClick(shown->newProjectButton(), Qt::LeftButton);
    EXPECT_EQ(newProjects, 1);
    EXPECT_EQ(shown->newProjectButton()->accessibleName(), QStringLiteral("New design project"));

    create(QStringLiteral("Landing"));
    create(QStringLiteral("Pricing"));
    // Nothing tells the view to refresh: the two creations have to reach it through the catalog.
    ASSERT_TRUE(waitUntil([&] { return shown->cards().size() == 2; }));
    EXPECT_FALSE(shown->emptyNotice()->isVisible());
    EXPECT_EQ(shown->legacyMenu()->isVisible(), false) << "no migration, no suggestions";
}

TEST_F(DesignProjectsViewTest, ADoubleClickOnACardOpensItOnceAndStampsIt)
{
    const DesignProject landing = create(QStringLiteral("Landing"));
    auto shown = view(false);
    // A click lands in the middle of the widget, so the card has to be shown and laid out at its
    // real height first.
    ASSERT_TRUE(waitUntil([&] {
        return shown->cards().size() == 1 && shown->cards().front()->isVisible() && shown->cards().front()->height() > 100;
    }));
    DesignProjectCard* card = shown->cards().front();
    // Set before the clicks: otherwise the first opening could finish before the second click, and
    // two openings would be right.
    workspace().holding = true;
    QTest::mouseClick(card, Qt::LeftButton);
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(workspace().selections, 1) << "the second click lands while the first opens";
    EXPECT_TRUE(shown->isSelecting());
    EXPECT_EQ(navigation->level(), DesignProjectNavigation::Level::projects) << "stamped once it is open";
    ASSERT_EQ(workspace().held.size(), 1u);
    // Lets the real selection run. The catalog's selected design below proves that it went all the
    // way through, not just that the view stopped waiting.
    workspace().held.front()->finish();
    ASSERT_TRUE(waitUntil([&] { return !shown->isSelecting(); }));
    EXPECT_EQ(catalog().selectedID(), std::optional(landing.id));
    EXPECT_EQ(navigation->level(), DesignProjectNavigation::Level::project);
}

TEST_F(DesignProjectsViewTest, ALegacyDesignOfThisProjectIsSuggestedAndADismissalOutlivesARestart)
{
    const DesignProject old = legacyProject(QStringLiteral("Old"), {work.path});
    const DesignProject loose = legacyProject(QStringLiteral("Loose"), {});
    writeLegacy({old, loose});
    auto shown = view();
    // Checked without waiting: the legacy index has been read by the time view() returns. "Old" is
    // linked to this project's folder and is suggested; "Loose" has no links and goes to the
    // unlinked group.
    ASSERT_EQ(shown->candidates().size(), 1u);
    EXPECT_EQ(shown->candidates().front().id, old.id);
    EXPECT_TRUE(shown->legacyMenu()->isVisible());
    EXPECT_EQ(shown->legacyMenu()->text(), QStringLiteral("Legacy designs"));
    ASSERT_EQ(shown->legacyMenu()->menu()->actions().size(), 1);
    EXPECT_EQ(shown->legacyMenu()->menu()->actions().front()->text(), QStringLiteral("Move “Old” into this project"));
    // Rows made after the view shows (the folder scan ends and lists them again) show once events run.
    EXPECT_TRUE(waitUntil(
        [&] { return shownTexts(*shown->suggestionRows()).contains(QStringLiteral("Move “Old” into this project")); }));
    ASSERT_EQ(shown->unlinked().size(), 1u);
    EXPECT_EQ(shown->unlinked().front().id, loose.id);
    EXPECT_TRUE(shown->unlinkedGroup()->isVisible());

    // The button carries no text to look for, so it is found by its accessible name.
    SymbolButton* dismiss = nullptr;
    for (SymbolButton* button : shown->suggestionRows()->findChildren<SymbolButton*>())
        if (button->accessibleName() == QStringLiteral("Dismiss migration suggestion"))
            dismiss = button;
    ASSERT_NE(dismiss, nullptr);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    // The rows are listed anew through the event loop, so events have to run before the absence of
    // one means anything.
    QApplication::processEvents();
    EXPECT_FALSE(shownTexts(*shown->suggestionRows()).contains(QStringLiteral("Move “Old” into this project")));
    EXPECT_EQ(shown->legacyMenu()->menu()->actions().size(), 1) << "still in the menu";

    // The view goes first because view() below replaces the migration and navigation it refers to.
    shown.reset();
    // A fresh object of the same name shows that the dismissal was stored and is not just
    // remembered by the fixture's own one.
    Defaults again(QStringLiteral("DesignProjectsViewTest"));
    // The key carries the Work project's id, so a design dismissed in one project may still be
    // suggested in another. The value is a list of design ids as text.
    const QString key = QStringLiteral("workDesignMigrationDismissed.") + uuidText(work.id);
    EXPECT_EQ(again.value(key).toStringList(), QStringList {uuidText(old.id)});
    auto restarted = view();
    EXPECT_TRUE(restarted->dismissed().contains(old.id));
    QApplication::processEvents(); // a row there would be shown by now
    EXPECT_FALSE(shownTexts(*restarted->suggestionRows()).contains(QStringLiteral("Move “Old” into this project")));
}

TEST_F(DesignProjectsViewTest, AnUnreadableLegacyIndexIsARedLineAndTheListsStay)
{
    const DesignProject old = legacyProject(QStringLiteral("Old"), {work.path});
    writeLegacy({old});
    auto shown = view();
    ASSERT_EQ(shown->candidates().size(), 1u);
    // Replaces the good index after the view has read it once, so there are earlier lists to keep
    // when the next read fails.
    writeLegacy({}, "{ not json");
    shown->refreshMigration();
    ASSERT_TRUE(shown->migrationError().has_value());
    EXPECT_TRUE(shown->errorLine()->isVisible());
    EXPECT_EQ(shown->errorLine()->text(), *shown->migrationError());
    EXPECT_EQ(shown->candidates().size(), 1u) << "the lists keep what they had";
}

TEST_F(DesignProjectsViewTest, AnAppLevelListThatCouldNotBeReadSaysWhereTheOldFileWasKept)
{
    const QString folder = legacy.path();
    const QUuid id = QUuid::createUuid();
    // The design folder, with the brief that names it, has to be there before the store opens,
    // because the rebuilt list is drawn from what lies under projects/.
    DesignProjectStore::scaffold(folder + QStringLiteral("/projects/") + uuidText(id), QStringLiteral("Harbour site"));
    writeLegacy({}, "{\"projects\": [{\"id\"");
    // Opened on a folder alone, without host or project id, which makes it the app-level list. It
    // is assigned before view(), which would otherwise open the Work catalog through workspace().
    m_store = std::make_unique<DesignProjectStore>(folder);
    auto shown = view(false);
    // The kept file's suffix differs from run to run, so it is matched by pattern and its actual
    // name is then used in the expected message.
    const QStringList kept = QDir(folder).entryList({ QStringLiteral("projects.json.unreadable-*") }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(shown->errorLine()->isVisible());
    EXPECT_EQ(shown->errorLine()->text(),
        QStringLiteral("The design list could not be read and was rebuilt; the old file was kept as ") + folder
            + QLatin1Char('/') + kept[0] + QLatin1Char('.'));
    ASSERT_EQ(shown->cards().size(), 1u) << "rebuilt from the design folders";
    EXPECT_EQ(shown->cards().front()->project().name, QStringLiteral("Harbour site")) << "named by its brief";
    saveWidgetPictures(*shown, QStringLiteral("design-projects-unreadable-list"));
}

TEST_F(DesignProjectsViewTest, ADesignWhoseFileCouldNotBeReadIsNamedBesideTheSoundOnes)
{
    create(QStringLiteral("Landing"));
    // Puts a record into a folder of the catalog, has the catalog read again and waits for that,
    // then returns the folder's path for the expected message. It does not touch the other
    // designs, so calls add up: the second one leaves "checkout" broken as well.
    const auto damage = [this](const QString& name, const QByteArray& record) {
        const QString folder = catalog().directory() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/design.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(record);
        file.close();
        const QFuture<void> listed = catalog().reload();
        EXPECT_TRUE(waitUntil([&] { return listed.isFinished(); }));
        return folder;
    };
    const QString checkout = damage(QStringLiteral("checkout"), "{\"id\": \"0A0B");
    auto shown = view(false);
    ASSERT_EQ(shown->cards().size(), 1u);
    // Created as "Landing" but listed by its folder's name, "landing", which is also the path used
    // below.
    EXPECT_EQ(shown->cards().front()->project().name, QStringLiteral("landing"));
    EXPECT_TRUE(shown->errorLine()->isVisible());
    const QString checkoutLine = QStringLiteral("The design in ") + checkout
        + QStringLiteral(" is left out; its files are left as they are. Its design.json could not be read: The given "
                         "data was not valid JSON.");
    EXPECT_TRUE(shown->errorLine()->text().startsWith(checkoutLine)) << shown->errorLine()->text().toStdString();
    saveWidgetPictures(*shown, QStringLiteral("design-projects-unreadable-design"));

    // A folder copied by hand: its record is the landing page's, so it names another folder.
    QFile landing(catalog().directory() + QStringLiteral("/landing/design.json"));
    ASSERT_TRUE(landing.open(QIODevice::ReadOnly));
    // The bytes are copied unchanged, so the record is valid JSON and still names "landing" while
    // lying in "landing-copy". It is that mismatch, not a parse error, that leaves it out.
    const QString copy = damage(QStringLiteral("landing-copy"), landing.readAll());
    EXPECT_EQ(shown->cards().size(), 1u);
    // The error line holds one reason per text line. The first folder's reason has to stay when a
    // second is added, and in front of it.
    const QStringList lines = shown->errorLine()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << "one line per folder left out";
    EXPECT_TRUE(lines[0].startsWith(checkoutLine));
    EXPECT_EQ(lines[1], QStringLiteral("The design in ") + copy
                            + QStringLiteral(" is left out; its files are left as they are. Its design.json names "
                                             "another folder, “landing”, as a folder copied by hand does."));
    saveWidgetPictures(*shown, QStringLiteral("design-projects-copied-design"));
}

TEST_F(DesignProjectsViewTest, ACardWhoseDesignTurnedUnreadableSaysWhyInTheListOnItsClick)
{
    create(QStringLiteral("Landing"));
    const DesignProject pricing = create(QStringLiteral("Pricing"));
    const QString brokenRoot = catalog().root(pricing.id);
    // Breaks the other design first, so the list already has a notice of its own when the click
    // adds a second reason.
    DesignFiles(catalog().directory() + QStringLiteral("/landing"))
        .writeText(QStringLiteral("{ not json"), QStringLiteral("design.json"));
    const QFuture<void> listed = catalog().reload();
    ASSERT_TRUE(waitUntil([&] { return listed.isFinished(); }));
    auto shown = view(false);
    ASSERT_TRUE(waitUntil([&] { return shown->cards().size() == 1 && shown->cards().front()->height() > 100; }));
    const QString listNotice = shown->errorLine()->text();
    ASSERT_TRUE(listNotice.startsWith(QStringLiteral("The design in ") + catalog().directory() + QStringLiteral("/landing")));

    // Listed, then its record spoilt under the list.
    DesignFiles(brokenRoot).writeText(QStringLiteral("{\"id\": 7}"), QStringLiteral("design.json"));
    DesignProjectCard* card = shown->cards().front();
    ASSERT_EQ(card->project().id, pricing.id);
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !shown->isSelecting(); }));
    ASSERT_TRUE(waitUntil([&] { return shown->cards().empty(); })) << "its card goes with the list read again";
    // The reason belongs to the list's error line alone; a service error as well would report the
    // same failure twice.
    EXPECT_FALSE(workspace().serviceError()) << workspace().serviceError().value_or(QString()).toStdString();
    const QStringList lines = shown->errorLine()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << shown->errorLine()->text().toStdString();
    EXPECT_EQ(lines[0], listNotice) << "the list's own notice stays";
    EXPECT_EQ(lines[1], QStringLiteral("The design in ") + brokenRoot
                            + QStringLiteral(" is left out; its files are left as they are. Its design.json could not be "
                                             "read: No value associated with key \"created\"."));
    // A failed opening must not move the navigation, or the user would be taken into a design that
    // is not open.
    EXPECT_EQ(navigation->level(), DesignProjectNavigation::Level::projects);
    saveWidgetPictures(*shown, QStringLiteral("design-projects-unreadable-on-click"));
}

// Here the record is absent, not unreadable, so the list has no folder to give a reason for. The
// failed opening speaks for itself, with the design's id, and stands above the notice; in the test
// before, the list's notice came first.
TEST_F(DesignProjectsViewTest, ACardWhoseDesignIsGoneSaysSoAboveTheListsNotice)
{
    const DesignProject pricing = create(QStringLiteral("Pricing"));
    DesignFiles(catalog().directory() + QStringLiteral("/landing")).writeText(QStringLiteral("{"), QStringLiteral("design.json"));
    const QFuture<void> listed = catalog().reload();
    ASSERT_TRUE(waitUntil([&] { return listed.isFinished(); }));
    auto shown = view(false);
    ASSERT_TRUE(waitUntil([&] { return shown->cards().size() == 1 && shown->cards().front()->height() > 100; }));
    const QString listNotice = shown->errorLine()->text();

    // Gone whole, design.json and all, while its folder stays.
    ASSERT_TRUE(QFile::remove(catalog().root(pricing.id) + QStringLiteral("/design.json")));
    QTest::mouseClick(shown->cards().front(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !shown->isSelecting(); }));
    ASSERT_TRUE(waitUntil([&] { return shown->cards().empty(); }));
    EXPECT_EQ(shown->errorLine()->text(), QStringLiteral("Design unavailable: ") + uuidText(pricing.id)
                                              + QLatin1Char('\n') + listNotice);
}

TEST_F(DesignProjectsViewTest, AFailedMoveReenablesItsRowAndShowsTheError)
{
    // The legacy design's folder is not there to be moved.
    const DesignProject old = legacyProject(QStringLiteral("Old"), {work.path});
    writeLegacy({old});
    auto shown = view();
    // A turn on the design holds the move, which could otherwise fail before the click returns.
    QPromise<void> turn;
    turn.start();
    // Set after view(), which makes the migration, and before the click, which starts the move.
    // The session names the design being moved and gives `turn` as the future to wait for, so the
    // move stays under way until turn.finish() and the disabled state can be seen.
    migration->activeSessions = [&] {
        return std::vector {DesignMigration::Session {old.id, std::nullopt, work.path, true, [&] { return turn.future(); }}};
    };
    QPushButton* move = nullptr;
    for (QPushButton* button : shown->suggestionRows()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Move “Old” into this project"))
            move = button;
    ASSERT_NE(move, nullptr);
    QTest::mouseClick(move, Qt::LeftButton);
    EXPECT_TRUE(shown->isMigrating());
    EXPECT_FALSE(shown->legacyMenu()->isEnabled());
    turn.finish();
    ASSERT_TRUE(waitUntil([&] { return !shown->isMigrating(); }));
    ASSERT_TRUE(shown->migrationError().has_value());
    EXPECT_TRUE(shown->errorLine()->isVisible());
    // Looked up again because the rows may have been rebuilt when the move ended, and the old
    // pointer could then be dangling.
    move = nullptr;
    for (QPushButton* button : shown->suggestionRows()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Move “Old” into this project"))
            move = button;
    ASSERT_NE(move, nullptr) << "the suggestion stays";
    EXPECT_TRUE(move->isEnabled());
    EXPECT_TRUE(shown->legacyMenu()->isEnabled());
}

TEST_F(DesignProjectsViewTest, AnEarlierFolderIsOfferedAndTheLegacyDesignItCameFromIsListedNowhereElse)
{
    // A loose design inside the project: artboards and a theme, no catalog record.
    const QString earlier = work.path + QStringLiteral("/design");
    ASSERT_TRUE(QDir().mkpath(earlier + QStringLiteral("/artboards")));
    QFile theme(earlier + QStringLiteral("/theme.json"));
    ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
    theme.write("{}");
    theme.close();
    DesignProject came = legacyProject(QStringLiteral("Came"), {work.path});
    // The record is linked to this project, which alone would make it a suggestion, as in the
    // tests above. Its location is the earlier folder, so it is offered there and must not appear
    // a second time.
    came.location = earlier;
    writeLegacy({came});
    auto shown = view();
    // The earlier folders come from a scan that ends after the view is shown. The lists are
    // checked after this wait because the scan's result is what takes the design out of them.
    ASSERT_TRUE(waitUntil([&] { return shown->earlierSection() != nullptr; }));
    ASSERT_EQ(shown->earlier().size(), 1u);
    EXPECT_EQ(shown->earlier().front().path, earlier);
    EXPECT_TRUE(shown->candidates().empty()) << "continued, not moved";
    EXPECT_TRUE(shown->unlinked().empty());
    ASSERT_EQ(shown->earlierSection()->continueButtons().size(), 1u);
    EXPECT_TRUE(shown->earlierSection()->continueButtons().front()->isEnabled());
    saveWidgetPictures(*shown, QStringLiteral("design-projects-earlier"));
}

// The section is given its state whole: the designs, whether a move runs, which path is moving,
// and what to call. It is tested without a fixture, as nothing is read from these paths.
TEST(EarlierDesignsSectionTest, TheRowBeingContinuedSaysMovingAndTheOthersWaitWhileItRuns)
{
    const std::vector<DesignMigration::Earlier> designs {{QStringLiteral("/work/atlas/design")},
                                                         {QStringLiteral("/work/atlas/mockups/site")}};
    std::vector<QString> continued;
    EarlierDesignsSection idle(designs, false, std::nullopt,
                               [&](const DesignMigration::Earlier& earlier) { continued.push_back(earlier.path); });
    idle.show();
    ASSERT_EQ(idle.continueButtons().size(), 2u);
    EXPECT_TRUE(idle.continueButtons().front()->isEnabled());
    QTest::mouseClick(idle.continueButtons().back(), Qt::LeftButton);
    // The second row's button has to hand over the second row's design. Its title, checked below,
    // is the last part of the path: "site" for /work/atlas/mockups/site.
    EXPECT_EQ(continued, std::vector {QStringLiteral("/work/atlas/mockups/site")});
    EXPECT_TRUE(shownTexts(idle).contains(QStringLiteral("Earlier designs")));
    EXPECT_TRUE(shownTexts(idle).contains(QStringLiteral("site")));

    // With a move running and the first path named as the moving one, that row shows an indicator
    // in place of its button. The other row keeps its button but disabled, so two designs leave
    // one button.
    EarlierDesignsSection moving(designs, true, QStringLiteral("/work/atlas/design"), [](const DesignMigration::Earlier&) {});
    moving.show();
    ASSERT_EQ(moving.continueButtons().size(), 1u) << "no button on the moving row";
    EXPECT_FALSE(moving.continueButtons().front()->isEnabled());
    QWidget* indicator = moving.findChild<QWidget*>(QStringLiteral("design-earlier-moving"));
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->accessibleName(), QStringLiteral("Moving design"));
    EXPECT_TRUE(shownTexts(moving).contains(QStringLiteral("Moving…")));
}

TEST_F(DesignProjectsViewTest, Pictures)
{
    // The two designs differ on purpose: one has a page without a shot and the other a page with
    // one, so both kinds of card are in the picture. The two legacy records add a suggestion and
    // an unlinked design.
    const DesignProject landing = create(QStringLiteral("Landing page"));
    const DesignProject pricing = create(QStringLiteral("Pricing"));
    QFile page(catalog().root(landing.id) + QStringLiteral("/artboards/home.tsx"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("export default () => <div />;\n");
    page.close();
    ASSERT_NO_FATAL_FAILURE(writePageWithShot(catalog().root(pricing.id), pricingShot(QSize(1200, 420), QColor(99, 102, 241))));
    writeLegacy({legacyProject(QStringLiteral("Old site"), {work.path}), legacyProject(QStringLiteral("Loose"), {})});
    auto shown = view();
    ASSERT_TRUE(waitUntil([&] { return shown->cards().size() == 2; }));
    for (const QSize size : {QSize(360, 520), QSize(560, 640)}) {
        shown->resize(size);
        // The width goes into the name, giving design-projects-360 and design-projects-560, so the
        // second size does not overwrite the first.
        saveWidgetPictures(*shown, QStringLiteral("design-projects-%1").arg(size.width()));
    }
    // Built by hand because the state to picture, one row moving and the other waiting, would last
    // only as long as a real move.
    EarlierDesignsSection earlier({{work.path + QStringLiteral("/design")}, {work.path + QStringLiteral("/mockups/site")}},
                                  true, work.path + QStringLiteral("/design"), [](const DesignMigration::Earlier&) {});
    earlier.resize(480, earlier.sizeHint().height());
    earlier.show();
    saveWidgetPictures(earlier, QStringLiteral("design-earlier-designs"));
}
