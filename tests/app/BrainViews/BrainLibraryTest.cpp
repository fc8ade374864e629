/*
 * Operates the model library like a user, by typing, clicking, dragging and arrow keys, and checks
 * both what it shows and what it does to the role model behind it. LibraryWindow joins a
 * MemoryBrain with a visible BrainLibrary and records its two callbacks: opened accounts and
 * reported choices. Input travels from the widgets to brain.model, and the tiles, counts and tip
 * are read back from the library. Tests that change the brain's roles or its set of disabled
 * engines directly must call refresh() on the model before they look.
 */
#include "app/Views/Brain/BrainLibrary.h"
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Widgets/SwitchButton.h"
#include "tests/app/BrainViews/BrainMapFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// No effort is given, so this role stands for the model itself; the checkmark test relies on that.
const ThreadRole libraryCodexSpark {HarnessProvider::codex, QStringLiteral("gpt-5.3-codex-spark"), {}};
const ThreadRole librarySonnet {HarnessProvider::claude, QStringLiteral("sonnet"), {}};

// Member order matters: library holds a reference to the brain's model and callbacks that write to
// chosen and accounts, so it is declared last, built after them and destroyed first.
struct LibraryWindow {
    MemoryBrain brain;
    int chosen = 0;
    QStringList accounts;
    BrainLibrary library;

    // The default roster has two Claude models, two Codex models and one Gemini model, which the
    // expected counts below depend on.
    explicit LibraryWindow(std::vector<ThreadRole> roster = {claudeOpus, librarySonnet, codexDefault, libraryCodexSpark,
                                                             geminiFlash})
        : brain(std::move(roster)),
          library(*brain.model, [this](const QString& id) { accounts << id; }, [this] { ++chosen; })
    {
        library.resize(440, 760);
        // isVisible() is true just for widgets in a window that is shown, and several tests ask
        // for it.
        library.show();
        (void)QTest::qWaitForWindowExposed(&library);
    }
    void type(const QString& text)
    {
        library.searchField()->setFocus();
        // Selecting everything makes the new text replace the old, so one window can run several
        // searches in a row.
        library.searchField()->selectAll();
        // keyClicks with an empty text sends no key and would leave the old search in place;
        // Backspace deletes the selection instead.
        if (text.isEmpty())
            QTest::keyClick(library.searchField(), Qt::Key_Backspace);
        else
            QTest::keyClicks(library.searchField(), text);
    }
    QWidget* focusedTile() const { return qobject_cast<BrainLibraryTile*>(QApplication::focusWidget()); }
    QString focusedStored() const
    {
        auto* tile = qobject_cast<BrainLibraryTile*>(QApplication::focusWidget());
        // Gives an empty string when the focus is not on a tile, so a comparison fails instead of
        // dereferencing null.
        return tile ? tile->role().stored() : QString();
    }
};

} // namespace

TEST(BrainLibrary, ASearchOfSpacesShowsEveryModelWhileTheClearButtonShows)
{
    LibraryWindow window;
    EXPECT_FALSE(window.library.clearButton()->isVisible());
    window.type(QStringLiteral("   "));
    // The model keeps the spaces as typed. They don't narrow the list, yet the clear button goes
    // by the raw text and so appears.
    EXPECT_EQ(window.brain.model->search(), "   ");
    EXPECT_EQ(window.library.tiles().size(), 5u);
    EXPECT_EQ(window.library.countText(), "5 models");
    EXPECT_TRUE(window.library.clearButton()->isVisible());
    QTest::mouseClick(window.library.clearButton(), Qt::LeftButton);
    EXPECT_EQ(window.brain.model->search(), "");
    EXPECT_EQ(window.library.searchField()->text(), "");
    EXPECT_FALSE(window.library.clearButton()->isVisible());
}

TEST(BrainLibrary, NoMatchReadsZeroModelsWithoutGroupHeaders)
{
    LibraryWindow window;
    window.type(QStringLiteral("no such model"));
    EXPECT_EQ(window.library.countText(), "0 models");
    EXPECT_TRUE(window.library.showsNoMatch());
    EXPECT_TRUE(window.library.groupCounts().empty());
    EXPECT_TRUE(window.library.tiles().empty());
    // Visibility is part of the check, because a hidden label with this text would be found as
    // well.
    bool noteShown = false;
    for (QLabel* label : window.library.list()->widget()->findChildren<QLabel*>())
        noteShown = noteShown || (label->text() == "No matching models" && label->isVisible());
    EXPECT_TRUE(noteShown);
}

