// The design panel over a temporary catalog, a fake workspace and project store: the
// automatic link, what a tick prepares again and what it leaves, picks while
// a link is stored, unlinking, older designs, server projects, the errors
// and Retry, and pictures.

#include "app/Design/DesignLivePreview.h"
#include "app/Design/DesignPagePicker.h"
#include "app/Design/DesignPagePill.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Views/DesignPanel/HarnessDesignPanel.h"
#include "app/Views/DesignPanel/HarnessDesignPreview.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"
#include "core/Host/LocalHost.h"
#include "tests/support/ArtboardPages.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The real store over the test's catalog, counting its reloads.
class CountingDesignStore : public DesignProjectStore {
public:
    using DesignProjectStore::DesignProjectStore;
    // Goes up when a reload is asked for, not when it has finished, so a test can tell at once
    // that a tick has started one.
    int reloads = 0;

    QFuture<void> reload() override
    {
        ++reloads;
        return DesignProjectStore::reload();
    }
};

class FakeDesignWorkspace : public DesignWorkspace {
public:
    // The store is created inside the base class's initialiser because the base needs it before
    // any member of this class exists. `designs` is then the same object under its test type,
    // which makes the downcast valid.
    explicit FakeDesignWorkspace(const QString& workRoot)
        : DesignWorkspace(*new CountingDesignStore(
              workRoot, LocalHost::sharedHost(), QUuid::createUuid()))
        , designs(static_cast<CountingDesignStore&>(store()))
    {
        // Hands the store to the workspace as its QObject parent, which deletes it; nothing else
        // owns the object made with new above.
        designs.setParent(this);
    }
    CountingDesignStore& designs;
    // What presentationRoot() answers. Set by a successful selection, or by a test directly.
    std::optional<QString> presented;
    int selections = 0;

    std::optional<QString> presentationRoot() const override { return presented; }
    // Finishes at once in either case. An id the catalog lacks gives a failed future and leaves
    // selection and presentation alone, but it still counts in `selections`; a known one becomes
    // the store's selection, with the design's own folder as the presentation.
    QFuture<void> selectWorkProject(const QUuid& id) override
    {
        ++selections;
        const auto context = designs.context(id);
        if (!context)
            return QtFuture::makeExceptionalFuture(std::make_exception_ptr(WorkDesignCatalog::Failure::missing(id)));
        designs.select(id);
        presented = context->designRoot;
        return QtFuture::makeReadyFuture();
    }
};

// Leaves the location empty, so the fixture's sourceRoot falls back to a folder named after the
// id. A test that needs a real folder sets the location itself.
DesignProject designNamed(const QString& name, DesignDevice device = DesignDevice::desktop)
{
    DesignProject design;
    design.id = QUuid::createUuid();
    design.name = name;
    design.device = device;
    return design;
}

// Takes the place of whatever stores a project's design link. The panel asks for a link through
// setDesignProject, which logs the request and, on success, updates `linked` and `cleared`; the
// panel then reads both back through its services. `folder` has to stay ahead of `workspace`,
// which is built from its path.
struct DesignPanelTest : ::testing::Test {
    QTemporaryDir folder {home() + QStringLiteral("/design-panel-XXXXXX")};
    FakeDesignWorkspace workspace {folder.path()};
    QString catalogRoot;
    std::vector<QUuid> designIDs;
    Project project;
    bool expanded = true;
    bool wide = false;
    std::optional<QUuid> linked;
    // True once an unlink has been stored and false again after a link. It separates a project the
    // user has unlinked from one that never had a design, though `linked` is empty for both.
    bool cleared = false;
    // One entry for each request, failed and held ones included, with the entry at the same index
    // in `legacyRoots` belonging to it. An empty context is an unlink.
    std::vector<std::optional<WorkDesignContext>> links;
    std::vector<std::optional<QString>> legacyRoots;
    // While set, a link waits for the test to end it.
    std::shared_ptr<QPromise<void>> heldLink;
    // Goes before `heldLink`: with both set, the link fails at once.
    std::optional<QString> linkFailure;
    std::vector<DesignProject> legacy;
    std::optional<QUuid> saved;
    // Read once, when panel() fills the services, so it has to be set before that call.
    bool isRemote = false;
    // The live pages of each design stay off the network.
    std::vector<std::unique_ptr<OfflineDesignProfile>> offline;

