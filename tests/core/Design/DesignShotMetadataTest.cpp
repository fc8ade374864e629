// Shot files, the manifest and freshness stamps shared by the renderer and the design-studio server.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignRuntimeResources.h"
#include "core/Design/DesignShotMetadata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Exercises how shots are named, sized and judged current, with a new temporary design folder for
// each test. Sources are put on disk first, a request is built from them, and its stamp is
// compared with known hashes of the same text. The manifest test then reads back the map from
// artboard and width to stamp. A source that is missing or leads out of the root gives an empty
// result, not an exception.
class DesignShotStamps : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Canonical, because the temporary folder may itself be reached through a link. The
    // initializer reads folder, so folder must stay declared above it.
    QString root = QDir(folder.path()).canonicalPath();
    void put(const QString& path, const QByteArray& bytes) { DesignFiles(root).write(bytes, path); }
};

TEST_F(DesignShotStamps, TheHashStartsFromTheHighHalfOfTheWideBasis)
{
    // With no text to mix in, the starting value comes back unchanged. The stamp test below relies
    // on both values: cbf29ce4 for an empty source and 89af2a6c for abc.
    EXPECT_EQ(DesignShotMetadata::hash(QString()), QStringLiteral("cbf29ce4"));
    EXPECT_EQ(DesignShotMetadata::hash(QStringLiteral("abc")), QStringLiteral("89af2a6c"));
    // Over UTF-16 units: a character outside the basic plane counts twice.
    EXPECT_NE(DesignShotMetadata::hash(QStringLiteral("\U0001F600")), DesignShotMetadata::hash(QStringLiteral("\u00F6")));
}

TEST_F(DesignShotStamps, ShotFilesKeysAndWidths)
{
    EXPECT_EQ(DesignShotMetadata::shotPath(QStringLiteral("artboards/home.tsx"), 1200), QStringLiteral(".shots/home@1200.png"));
    EXPECT_EQ(DesignShotMetadata::shotPath(QStringLiteral("home"), 1200), QStringLiteral(".shots/home@1200.png"));
    // The key keeps the folder and the extension that the shot's file name drops.
    EXPECT_EQ(DesignShotMetadata::key(QStringLiteral("artboards/home.tsx"), 390), QStringLiteral("artboards/home.tsx@390"));
    put(QStringLiteral("artboards/phone.tsx"), "// @device: phone\n");
    put(QStringLiteral("artboards/tab.tsx"), "// @device: tablet\n");
    EXPECT_EQ(DesignShotMetadata::widthsFor(QStringLiteral("artboards/phone.tsx"), root), std::vector<int> {390});
    EXPECT_EQ(DesignShotMetadata::widthsFor(QStringLiteral("artboards/tab.tsx"), root), (std::vector<int> {1200, 768, 390}));
    // An artboard that is not on disk is no error here: it gets the same three widths as a tablet.
    EXPECT_EQ(DesignShotMetadata::widthsFor(QStringLiteral("artboards/none.tsx"), root), (std::vector<int> {1200, 768, 390}));
}

TEST_F(DesignShotStamps, AStampNamesEverySourceAndAbsentOnesAsDashes)
{
    put(QStringLiteral("artboards/a.tsx"), "abc");
    const auto bare = DesignShotMetadata::request(root, QStringLiteral("artboards/a.tsx"), 1200);
    ASSERT_TRUE(bare);
    // After the leading 2 come the runtime version and then artboard, library and theme, in that
    // order. The width is not in the stamp; the manifest key carries it.
    EXPECT_EQ(bare->stamp, QStringLiteral("2:") + DesignRuntimeResources::version() + QStringLiteral(":89af2a6c:-:-"));
    EXPECT_EQ(bare->code, QStringLiteral("abc"));
    EXPECT_FALSE(bare->library);
    put(QStringLiteral("design-system.tsx"), "");
    put(QStringLiteral("theme.json"), "\xff\xfe");
    const auto full = DesignShotMetadata::request(root, QStringLiteral("artboards/a.tsx"), 768);
    ASSERT_TRUE(full);
    // An empty library is hashed; a theme that is not UTF-8 counts as absent.
    EXPECT_TRUE(full->stamp.endsWith(QStringLiteral(":89af2a6c:cbf29ce4:-")));
    // Present but empty, unlike the bare request, whose library holds no value at all.
    EXPECT_EQ(full->library, QString());
    EXPECT_EQ(full->theme, DesignTheme::defaults());
    EXPECT_FALSE(DesignShotMetadata::request(root, QStringLiteral("artboards/gone.tsx"), 1200));
    EXPECT_FALSE(DesignShotMetadata::request(root, QStringLiteral("../a.tsx"), 1200));
}

TEST_F(DesignShotStamps, AnArtboardBehindALinkOutOfTheRootHasNoRequest)
{
    QTemporaryDir outside;
    // The target exists, so the refusal below comes from where the link leads and not from a
    // missing file.
    QFile(outside.filePath("x.tsx")).open(QIODevice::WriteOnly);
    QDir(root).mkpath(QStringLiteral("artboards"));
    ASSERT_TRUE(QFile::link(outside.filePath("x.tsx"), root + QStringLiteral("/artboards/x.tsx")));
    EXPECT_FALSE(DesignShotMetadata::request(root, QStringLiteral("artboards/x.tsx"), 1200));
}

TEST_F(DesignShotStamps, OnlyAnObjectOfTextsIsAManifest)
{
    EXPECT_TRUE(DesignShotMetadata::manifest(root).empty());
    // A list, a value that is a number and broken JSON all read as an empty manifest, just like a
    // missing file.
    for (const char* json : {R"(["a"])", R"({"artboards/a.tsx@1200":3})", "{"}) {
        put(DesignShotMetadata::manifestFile, json);
        EXPECT_TRUE(DesignShotMetadata::manifest(root).empty()) << json;
    }
    put(DesignShotMetadata::manifestFile, R"({"artboards/a.tsx@1200":"s1","artboards/b.tsx@390":"s2"})");
    EXPECT_EQ(DesignShotMetadata::manifest(root),
              (std::map<QString, QString> {{"artboards/a.tsx@1200", "s1"}, {"artboards/b.tsx@390", "s2"}}));
}

} // namespace