TEST(BrainLibrary, GroupCountsSumToTheHeaderCount)
{
    LibraryWindow window;
    // An empty search covers the whole roster, and the others narrow it to fewer groups.
    for (const QString& search : {QString(), QStringLiteral("codex"), QStringLiteral("opus"), QStringLiteral("gemini")}) {
        window.type(search);
        int sum = 0;
        for (const auto& [provider, count] : window.library.groupCounts()) {
            int tiles = 0;
            // Each comparison adds 0 or 1, which counts the tiles of this provider apart from the
            // group's own figure.
            for (BrainLibraryTile* tile : window.library.tiles())
                tiles += tile->role().provider == provider;
            EXPECT_EQ(count.toInt(), tiles) << search.toStdString();
            sum += count.toInt();
        }
        // The word stays plural whatever the number, so a single match is expected to read "1
        // models".
        EXPECT_EQ(QString::number(sum) + " models", window.library.countText()) << search.toStdString();
    }
}

TEST(BrainLibrary, OnlyTheChipOfTheFilterIsActive)
{
    LibraryWindow window;
    // The empty optional stands for the chip that shows all providers. It equals no provider, so
    // the comparison in the first loop expects it to be off while Codex is the filter.
    const std::vector<std::optional<HarnessProvider>> chips {std::nullopt, HarnessProvider::claude,
                                                             HarnessProvider::codex, HarnessProvider::gemini};
    EXPECT_TRUE(window.library.filterChip(std::nullopt)->isChecked());
    QTest::mouseClick(window.library.filterChip(HarnessProvider::codex), Qt::LeftButton);
    EXPECT_EQ(window.brain.model->filter(), HarnessProvider::codex);
    for (const auto& chip : chips)
        EXPECT_EQ(window.library.filterChip(chip)->isChecked(), chip == HarnessProvider::codex);
    EXPECT_EQ(window.library.countText(), "2 models");
    QTest::mouseClick(window.library.filterChip(std::nullopt), Qt::LeftButton);
    EXPECT_FALSE(window.brain.model->filter());
    for (const auto& chip : chips)
        EXPECT_EQ(window.library.filterChip(chip)->isChecked(), !chip);
    EXPECT_EQ(window.library.filterChip(HarnessProvider::gemini)->accessibleName(), "Filter: Gemini");
}

TEST(BrainLibrary, ArrowKeysFromNoFocusedTile)
{
    // Over [a, b, c, d]: two tiles a row, one sequence across the groups.
    struct Case {
        Qt::Key key;
        ThreadRole expected;
    };
    // Without a focused tile the keys count from the first one: Down goes from 0 to 2, Right to 1,
    // and Up and Left have nowhere to go and stay at 0.
    const std::vector<Case> cases {
        {Qt::Key_Down, codexDefault},
        {Qt::Key_Right, librarySonnet},
        {Qt::Key_Up, claudeOpus},
        {Qt::Key_Left, claudeOpus},
    };
    for (const Case& row : cases) {
        // A new window for each key, as the previous key press has left the focus on a tile.
        LibraryWindow window({claudeOpus, librarySonnet, codexDefault, libraryCodexSpark});
        window.library.list()->setFocus();
        QTest::keyClick(window.library.list(), row.key);
        EXPECT_EQ(window.focusedStored(), row.expected.stored()) << int(row.key);
        // Moving the focus must not select anything.
        EXPECT_FALSE(window.brain.model->selected());
    }
    // From the last tile, index 3, Down stays put because there is no row below, and Up goes two
    // back to index 1.
    LibraryWindow window({claudeOpus, librarySonnet, codexDefault, libraryCodexSpark});
    window.library.tile(libraryCodexSpark.stored())->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(window.focusedStored(), libraryCodexSpark.stored());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(window.focusedStored(), librarySonnet.stored());
}