    void SetUp() override
    {
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Shop");
        project.path = folder.path();
        project.tint = TintColor::pink;
        // Symbolic links in the temporary path are resolved, because the tests compare this text
        // exactly with the folders the panel reports.
        catalogRoot = QDir(folder.path()).canonicalPath() + QStringLiteral("/.mirovanti/design");
        // Newest first: landing, then checkout.
        for (const auto& [name, created] : {std::pair {"landing", "2025-02-01T00:00:00Z"},
                                            std::pair {"checkout", "2025-01-01T00:00:00Z"}}) {
            // The loop's order fixes the indices: d(0) is landing, created in February, and d(1)
            // is checkout, created in January.
            designIDs.push_back(QUuid::createUuid());
            QDir().mkpath(catalogRoot + QLatin1Char('/') + QLatin1String(name));
            QFile metadata(catalogRoot + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/design.json"));
            ASSERT_TRUE(metadata.open(QIODevice::WriteOnly));
            metadata.write(QStringLiteral(R"({"created":"%1","device":"desktop","id":"%2","name":"%3","updated":"%1"})")
                               .arg(QLatin1String(created), uuidText(designIDs.back()), QLatin1String(name))
                               .toUtf8());
            makeArtboards(QLatin1String(name), {"Hero", "Pricing"});
            offline.push_back(std::make_unique<OfflineDesignProfile>(catalogRoot + QLatin1Char('/') + QLatin1String(name)));
        }
    }

    // The files are empty, since only their names matter: Hero.tsx is listed as the artboard Hero.
    // Called again for the same design, it adds to the files already there.
    void makeArtboards(const QString& design, const QStringList& names)
    {
        const QString boards = catalogRoot + QLatin1Char('/') + design + QStringLiteral("/artboards");
        QDir().mkpath(boards);
        for (const QString& name : names) {
            QFile file(boards + QLatin1Char('/') + name + QStringLiteral(".tsx"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    QUuid d(int index) const { return designIDs.at(index); }

    std::unique_ptr<HarnessDesignPanel> panel()
    {
        HarnessDesignPanel::Services services;
        services.workspace = &workspace;
        services.hostID = isRemote ? QStringLiteral("server-1") : QStringLiteral("local");
        services.isRemote = isRemote;
        services.resolvedWorkRoot = folder.path();
        // Logs the request first, then ends in one of three ways: a failed future, a future that
        // waits for `heldLink`, or a link stored at once. `linked` and `cleared` change only in
        // the last two.
        services.setDesignProject = [this](const std::optional<WorkDesignContext>& context,
                                           const std::optional<QString>& legacyRoot) -> QFuture<void> {
            links.push_back(context);
            legacyRoots.push_back(legacyRoot);
            // Holds the context by value, because with a held link it runs long after this call
            // has returned.
            const auto finish = [this, context] {
                linked = context ? context->designID : std::nullopt;
                cleared = !context;
            };
            if (linkFailure)
                return QtFuture::makeExceptionalFuture(std::make_exception_ptr(Error(*linkFailure)));
            if (heldLink) {
                // The continuation runs when the test finishes the promise; until then `linked`
                // keeps the old design.
                heldLink->start();
                return heldLink->future().then([finish] { finish(); });
            }
            finish();
            return QtFuture::makeReadyFuture();
        };
        // These services read the fixture on every call, so a test can change the link, the saved
        // selection or the older designs after the panel has been built.
        services.linkedID = [this] { return linked; };
        services.savedSelection = [this] { return saved; };
        services.unlinked = [this] { return legacy; };
        services.sourceRoot = [this](const DesignProject& design) {
            return design.location.value_or(folder.filePath(QStringLiteral("legacy/") + design.id.toString()));
        };
        services.userUnlinked = [this] { return cleared; };
        // The tests call tick() and refresh() themselves, so a tick on a timer would spoil the
        // counts of reloads and selections.
        services.ticks = false;
        auto made = std::make_unique<HarnessDesignPanel>(
            project, PanelBinding {[this] { return expanded; }, [this](bool v) { expanded = v; }},
            PanelBinding {[this] { return wide; }, [this](bool v) { wide = v; }}, std::move(services),
            [] { return new QWidget; });
        made->resize(460, 420);
        made->show();
        return made;
    }

    // Tells only that the future has finished in time. A failed one counts as finished too, so the
    // outcome has to be checked separately.
    static bool ends(QFuture<void> future)
    {
        return waitUntil([&] { return future.isFinished(); });
    }

    static QStringList options(QComboBox* picker)
    {
        QStringList texts;
        for (int index = 0; index < picker->count(); ++index)
            texts << picker->itemText(index);
        return texts;
    }
};

TEST_F(DesignPanelTest, NothingLinkedLinksTheFirstDesignOnceAndPreviewsItsPresentation)
{
    auto view = panel();
    // Nothing was picked; showing the panel is enough to link a design and prepare its preview.
    ASSERT_TRUE(waitUntil([&] { return view->previewRoot().has_value(); }));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->designID, d(0));
    // A design from the catalog is linked without an older folder.
    EXPECT_EQ(legacyRoots[0], std::nullopt);
    EXPECT_EQ(view->previewRoot(), workspace.presented);
    EXPECT_EQ(*view->previewRoot(), catalogRoot + QStringLiteral("/landing"));
    // Row 0 is the empty choice, so the designs begin at row 1.
    EXPECT_EQ(options(view->picker()), (QStringList {"Choose a design", "landing", "checkout"}));
    EXPECT_EQ(view->picker()->currentText(), QStringLiteral("landing"));
    ASSERT_NE(view->preview(), nullptr);
    DesignLivePreview* live = view->preview()->live();
    EXPECT_EQ(live->artboards(), (QStringList {"Hero", "Pricing"}));
    EXPECT_EQ(live->device(), DesignDevice::desktop);
    EXPECT_EQ(live->current(), QStringLiteral("Hero"));
    // The pane's page picker chooses the artboard.
    QTest::mouseClick(live->pill()->pageButton(), Qt::LeftButton);
    // The page picker exists only after the click, so it is asked for here and not earlier.
    ASSERT_NE(live->pill()->picker(), nullptr);
    ASSERT_EQ(live->pill()->picker()->rowViews().size(), 2u);
    QTest::mouseClick(live->pill()->picker()->rowViews()[1], Qt::LeftButton);
    EXPECT_EQ(view->preview()->artboard(), QStringLiteral("Pricing"));
    EXPECT_EQ(live->current(), QStringLiteral("Pricing"));
    // A new artboard file shows through the folder's watch.
    makeArtboards(QStringLiteral("landing"), {"About"});
    ASSERT_TRUE(waitUntil([&] { return live->artboards().size() == 3; }));
    EXPECT_EQ(live->artboards(), (QStringList {"About", "Hero", "Pricing"}));
    EXPECT_EQ(view->preview()->list().artboards(),
              (QStringList {"artboards/About.tsx", "artboards/Hero.tsx", "artboards/Pricing.tsx"}));
    // The choice is kept by name: Pricing has moved from second to third place, behind the new
    // About, and is still current.
    EXPECT_EQ(live->current(), QStringLiteral("Pricing"));
    const int selections = workspace.selections;

    // An unchanged tick reloads and leaves the preview as it is.
    const int reloads = workspace.designs.reloads;
    view->tick();
    // The count shows that the tick has begun its reload. The refresh after it is awaited, so the
    // checks below come after at least one complete refresh.
    ASSERT_TRUE(waitUntil([&] { return workspace.designs.reloads == reloads + 1; }));
    ASSERT_TRUE(ends(view->refresh()));
    EXPECT_EQ(workspace.selections, selections);
    EXPECT_EQ(links.size(), 1u);

    // The workspace's selection changed elsewhere: prepared again at the next tick.
    workspace.designs.select(d(1));
    // The selection above was made on the store directly, past selectWorkProject(), so the one
    // extra count is the panel's own. The linked design d(0) wins over the foreign selection.
    ASSERT_TRUE(ends(view->refresh()));
    EXPECT_EQ(workspace.selections, selections + 1);
    EXPECT_EQ(workspace.designs.selectedID(), d(0));
    saveWidgetPictures(*view, QStringLiteral("design-panel-preview"));
}

TEST_F(DesignPanelTest, AnUnchangedTickRefillsNeitherPickerAndANewDesignFillsThem)
{
    auto view = panel();
    ASSERT_TRUE(waitUntil([&] { return view->previewRoot().has_value(); }));
    // One more refresh before the counting starts, so that the pickers' first filling is not
    // mistaken for a refill.
    ASSERT_TRUE(ends(view->refresh()));
    const QList<QComboBox*> pickers = view->findChildren<QComboBox*>();
    ASSERT_EQ(pickers.size(), 2);
    // A refill empties a picker and adds its rows again, and repaints it: beside a web view that is a
    // composite of the whole window. What else repaints a picker now and then is not the point here.
    int changes = 0;
    // Clearing and filling a picker shows up as rows removed, rows inserted or a model reset, so
    // watching all three catches a refill even when the same rows come back.
    for (QComboBox* picker : pickers) {
        QAbstractItemModel* model = picker->model();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, view.get(), [&changes] { ++changes; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, view.get(), [&changes] { ++changes; });
        QObject::connect(model, &QAbstractItemModel::modelReset, view.get(), [&changes] { ++changes; });
    }
    for (int tick = 0; tick < 3; ++tick)
        ASSERT_TRUE(ends(view->refresh()));
    EXPECT_EQ(changes, 0) << "an unchanged tick refilled a picker";
    EXPECT_EQ(options(view->picker()), (QStringList {"Choose a design", "landing", "checkout"}));
    EXPECT_EQ(view->picker()->currentText(), QStringLiteral("landing"));

    QDir().mkpath(catalogRoot + QStringLiteral("/about"));
    QFile metadata(catalogRoot + QStringLiteral("/about/design.json"));
    ASSERT_TRUE(metadata.open(QIODevice::WriteOnly));
    // Created in 2024, before the other two, so with the newest first it belongs at the end of
    // both lists.
    metadata.write(QStringLiteral(R"({"created":"2024-01-01T00:00:00Z","device":"desktop","id":"%1","name":"about","updated":"2024-01-01T00:00:00Z"})")
                       .arg(uuidText(QUuid::createUuid()))
                       .toUtf8());
    // Closed by hand because the refresh follows in the same scope; the text could otherwise still
    // sit in the file's buffer when the catalog reads it.
    metadata.close();
    ASSERT_TRUE(ends(view->refresh()));
    for (QComboBox* picker : pickers)
        EXPECT_EQ(options(picker), (QStringList {"Choose a design", "landing", "checkout", "about"}));
    EXPECT_EQ(view->picker()->currentText(), QStringLiteral("landing"));
}

TEST_F(DesignPanelTest, TheStudiosSavedSelectionIsLinkedBeforeTheFirstDesign)
{
    // Set before the panel is made, since the automatic link happens as soon as it is shown.
    // Without it d(0) would be linked.
    saved = d(1);
    auto view = panel();
    ASSERT_TRUE(waitUntil([&] { return !links.empty() && view->previewRoot().has_value(); }));
    EXPECT_EQ(links[0]->designID, d(1));
    EXPECT_EQ(view->picker()->currentText(), QStringLiteral("checkout"));
}

TEST_F(DesignPanelTest, ASecondPickWhileTheFirstIsStoredIsIgnoredAndThePickerWaits)
{
    // With a design linked from the start the panel stores no link of its own, so `links` holds
    // only the picks made below.
    linked = d(0);
    auto view = panel();
    ASSERT_TRUE(waitUntil([&] { return view->previewRoot().has_value(); }));
    // Set only after the first preview is ready, so that it holds the pick and nothing before it.
    heldLink = std::make_shared<QPromise<void>>();
    QFuture<void> first = view->select(d(1));
    EXPECT_TRUE(view->isSaving());
    EXPECT_FALSE(view->picker()->isEnabled());
    // An ignored pick ends at once and never reaches setDesignProject, which is why `links` stays
    // at one entry.
    QFuture<void> second = view->select(d(0));
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(links.size(), 1u);
    // A tick while a link is stored refreshes nothing.
    const int reloads = workspace.designs.reloads;
    view->tick();
    // Gives a reload that was queued by mistake the chance to run and be counted.
    QApplication::processEvents();
    EXPECT_EQ(workspace.designs.reloads, reloads);

    // Finishing the promise stores the link through its continuation. The pointer is cleared
    // afterwards, so later links are no longer held.
    heldLink->finish();
    heldLink.reset();
    ASSERT_TRUE(ends(first));
    EXPECT_FALSE(view->isSaving());
    EXPECT_TRUE(view->picker()->isEnabled());
    EXPECT_EQ(linked, d(1));
    ASSERT_TRUE(waitUntil([&] { return view->previewRoot() == catalogRoot + QStringLiteral("/checkout"); }));
}

TEST_F(DesignPanelTest, AfterUnlinkingNothingIsLinkedUntilAPick)
{
    linked = d(0);
    auto view = panel();
    ASSERT_TRUE(waitUntil([&] { return view->previewRoot().has_value(); }));
    // "Choose a design" in the picker.
    view->picker()->activated(0);
    ASSERT_TRUE(waitUntil([&] { return !view->isSaving() && !linked; }));
    // Unlinking goes through the same service as linking, with an empty context.
    EXPECT_EQ(links.back(), std::nullopt);
    for (int tick = 0; tick < 3; ++tick)
        ASSERT_TRUE(ends(view->refresh()));
    EXPECT_EQ(linked, std::nullopt);
    // The one entry is the unlink. `cleared` is now true, so three refreshes leave the project
    // alone although landing could be linked.
    EXPECT_EQ(links.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !view->previewRoot(); }));
    EXPECT_TRUE(view->placeholder()->isVisible());
    saveWidgetPictures(*view, QStringLiteral("design-panel-choose"));

    // A pick by hand still works and sets `cleared` back to false.
    ASSERT_TRUE(ends(view->select(d(1))));
    EXPECT_EQ(linked, d(1));
    ASSERT_TRUE(waitUntil([&] { return view->previewRoot().has_value(); }));
}

TEST_F(DesignPanelTest, FailuresShowInTheErrorRowUntilRetry)
{
    linked = d(0);
    auto view = panel();
    ASSERT_TRUE(waitUntil([&] { return view->previewRoot().has_value(); }));

    // A design the catalog does not list.
    ASSERT_TRUE(ends(view->select(QUuid::createUuid())));
    EXPECT_EQ(view->error(), QStringLiteral("Design operation unavailable on this host."));
    EXPECT_TRUE(view->errorText()->isVisible());
    EXPECT_EQ(view->errorText()->text(), QStringLiteral("Design operation unavailable on this host."));
    saveWidgetPictures(*view, QStringLiteral("design-panel-error"));

    // A successful refresh keeps it; Retry clears it.
    ASSERT_TRUE(ends(view->refresh()));
    // The refresh succeeded but concerned the linked design, not the pick that failed, so the
    // message stays.
    EXPECT_TRUE(view->error().has_value());
    QTest::mouseClick(view->retryButton(), Qt::LeftButton);
    EXPECT_EQ(view->error(), std::nullopt);
    EXPECT_FALSE(view->errorText()->isVisible());

    // The store refuses the link.
    linkFailure = QStringLiteral("Design context belongs to a different host.");
    ASSERT_TRUE(ends(view->select(d(1))));
    // The text of the refused link is shown unchanged. The link was not stored, so `linked` is
    // still d(0).
    EXPECT_EQ(view->error(), linkFailure);
    linkFailure.reset();
    // A successful pick clears it.
    ASSERT_TRUE(ends(view->select(d(1))));
    EXPECT_EQ(view->error(), std::nullopt);
}

TEST_F(DesignPanelTest, AnOlderDesignShowsFromItsOwnFolderWithoutTheWorkspace)
{
    DesignProject old = designNamed(QStringLiteral("old-site"));
    old.location = folder.filePath(QStringLiteral("legacy-site"));
    // SetUp() covers only the designs in the catalog, so this folder needs its own entry to keep
    // its pages off the network.
    offline.push_back(std::make_unique<OfflineDesignProfile>(*old.location));
    QDir().mkpath(*old.location + QStringLiteral("/artboards"));
    QFile board(*old.location + QStringLiteral("/artboards/Home.tsx"));
    ASSERT_TRUE(board.open(QIODevice::WriteOnly));
    board.close();
    // Two designs from outside the catalog, only one of them linked. The picker below offers the
    // linked one and leaves out the other.
    legacy = {old, designNamed(QStringLiteral("someone-elses"))};
    linked = old.id;
    auto view = panel();
    ASSERT_TRUE(waitUntil([&] { return view->previewRoot() == old.location; }));
    // The folder comes from sourceRoot, so the workspace is never asked to select a design its
    // catalog does not have.
    EXPECT_EQ(workspace.selections, 0);
    EXPECT_EQ(options(view->picker()), (QStringList {"Choose a design", "landing", "checkout", "old-site"}));
    EXPECT_EQ(view->picker()->currentText(), QStringLiteral("old-site"));
    EXPECT_EQ(view->preview()->live()->artboards(), QStringList {"Home"});

    // Kept as it is: the link is stored again with the old folder.
    ASSERT_TRUE(ends(view->select(old.id)));
    EXPECT_EQ(legacyRoots.back(), old.location);
    ASSERT_TRUE(links.back().has_value());
    // The old folder is passed twice, as the context's design root and as the separate legacy
    // root.
    EXPECT_EQ(links.back()->designRoot, *old.location);

    // Its folder gone: the error and the placeholder.
    QDir(*old.location).removeRecursively();
    // The link still points at the old design, so the new panel has to find out by itself that the
    // folder is gone.
    auto again = panel();
    ASSERT_TRUE(waitUntil([&] { return again->error().has_value(); }));
    EXPECT_EQ(again->error(), QStringLiteral("The original design folder is unavailable."));
    EXPECT_EQ(again->previewRoot(), std::nullopt);
    EXPECT_TRUE(again->placeholder()->isVisibleTo(again.get()));
    EXPECT_EQ(again->placeholder()->findChild<QLabel*>()->text(), QStringLiteral("Choose a design"));
}

TEST_F(DesignPanelTest, AServerProjectShowsTheWorkspacesPresentation)
{
    isRemote = true;
    legacy = {designNamed(QStringLiteral("never-offered"))};
    // The workspace's presentation, never compared with the host's path.
    auto served = panel();
    workspace.presented = QStringLiteral("/local/mirror/landing");
    linked = d(0);
    ASSERT_TRUE(ends(served->refresh()));
    ASSERT_TRUE(waitUntil([&] { return served->previewRoot().has_value(); }));
    // The design in `legacy` stays out of the list; a server project is offered the catalog's
    // designs only.
    EXPECT_EQ(options(served->picker()), (QStringList {"Choose a design", "landing", "checkout"}));
}

TEST_F(DesignPanelTest, TheHeaderWidensAndFolds)
{
    auto view = panel();
    EXPECT_EQ(view->wideButton()->toolTip(), QStringLiteral("Give Design most of the pane"));
    QTest::mouseClick(view->wideButton(), Qt::LeftButton);
    EXPECT_TRUE(wide);
    auto wideView = panel();
    EXPECT_EQ(wideView->wideButton()->toolTip(), QStringLiteral("Give the width back to the conversation"));
    // The fold button is there in a wide panel too, unlike in the browser panel.
    QTest::mouseClick(wideView->foldButton(), Qt::LeftButton);
    EXPECT_FALSE(expanded);
    auto folded = panel();
    // Folded, the panel shows the card in place of the preview.
    EXPECT_NE(folded->card(), nullptr);
}

} // namespace
