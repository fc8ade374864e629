// The folder-watched artboard list of a design.
#include "app/Design/DesignArtboardList.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class DesignArtboardListing : public ::testing::Test {
protected:
    // Makes missing parent folders too, so the first write under artboards/ also creates that
    // folder. A failed ASSERT here ends only this helper, not the test that called it.
    void write(const QString& relative, const QByteArray& bytes = "export default function A() {}\n")
    {
        QDir().mkpath(QFileInfo(root + u'/' + relative).absolutePath());
        QFile file(root + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed as the helper returns, which flushes the bytes, so the caller can
        // rely on them being on disk.
        file.write(bytes);
    }

    QTemporaryDir folder;
    // Initialised from folder, so it must stay declared after it.
    QString root = folder.path();
};

TEST_F(DesignArtboardListing, AMissingFolderIsEmptyAndItsCreationIsSeen)
{
    DesignArtboardList list(root);
    EXPECT_TRUE(list.artboards().isEmpty());
    EXPECT_EQ(list.watched(), QDir::cleanPath(root));
    // The spy is attached before the write, and the write runs no event loop, so the notice can't
    // slip by before wait() starts listening.
    QSignalSpy changes(&list, &DesignArtboardList::changed);
    write(QStringLiteral("artboards/welcome.tsx"));
    ASSERT_TRUE(changes.wait(test::eventTimeoutMs));
    EXPECT_EQ(list.artboards(), QStringList {QStringLiteral("artboards/welcome.tsx")});
    EXPECT_EQ(list.watched(), root + QStringLiteral("/artboards"));

    // Later files are seen through the watch of the folder itself.
    write(QStringLiteral("artboards/about.tsx"));
    ASSERT_TRUE(waitUntil([&] { return list.artboards().size() == 2; }));

    // Deleting the folder empties the list and goes back to the root.
    ASSERT_TRUE(QDir(root + QStringLiteral("/artboards")).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return list.artboards().isEmpty(); }));
    EXPECT_EQ(list.watched(), QDir::cleanPath(root));
    // This write creates the folder a second time, which is heard only if the fallback to the root
    // is a working watch.
    write(QStringLiteral("artboards/again.tsx"));
    ASSERT_TRUE(waitUntil([&] { return list.artboards() == QStringList {QStringLiteral("artboards/again.tsx")}; }));
    EXPECT_EQ(list.watched(), root + QStringLiteral("/artboards"));
}

TEST_F(DesignArtboardListing, ARootThatGoesAndComesBackIsFollowedBothWays)
{
    const QString design = root + QStringLiteral("/design");
    const QString away = root + QStringLiteral("/away");
    // write() builds its paths from this member, so from here on it fills the design folder, while
    // folder.path() remains the parent.
    root = design;
    write(QStringLiteral("artboards/home.tsx"));
    DesignArtboardList list(design);
    ASSERT_FALSE(list.folderGone());
    // Renamed rather than deleted, so home.tsx survives inside and must be listed again on return
    // without being rewritten.
    ASSERT_TRUE(QDir().rename(design, away));
    ASSERT_TRUE(waitUntil([&] { return list.folderGone(); }));
    EXPECT_TRUE(list.artboards().isEmpty());
    // Awaited in the folder that held it, which hears it come back.
    EXPECT_EQ(list.watched(), QDir::cleanPath(folder.path()));
    ASSERT_TRUE(QDir().rename(away, design));
    ASSERT_TRUE(waitUntil([&] { return !list.folderGone(); })) << "the root's return was never seen";
    EXPECT_EQ(list.artboards(), QStringList {QStringLiteral("artboards/home.tsx")});
    // And it is followed again: a second going is seen as the first was.
    ASSERT_TRUE(QDir(design).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return list.folderGone(); }));
}

TEST_F(DesignArtboardListing, OnlyVisibleTsxFilesInFileManagerOrder)
{
    for (const char* name : {"Screen 10.tsx", ".x.tsx", "a.md", "b.png", "Screen 2.tsx", "about.tsx"})
        write(QStringLiteral("artboards/") + QLatin1String(name));
    DesignArtboardList list(root);
    // Plain character order would put "Screen 10" first, then "Screen 2", then "about". The
    // expected order ignores case and compares digits as numbers, so 2 comes before 10. The hidden
    // .x.tsx is dropped despite its suffix.
    EXPECT_EQ(list.artboards(), (QStringList {"artboards/about.tsx", "artboards/Screen 2.tsx", "artboards/Screen 10.tsx"}));
}

TEST_F(DesignArtboardListing, ABurstGivesOneNoticeAndARewriteInPlaceNone)
{
    write(QStringLiteral("artboards/home.tsx"));
    DesignArtboardList list(root);
    std::vector<qsizetype> sizes;
    // Each notice records the list's size at that moment, so the vector shows both how many
    // notices came and what each one saw.
    QObject::connect(&list, &DesignArtboardList::changed, [&] { sizes.push_back(list.artboards().size()); });
    // No events run between these writes, so all ten files exist before the list can react: 1 + 10
    // gives a single notice at 11.
    for (int i = 0; i < 10; ++i)
        write(QStringLiteral("artboards/screen-%1.tsx").arg(i));
    ASSERT_TRUE(waitUntil([&] { return !sizes.empty(); }));
    EXPECT_EQ(sizes, std::vector<qsizetype> {11});

    // A rewrite and a note change nothing; the next artboard is the next notice.
    write(QStringLiteral("artboards/home.tsx"), "export default function B() {}\n");
    write(QStringLiteral("artboards/notes.md"));
    QFile::rename(root + QStringLiteral("/artboards/notes.md"), root + QStringLiteral("/artboards/notes2.md"));
    ASSERT_TRUE(waitUntil([&] { return list.artboards().size() == 11; }));
    write(QStringLiteral("artboards/zz.tsx"));
    ASSERT_TRUE(waitUntil([&] { return sizes.size() >= 2; }));
    // A notice for the rewrite or the note would have left a further 11 between these two.
    EXPECT_EQ(sizes, (std::vector<qsizetype> {11, 12}));

    // refresh() lists at once.
    write(QStringLiteral("artboards/now.tsx"));
    // No events run between the write and the check, so the new file can only have been found by
    // this call, not by the watch.
    list.refresh();
    EXPECT_TRUE(list.artboards().contains(QStringLiteral("artboards/now.tsx")));
}

TEST_F(DesignArtboardListing, TwoListsOnOneRootWatchIndependently)
{
    write(QStringLiteral("artboards/home.tsx"));
    DesignArtboardList kept(root);
    {
        auto dropped = std::make_unique<DesignArtboardList>(root);
        write(QStringLiteral("artboards/one.tsx"));
        // Both lists must reach home plus one before the second is destroyed, so the wait for
        // three files below depends on two.tsx alone.
        ASSERT_TRUE(waitUntil([&] { return dropped->artboards().size() == 2 && kept.artboards().size() == 2; }));
    }
    // If destroying the other list had also ended the watch on the shared folder, this file would
    // go unseen and the size would stay at 2.
    write(QStringLiteral("artboards/two.tsx"));
    ASSERT_TRUE(waitUntil([&] { return kept.artboards().size() == 3; }));
}

} // namespace