TEST(BrainLibrary, TilesOfAnEngineThatIsOffAreSkippedDimmedAndInert)
{
    LibraryWindow window({claudeOpus, librarySonnet, codexDefault, libraryCodexSpark, geminiFlash});
    window.brain.off.insert(HarnessProvider::codex);
    // The set of disabled engines was changed directly, so the model has to be told to read it
    // again.
    window.brain.model->refresh();
    window.library.list()->setFocus();
    QTest::keyClick(window.library.list(), Qt::Key_Down);
    // With both Codex tiles skipped the sequence is Opus, Sonnet, Gemini, and two steps on from
    // the first is Gemini.
    EXPECT_EQ(window.focusedStored(), geminiFlash.stored());
    BrainLibraryTile* off = window.library.tile(libraryCodexSpark.stored());
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->isEnabled());
    EXPECT_EQ(off->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(off->payload(), "");
    EXPECT_EQ(off->accessibleDescription(), "Enable this provider in the roster");
    QTest::mouseClick(off, Qt::LeftButton);
    // After the plain click comes a drag: 60 across and 20 down is well beyond the usual start
    // distance, but a disabled tile must neither select nor report.
    QTest::mousePress(off, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(off, QPoint(80, 40));
    QTest::mouseRelease(off, Qt::LeftButton, {}, QPoint(80, 40));
    EXPECT_FALSE(window.brain.model->selected());
    EXPECT_EQ(window.chosen, 0);
    // Drawn at 0.35: the same tile, once its engine is on again, stands out far more from its background.
    const auto contrast = [](const QImage& image) {
        // The pixel near the corner serves as the background colour, so the sum grows with how
        // strongly the content stands out from it.
        const QColor corner = image.pixelColor(1, 1);
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                sum += std::abs(pixel.red() - corner.red()) + std::abs(pixel.green() - corner.green())
                     + std::abs(pixel.blue() - corner.blue());
            }
        return sum;
    };
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    const auto picture = [&](BrainLibraryTile* tile) {
        QImage image(tile->size(), QImage::Format_ARGB32);
        image.fill(backdrop.palette().color(QPalette::Window));
        // DrawChildren without DrawWindowBackground keeps the tile from painting its own
        // background over the fill, so both pictures have the same ground.
        tile->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    // Has to be taken before the engine is switched on again below.
    const double dimmed = contrast(picture(off));
    window.brain.off.clear();
    window.brain.model->refresh();
    // The tile is looked up again after the refresh, not taken from off.
    const double shown = contrast(picture(window.library.tile(libraryCodexSpark.stored())));
    // At an opacity of 0.35 the contrast should be near 0.35 of the full one; half leaves room for
    // rounding.
    EXPECT_LT(dimmed, 0.5 * shown);
}

TEST(BrainLibrary, ClickReturnAndSpaceSelectAndReportTheChoice)
{
    struct Case {
        const char* how;
        std::function<void(BrainLibraryTile*)> choose;
    };
    const std::vector<Case> cases {
        {"click", [](BrainLibraryTile* tile) { QTest::mouseClick(tile, Qt::LeftButton); }},
        {"return", [](BrainLibraryTile* tile) { tile->setFocus(); QTest::keyClick(tile, Qt::Key_Return); }},
        {"space", [](BrainLibraryTile* tile) { tile->setFocus(); QTest::keyClick(tile, Qt::Key_Space); }},
    };
    for (const Case& row : cases) {
        // A new window for each way of choosing, so the count starts at 0 and the tip is still the
        // general one.
        LibraryWindow window;
        EXPECT_EQ(window.library.tipHeadline(), "Different minds. One brain.");
        row.choose(window.library.tile(librarySonnet.stored()));
        EXPECT_EQ(window.brain.model->selected(), librarySonnet) << row.how;
        EXPECT_EQ(window.chosen, 1) << row.how;
        EXPECT_EQ(window.library.tipHeadline(), BrainModel::name(librarySonnet) + " selected") << row.how;
    }
}

TEST(BrainLibrary, ADragStartSelectsWithoutReportingAChoice)
{
    LibraryWindow window;
    BrainLibraryTile* tile = window.library.tile(libraryCodexSpark.stored());
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(20, 20));
    // Goes past the platform's drag distance, whatever it is set to, so the press becomes a drag
    // and the release must not count as a click.
    QTest::mouseMove(tile, QPoint(20 + QApplication::startDragDistance() + 10, 24));
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(40, 24));
    EXPECT_EQ(window.brain.model->selected(), libraryCodexSpark);
    EXPECT_EQ(window.chosen, 0);
    EXPECT_EQ(window.library.tipHeadline(), BrainModel::name(libraryCodexSpark) + " selected");
}

TEST(BrainLibrary, DragPayloadsOfCodexRolesEndInASlash)
{
    LibraryWindow window;
    // A Codex role is written as provider, model and effort. With no effort the last part is
    // empty, which leaves the slash at the end; the default also has no model and so ends in two.
    EXPECT_EQ(window.library.tile(libraryCodexSpark.stored())->payload(), "mirovanti-role:codex/gpt-5.3-codex-spark/");
    EXPECT_EQ(window.library.tile(codexDefault.stored())->payload(), "mirovanti-role:codex//");
    EXPECT_EQ(window.library.tile(claudeOpus.stored())->payload(), "mirovanti-role:claude/opus");
    // What the map takes: the role model accepts the text a tile drags.
    EXPECT_TRUE(window.brain.model->accept(window.library.tile(libraryCodexSpark.stored())->payload(), ThreadKind::build));
    // The accepted role lands in the brain's own store, with the effort still empty.
    EXPECT_EQ(window.brain.roles.at(ThreadKind::build), libraryCodexSpark);
}

