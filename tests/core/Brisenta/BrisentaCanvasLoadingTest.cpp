/*
 * Checks how source files and a saved layout become artboards on the canvas. Placement first gives
 * each board its width, height and position; later steps change one thing at a time: the positions
 * for another page, the widths for another device, the heights once they are reported, or which
 * boards are shown. The tests reduce boards to id, position and width so that whole rows can be
 * compared at once.
 */
#include "core/Brisenta/BrisentaCanvasLoading.h"

#include <gtest/gtest.h>

using namespace mirovanti;
namespace L = BrisentaCanvasLoading;

namespace {

struct Spot {
    QString id;
    double x;
    double y;
    double width;
    // Exact comparison of doubles works here because the expected positions are sums of whole
    // numbers.
    bool operator==(const Spot&) const = default;
};

std::vector<Spot> spots(const std::vector<BrisentaArtboard>& artboards)
{
    std::vector<Spot> out;
    for (const BrisentaArtboard& board : artboards)
        out.push_back({board.id, board.x, board.y, board.width});
    return out;
}

// The shared code has no device marker, so the width follows from the device or from the design
// system's file name.
std::vector<L::Source> sources(std::initializer_list<const char*> files)
{
    std::vector<L::Source> out;
    for (const char* file : files)
        out.push_back({QString::fromUtf8(file), QStringLiteral("export default () => null;")});
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Spot; without it a mismatch would print raw bytes.
void PrintTo(const Spot& spot, std::ostream* os)
{
    *os << spot.id.toStdString() << " (" << spot.x << ", " << spot.y << ") w " << spot.width;
}

} // namespace

TEST(BrisentaCanvasLoading, Placement)
{
    // A row starts at x 40 and leaves 80 between boards: on desktop 40 + 1200 + 80 = 1320, on
    // phone 40 + 390 + 80 = 510. Layout entries push the start to the right of their farthest
    // edge: x 100 with no w gives 100 + 1200 + 80 = 1380. An entry whose file is gone still
    // counts, 500 + 300 + 80 = 880.
    const struct {
        const char* name;
        std::vector<L::Source> files;
        // One value of the wrong type, as in "x":"9", discards the whole layout, so Home also
        // loses its valid x and both boards go back into the row.
        std::optional<QString> layout;
        BrisentaDevice device;
        // In the order of the files, not of the positions. For the empty entry the edge is
        // reckoned from x 0, giving 0 + 1200 + 80 = 1280, although the board itself is placed at
        // 40.
        std::vector<Spot> expected;
    } cases[] = {
        {"a row on desktop", sources({"A.tsx", "B.tsx", "C.tsx"}), std::nullopt, BrisentaDevice::desktop,
         {{"A", 40, 40, 1200}, {"B", 1320, 40, 1200}, {"C", 2600, 40, 1200}}},
        {"a row on phone", sources({"A.tsx", "B.tsx", "C.tsx"}), std::nullopt, BrisentaDevice::phone,
         {{"A", 40, 40, 390}, {"B", 510, 40, 390}, {"C", 980, 40, 390}}},
        {"one laid-out board", sources({"About.tsx", "Home.tsx"}), QStringLiteral(R"({"Home.tsx":{"x":100}})"),
         BrisentaDevice::desktop, {{"About", 1380, 40, 1200}, {"Home", 100, 40, 1200}}},
        {"an empty entry", sources({"About.tsx", "Home.tsx"}), QStringLiteral(R"({"Home.tsx":{}})"),
         BrisentaDevice::desktop, {{"About", 1280, 40, 1200}, {"Home", 40, 40, 1200}}},
        {"an entry of a file that is gone", sources({"Home.tsx"}),
         QStringLiteral(R"({"Gone.tsx":{"x":500,"y":9,"w":300}})"), BrisentaDevice::desktop, {{"Home", 880, 40, 1200}}},
        {"a text in the layout", sources({"About.tsx", "Home.tsx"}),
         QStringLiteral(R"({"Home.tsx":{"x":100},"About.tsx":{"x":"9"}})"), BrisentaDevice::desktop,
         {{"About", 40, 40, 1200}, {"Home", 1320, 40, 1200}}},
        {"a layout that is no object", sources({"Home.tsx"}), QStringLiteral("[1]"), BrisentaDevice::desktop,
         {{"Home", 40, 40, 1200}}},
        {"a layout that is no JSON", sources({"Home.tsx"}), QStringLiteral("{x"), BrisentaDevice::tablet,
         {{"Home", 40, 40, 768}}},
        {"y and w of an entry", sources({"Home.tsx", "Next.tsx"}),
         QStringLiteral(R"({"Home.tsx":{"x":10,"y":-20,"w":390,"q":1}})"), BrisentaDevice::desktop,
         {{"Home", 10, -20, 1200}, {"Next", 480, 40, 1200}}},
        // Shown only alone, it keeps no slot in the row of the screens.
        {"the design system", sources({"design-system.tsx", "Home.tsx"}), std::nullopt, BrisentaDevice::phone,
         {{"design-system", 40, 40, 1720}, {"Home", 40, 40, 390}}},
        {"the design system amid the row", sources({"A.tsx", "design-system.tsx", "B.tsx"}), std::nullopt,
         BrisentaDevice::desktop, {{"A", 40, 40, 1200}, {"design-system", 40, 40, 1720}, {"B", 1320, 40, 1200}}},
        {"a laid-out design system", sources({"design-system.tsx", "Home.tsx"}),
         QStringLiteral(R"({"design-system.tsx":{"x":-2000,"y":300,"w":1720}})"), BrisentaDevice::desktop,
         {{"design-system", -2000, 300, 1720}, {"Home", 40, 40, 1200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A saved w moves the row but not the board's own width: with x 10 and w 390 the next
        // board goes to 10 + 390 + 80 = 480, while Home is still 1200 wide.
        EXPECT_EQ(spots(L::place(c.files, L::parseLayout(c.layout), c.device, std::nullopt, {})), c.expected);
    }
}

TEST(BrisentaCanvasLoading, APageRowsOnlyItsOwnArtboards)
{
    // Two pages, one unclaimed board and the design system between them; B is laid out.
    const auto files = sources({"A.tsx", "design-system.tsx", "B.tsx", "C.tsx", "D.tsx", "E.tsx"});
    // B's right edge is -1500 + 1200 = -300, left of the normal start, so the row still begins at
    // 40.
    const BrisentaLayout layout = L::parseLayout(QStringLiteral(R"({"B.tsx":{"x":-1500,"y":0,"w":1200}})"));
    BrisentaPagesDoc pages;
    pages.pages = {{"p1", "One"}, {"p2", "Two"}};
    pages.assign = {{"A.tsx", "p1"}, {"B.tsx", "p1"}, {"C.tsx", "p2"}, {"D.tsx", "p1"}, {"E.tsx", "p2"}};
    // A page's row counts just its own boards that are not laid out. On p1 those are A and D, at
    // 40 and 1320; C and E belong to p2 and wait at 40 without taking a slot. With no page chosen
    // A, C, D and E share one row, at 40, 1320, 2600 and 3880.
    const struct {
        const char* name;
        std::optional<QString> page;
        std::vector<Spot> expected;
    } cases[] = {
        {"all", std::nullopt,
         {{"A", 40, 40, 1200}, {"design-system", 40, 40, 1720}, {"B", -1500, 0, 1200}, {"C", 1320, 40, 1200},
          {"D", 2600, 40, 1200}, {"E", 3880, 40, 1200}}},
        {"the first page", QStringLiteral("p1"),
         {{"A", 40, 40, 1200}, {"design-system", 40, 40, 1720}, {"B", -1500, 0, 1200}, {"C", 40, 40, 1200},
          {"D", 1320, 40, 1200}, {"E", 40, 40, 1200}}},
        {"the second page", QStringLiteral("p2"),
         {{"A", 40, 40, 1200}, {"design-system", 40, 40, 1720}, {"B", -1500, 0, 1200}, {"C", 40, 40, 1200},
          {"D", 40, 40, 1200}, {"E", 1320, 40, 1200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spots(L::place(files, layout, BrisentaDevice::desktop, c.page, pages)), c.expected);
        // Shown another page first, then this one: the same places.
        auto boards = L::place(files, layout, BrisentaDevice::desktop, QStringLiteral("p9"), pages);
        // Positions are worked out afresh from the layout and the page, so nothing of the unknown
        // page p9 may remain.
        L::position(boards, layout, c.page, pages);
        EXPECT_EQ(spots(boards), c.expected);
    }
}

TEST(BrisentaCanvasLoading, AnArtboardTakesItsFileNameCodeAndTheDefaultHeight)
{
    const auto boards = L::place({{"Home.tsx", "code"}}, {}, BrisentaDevice::desktop, std::nullopt, {});
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].id, "Home");
    EXPECT_EQ(boards[0].file, "Home.tsx");
    EXPECT_EQ(boards[0].code, "code");
    // 760 stands until a measured height is reported.
    EXPECT_EQ(boards[0].height, 760);
}

TEST(BrisentaCanvasLoading, Widths)
{
    const QString filler(600, QLatin1Char(' '));
    // The marker has to lie wholly within the first 600 characters. It is 18 long, so after 582
    // spaces it ends at 600 and counts, and after 583 it ends at 601 and does not. Its case is
    // ignored, but that of the design system's file name is not, and that name beats the marker. A
    // tablet marker changes nothing.
    const struct {
        const char* file;
        QString code;
        double desktop, tablet, phone;
    } cases[] = {
        {"Home.tsx", "// @device: mobile\nexport default 1", 390, 390, 390},
        {"Home.tsx", "// @device:\nMOBILE", 390, 390, 390},
        {"Home.tsx", "//@DEVICE:mobile", 390, 390, 390},
        {"Home.tsx", filler + "// @device: mobile", 1200, 768, 390},
        {"Home.tsx", filler.left(583) + "// @device: mobile", 1200, 768, 390}, // the marker ends past 600
        {"Home.tsx", filler.left(582) + "// @device: mobile", 390, 390, 390},
        {"Home.tsx", "// @device: tablet", 1200, 768, 390},
        {"design-system.tsx", "", 1720, 1720, 1720},
        {"design-system.tsx", "// @device: mobile", 1720, 1720, 1720},
        {"Design-System.tsx", "", 1200, 768, 390},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(L::width(c.file, c.code, BrisentaDevice::desktop), c.desktop);
        EXPECT_EQ(L::width(c.file, c.code, BrisentaDevice::tablet), c.tablet);
        EXPECT_EQ(L::width(c.file, c.code, BrisentaDevice::phone), c.phone);
    }
}

TEST(BrisentaCanvasLoading, ADeviceChangeKeepsPositions)
{
    std::vector<L::Source> files = sources({"A.tsx", "B.tsx", "design-system.tsx"});
    files.push_back({"M.tsx", "// @device: mobile"});
    auto boards = L::place(files, {}, BrisentaDevice::desktop, std::nullopt, {});
    const auto before = spots(boards);
    L::applyWidths(boards, BrisentaDevice::phone);
    // B stays at 1320, where the desktop row put it, although a fresh phone row would have it at
    // 510. M was already 390 wide from its marker.
    const std::vector<Spot> phone = {
        {"A", 40, 40, 390}, {"B", 1320, 40, 390}, {"design-system", 40, 40, 1720}, {"M", 2600, 40, 390}};
    EXPECT_EQ(spots(boards), phone);
    L::applyWidths(boards, BrisentaDevice::desktop);
    EXPECT_EQ(spots(boards), before);
}

TEST(BrisentaCanvasLoading, FilteredByPageAndDesignSystemView)
{
    const auto boards = L::place(sources({"A.tsx", "B.tsx", "C.tsx", "design-system.tsx"}), {}, BrisentaDevice::desktop, std::nullopt, {});
    BrisentaPagesDoc pages;
    pages.pages = {{"p1", "One"}, {"p2", "Two"}};
    // B is on no page, and the design system is assigned to p1 to show that an assignment does not
    // bring it among the screens.
    pages.assign = {{"A.tsx", "p1"}, {"C.tsx", "p1"}, {"design-system.tsx", "p1"}};
    const auto ids = [](const std::vector<BrisentaArtboard>& shown) {
        QStringList out;
        for (const auto& board : shown)
            out << board.id;
        return out.join(',');
    };
    EXPECT_EQ(ids(L::filtered(boards, false, std::nullopt, pages)), "A,B,C");
    EXPECT_EQ(ids(L::filtered(boards, false, QStringLiteral("p1"), pages)), "A,C");
    EXPECT_EQ(ids(L::filtered(boards, false, QStringLiteral("p2"), pages)), "");
    // An empty page id is still a chosen page and matches no board, not even the unassigned B;
    // only nullopt shows them regardless of page.
    EXPECT_EQ(ids(L::filtered(boards, false, QString(), pages)), "");
    // The design system view ignores the page, so p2 does not hide it.
    EXPECT_EQ(ids(L::filtered(boards, true, QStringLiteral("p2"), pages)), "design-system");
    EXPECT_TRUE(L::hasDesignSystem(boards));
    EXPECT_FALSE(L::hasDesignSystem(L::filtered(boards, false, std::nullopt, pages)));
}

TEST(BrisentaCanvasLoading, SizedTakesTheReportedHeights)
{
    const auto boards = L::place(sources({"A.tsx", "B.tsx"}), {}, BrisentaDevice::desktop, std::nullopt, {});
    // Heights are matched by board id. An id without a board is ignored, and a board without a
    // report keeps its height.
    const auto shown = L::sized(boards, {{"A", 1834}, {"Gone", 5}});
    EXPECT_EQ(shown[0].height, 1834);
    EXPECT_EQ(shown[1].height, 760);
    EXPECT_EQ(shown[0].x, boards[0].x);
}
