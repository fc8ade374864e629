// The page list of a design, "pages.json", and each artboard's device.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignPages.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Runs the page list against real files: put writes through DesignFiles into a temporary folder,
// and DesignPages reads from the same root. There, read gives the stored entries as they stand,
// pages matches them with the artboards it is handed, and device looks at an artboard's source
// before it turns to the list. The tests outside the fixture need no folder, as they pass source
// text or a device word directly.
class DesignPageList : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Members are initialised in the order they are declared, so folder has to stand above root,
    // whose initialiser calls folder.path().
    QString root = QDir(folder.path()).canonicalPath();
    void put(const QString& path, const QString& text) { DesignFiles(root).writeText(text, path); }
    QStringList artboards {"artboards/home-screen.tsx", "artboards/my_page.tsx"};
};

TEST_F(DesignPageList, WithoutAFileEveryArtboardGetsItsDefaultPage)
{
    // The name comes from the file name without folder and extension: hyphens and underscores turn
    // into spaces and the first letter is raised, so "home-screen" gives "Home screen".
    EXPECT_EQ(DesignPages::pages(root, artboards),
              (std::vector<DesignPage> {{"Home screen", "artboards/home-screen.tsx", std::nullopt},
                                        {"My page", "artboards/my_page.tsx", std::nullopt}}));
    EXPECT_EQ(DesignPages::defaultPage(QStringLiteral("artboards/a-B_c.tsx")).name, QStringLiteral("A B c"));
    // With nothing before the extension there is no name to derive, so the whole path is used and
    // the page name is not empty.
    EXPECT_EQ(DesignPages::defaultPage(QStringLiteral("artboards/.tsx")).name, QStringLiteral("artboards/.tsx"));
}

TEST_F(DesignPageList, ListedPagesFollowTheArtboardsAndTheFirstEntryWins)
{
    // The entry for gone.tsx has no artboard in the list and is dropped. my_page.tsx is listed
    // twice and keeps "Start", whose "MOBILE" means phone. The number 3 as a device costs that
    // entry only its device, and the extra key is ignored.
    put(QStringLiteral("pages.json"), QStringLiteral(R"({"version":1,"pages":[
        {"name":"Gone","artboard":"artboards/gone.tsx"},
        {"name":"Start","artboard":"artboards/my_page.tsx","device":"MOBILE"},
        {"name":"Second","artboard":"artboards/my_page.tsx","device":"tablet"},
        {"name":"Home","artboard":"artboards/home-screen.tsx","device":3,"extra":true}]})"));
    // Home comes first because its artboard does, although its entry is the last in the file.
    EXPECT_EQ(DesignPages::pages(root, artboards),
              (std::vector<DesignPage> {{"Home", "artboards/home-screen.tsx", std::nullopt},
                                        {"Start", "artboards/my_page.tsx", DesignDevice::phone}}));
    // Reading alone neither filters nor removes duplicates, so all four entries are still there.
    EXPECT_EQ(DesignPages::read(root).size(), 4u);
}

TEST_F(DesignPageList, AnUnknownDeviceDropsOnlyTheDevice)
{
    put(QStringLiteral("pages.json"),
        QStringLiteral(R"({"version":2,"pages":[{"name":"A","artboard":"artboards/a.tsx","device":"watch"},
                                                {"name":"B","artboard":"artboards/b.tsx","device":null}]})"));
    EXPECT_EQ(DesignPages::read(root), (std::vector<DesignPage> {{"A", "artboards/a.tsx", std::nullopt},
                                                                 {"B", "artboards/b.tsx", std::nullopt}}));
}

TEST_F(DesignPageList, AMalformedFileCountsAsEmpty)
{
    // One bad entry empties the whole list: in the first text the valid page A is lost because its
    // neighbour has no name. The version must be present and a number, and pages must be an array.
    const char* broken[] = {
        R"({"version":1,"pages":[{"name":"A","artboard":"artboards/a.tsx"},{"artboard":"artboards/b.tsx"}]})",
        R"({"version":1,"pages":[{"name":"A"}]})",
        R"({"pages":[]})",
        R"({"version":"1","pages":[]})",
        R"({"version":1,"pages":{}})",
        "not json",
    };
    for (const char* text : broken) {
        put(QStringLiteral("pages.json"), QString::fromUtf8(text));
        EXPECT_TRUE(DesignPages::read(root).empty()) << text;
    }
}