TEST(BrainLibrary, TheCheckmarkShowsWhateverTheEffort)
{
    const ThreadRole sparkHigh {HarnessProvider::codex, QStringLiteral("gpt-5.3-codex-spark"), QStringLiteral("high")};
    LibraryWindow window;
    // The assigned role has the effort "high" while the tile's role has none, so comparing whole
    // roles would find no match.
    window.brain.roles[ThreadKind::execute] = sparkHigh;
    window.brain.model->refresh();
    EXPECT_TRUE(window.brain.model->isAssigned(libraryCodexSpark));
    EXPECT_FALSE(window.brain.model->isAssigned(librarySonnet));
    // The tile of the assigned model draws the accent checkmark, the other none.
    const auto accentPixels = [](BrainLibraryTile* tile) {
        const QImage image = tile->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = image.width() / 2; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Picks out greenish pixels: white or light grey fails on red, and dark text fails
                // on green. Just the right half of the tile is scanned.
                count += pixel.green() > 150 && pixel.red() < 120 && pixel.blue() < 190;
            }
        return count;
    };
    // A lower bound, not an exact count, since smooth edges vary with font and scaling.
    EXPECT_GT(accentPixels(window.library.tile(libraryCodexSpark.stored())), 4);
    EXPECT_EQ(accentPixels(window.library.tile(librarySonnet.stored())), 0);
}

TEST(BrainLibrary, ReadersHearTheSelectedTileAndItsCheckmark)
{
    LibraryWindow window;
    window.brain.roles[ThreadKind::execute] = libraryCodexSpark;
    window.brain.model->refresh();
    // Selection and assignment are put on different tiles, so that one can't be mistaken for the
    // other.
    QTest::mouseClick(window.library.tile(librarySonnet.stored()), Qt::LeftButton);
    const auto reader = [&](const ThreadRole& role) {
        // The interface belongs to Qt's accessibility cache and must not be deleted here.
        return QAccessible::queryAccessibleInterface(window.library.tile(role.stored()));
    };
    EXPECT_TRUE(reader(librarySonnet)->state().selected);
    EXPECT_FALSE(reader(libraryCodexSpark)->state().selected);
    // Only the assigned model's tile carries the checkmark, by its label.
    ASSERT_EQ(reader(libraryCodexSpark)->childCount(), 1);
    // child(0) exists just because the count was asserted to be 1.
    EXPECT_EQ(reader(libraryCodexSpark)->child(0)->text(QAccessible::Name), "Assigned to a region");
    EXPECT_EQ(reader(librarySonnet)->childCount(), 0);
}

TEST(BrainLibrary, RosterSwitchesTheEngineAndOpensItsAccounts)
{
    LibraryWindow window;
    SwitchButton* codex = window.library.engineSwitch(HarnessProvider::codex);
    EXPECT_TRUE(codex->isChecked());
    // Whether the switch can be used depends on the project, so the expectation comes from
    // ProjectEngineRoster for the same project and not from a fixed value.
    EXPECT_EQ(codex->isEnabled(), !ProjectEngineRoster::toggleDisabled(HarnessProvider::codex, window.brain.model->projectID()));
    EXPECT_EQ(codex->toolTip(), ProjectEngineRoster::help(HarnessProvider::codex, window.brain.model->projectID()));
    QTest::mouseClick(window.library.accountsButton(HarnessProvider::codex), Qt::LeftButton);
    // The button passes the identifier of the accounts page to the first callback, which
    // LibraryWindow appends to its list.
    EXPECT_EQ(window.accounts, QStringList {"codex-accounts"});
    QTest::mouseClick(window.library.accountsButton(HarnessProvider::gemini), Qt::LeftButton);
    EXPECT_EQ(window.accounts.last(), "gemini-accounts");
}

TEST(BrainLibrary, Pictures)
{
    LibraryWindow window;
    // Selects a model first so that the pictures show a selected tile and its tip; nothing is
    // asserted here.
    window.brain.model->setSelected(librarySonnet);
    saveWidgetPictures(window.library, QStringLiteral("brain-library"));
}