TEST_F(DesignPageList, AWrittenListReadsBackWithEscapedSlashes)
{
    const std::vector<DesignPage> pages {{"Home", "artboards/home.tsx", DesignDevice::tablet},
                                         {"About", "artboards/about.tsx", std::nullopt}};
    DesignPages::write(pages, root);
    EXPECT_EQ(DesignPages::read(root), pages);
    const QByteArray bytes = DesignFiles(root).read(QStringLiteral("pages.json"));
    EXPECT_TRUE(bytes.contains(R"("artboards\/home.tsx")")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("\"artboards/"));
    // A page without a device is written without the key, so only Home contributes one.
    EXPECT_EQ(bytes.count("\"device\""), 1);
}

TEST(DesignPageDevices, TheCommentInTheFirstFiveLines)
{
    // The first device comment settles the result even when its word is unknown: after "iPhone"
    // the valid "phone" on the next line is not tried. Line five still counts and line six does
    // not. The comment may follow code, and the space after the slashes or the colon is optional.
    const std::pair<const char*, std::optional<DesignDevice>> cases[] = {
        {"// @device: mobile\nexport default 1;", DesignDevice::phone},
        {"//@device:Tablet", DesignDevice::tablet},
        {"const a = 1; // @device:\tdesktop", DesignDevice::desktop},
        {"\n// @device: iPhone\n// @device: phone", std::nullopt},
        {"1\n2\n3\n4\n5\n// @device: phone", std::nullopt},
        {"1\n2\n3\n4\n// @device: phone", DesignDevice::phone},
        {"// device: phone", std::nullopt},
    };
    for (const auto& [source, device] : cases)
        EXPECT_EQ(DesignPages::declaredDevice(QString::fromUtf8(source)), device) << source;
}

TEST(DesignPageDevices, DeviceWords)
{
    EXPECT_EQ(DesignPages::device(QStringLiteral("MOBILE")), DesignDevice::phone);
    EXPECT_EQ(DesignPages::device(QStringLiteral("Phone")), DesignDevice::phone);
    EXPECT_EQ(DesignPages::device(QStringLiteral("Desktop")), DesignDevice::desktop);
    // Case is folded, but surrounding space is not trimmed.
    EXPECT_EQ(DesignPages::device(QStringLiteral(" tablet")), std::nullopt);
}

TEST_F(DesignPageList, TheSourceCommentBeatsTheListedPage)
{
    // For a.tsx the comment gives phone over the listed desktop. For b.tsx "watch" is no device,
    // so the lookup goes on to the list and finds tablet.
    put(QStringLiteral("pages.json"), QStringLiteral(R"({"version":1,"pages":[
        {"name":"A","artboard":"artboards/a.tsx","device":"desktop"},
        {"name":"B","artboard":"artboards/b.tsx","device":"tablet"}]})"));
    put(QStringLiteral("artboards/a.tsx"), QStringLiteral("// @device: mobile\n"));
    put(QStringLiteral("artboards/b.tsx"), QStringLiteral("// @device: watch\n"));
    EXPECT_EQ(DesignPages::device(QStringLiteral("artboards/a.tsx"), root), DesignDevice::phone);
    EXPECT_EQ(DesignPages::device(QStringLiteral("artboards/b.tsx"), root), DesignDevice::tablet);
    EXPECT_EQ(DesignPages::device(QStringLiteral("artboards/missing.tsx"), root), std::nullopt);
    // A path that climbs out of the root gives no device, just as a missing artboard does, and
    // neither throws.
    EXPECT_EQ(DesignPages::device(QStringLiteral("../a.tsx"), root), std::nullopt);
}

} // namespace
