// What a design's card shows: its artboards, its latest change and its thumbnail.
#include "app/Design/DesignProjectCardData.h"
#include "app/Design/DesignShots.h"
#include "core/Design/DesignShotMetadata.h"
#include "tests/app/Design/DesignTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <utime.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The base for the file dates below. It lies in the past, so a file left with its real
// modification time would count as newer than the update.
const QDateTime updated = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

class DesignCardData : public ::testing::Test {
protected:
    // `tablet` gives the fallback width of 768 that the tests expect when no artboard names a
    // device.
    DesignCardData()
    {
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Shop");
        project.created = project.updated = updated;
        project.device = DesignDevice::tablet;
    }
    // A file of the design dated `seconds` after the project's update.
    void write(const QString& relative, qint64 seconds, const QByteArray& bytes = "x")
    {
        const QString path = root + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // In a helper, a failed `ASSERT` leaves only the helper; the test itself goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed before `utime`, because buffered bytes flushed later would set the modification
        // time back to the present.
        file.close();
        const qint64 when = updated.toSecsSinceEpoch() + seconds;
        const utimbuf times {when, when};
        ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
    }
    // Stores a shot under the path for `width` but makes the image `pixels` wide, so a test can
    // tell from the loaded image which file was picked.
    void shot(const QString& artboard, int width, int pixels)
    {
        const QString path = root + u'/' + DesignShotMetadata::shotPath(artboard, width);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(pixels, 10, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    // Declared before `root`, whose initialiser reads its path; the directory and its contents are
    // removed with the fixture.
    QTemporaryDir folder;
    // Not created here: the folder first exists when `write` or `shot` makes a path inside it.
    QString root = folder.path() + QStringLiteral("/shop");
    DesignProject project;
};

TEST_F(DesignCardData, TheNewestVisibleFileOutsideTheRootsSessionsIsTheLatestChange)
{
    write(QStringLiteral("artboards/home.tsx"), 10);
    write(QStringLiteral("sessions/chat.jsonl"), 500);
    write(QStringLiteral(".shots/home@1200.png"), 600);
    write(QStringLiteral("assets/.cache/x"), 700);
    // Expected to win at 300 although three files are newer: 500 lies in the root's `sessions`,
    // 600 and 700 lie under folders whose names start with a dot. Only a `sessions` folder
    // directly in the root is left out.
    write(QStringLiteral("notes/sessions/deep.md"), 300);
    write(QStringLiteral("theme.json"), 20);
    const DesignProjectCardData data(project, root);
    EXPECT_EQ(data.modified, updated.addSecs(300));
    EXPECT_EQ(data.artboards, QStringList {QStringLiteral("artboards/home.tsx")});

    // Without the deeper "sessions" file the next newest counts.
    QFile::remove(root + QStringLiteral("/notes/sessions/deep.md"));
    EXPECT_EQ(DesignProjectCardData(project, root).modified, updated.addSecs(20));
}

TEST_F(DesignCardData, FilesOlderThanTheUpdateAndAMissingFolderGiveTheUpdate)
{
    // Both files predate the update, which acts as a lower bound: the result is the update itself,
    // not the -5 of the newer file.
    write(QStringLiteral("artboards/home.tsx"), -100);
    write(QStringLiteral("brief.md"), -5);
    EXPECT_EQ(DesignProjectCardData(project, root).modified, updated);
    // A folder that does not exist is no error; it gives no artboards, and the width comes from
    // the project's tablet.
    const DesignProjectCardData missing(project, folder.path() + QStringLiteral("/gone"));
    EXPECT_EQ(missing.modified, updated);
    EXPECT_TRUE(missing.artboards.isEmpty());
    EXPECT_EQ(missing.thumbnailWidth, 768);
}

TEST_F(DesignCardData, TheThumbnailWidthIsTheFirstArtboardsDeviceElseTheDesigns)
{
    // No device of its own: the design's tablet.
    write(QStringLiteral("artboards/a.tsx"), 1, "export default function A() {}\n");
    // Names a phone but comes second, so it must not influence the width while `a.tsx` names no
    // device.
    write(QStringLiteral("artboards/b.tsx"), 1, "// @device: phone\n");
    EXPECT_EQ(DesignProjectCardData(project, root).thumbnailWidth, 768);
    // Opening with `WriteOnly` truncates, so this replaces the earlier content of `a.tsx`.
    write(QStringLiteral("artboards/a.tsx"), 1, "// @device: phone\n");
    EXPECT_EQ(DesignProjectCardData(project, root).thumbnailWidth, 390);
    write(QStringLiteral("artboards/a.tsx"), 1, "// @device: desktop\n");
    EXPECT_EQ(DesignProjectCardData(project, root).thumbnailWidth, 1200);
}

TEST_F(DesignCardData, TheThumbnailTriesThePreferredWidthThen1200Then768Then390)
{
    // The renderer answers at once with no image, so a thumbnail can only come from the files this
    // test stores.
    DesignShots shots([](const DesignShots::Request&, DesignShots::Rendered done) { done(std::nullopt); });
    const QString artboard = QStringLiteral("artboards/home.tsx");
    write(artboard, 1, "// @device: phone\n");
    // Built once, before any shot exists; the changing results below show that `thumbnail` looks
    // for the files at each call.
    const DesignProjectCardData phone(project, root);
    EXPECT_TRUE(phone.thumbnail(root, shots).isNull());
    // Shots are added from the least to the most preferred for a phone, whose order is 390, 1200,
    // 768. Each new one must take over from the last: 7 pixels, then 12, then 3.
    shot(artboard, 768, 7);
    EXPECT_EQ(phone.thumbnail(root, shots).width(), 7);
    shot(artboard, 1200, 12);
    EXPECT_EQ(phone.thumbnail(root, shots).width(), 12);
    shot(artboard, 390, 3);
    EXPECT_EQ(phone.thumbnail(root, shots).width(), 3);

    // No artboards: no image, whatever shots lie about.
    QFile::remove(root + u'/' + artboard);
    // A new card is needed here, because the list of artboards is taken when the card is built.
    EXPECT_TRUE(DesignProjectCardData(project, root).thumbnail(root, shots).isNull());
}

TEST_F(DesignCardData, LoadComputesEveryDesignInOrderOffTheCallingThread)
{
    write(QStringLiteral("artboards/home.tsx"), 40);
    // A copy with the same update date but no folder, so its card shows the bare update and
    // differs from the first one at 40 seconds later, which makes the order of results visible.
    DesignProject other = project;
    other.id = QUuid::createUuid();
    QFuture<DesignProjectCardData> loading
        = DesignProjectCardData::load({{project, root}, {other, folder.path() + QStringLiteral("/none")}});
    // Waits with a limit for the future to finish, since `results()` would otherwise block until
    // it does.
    ASSERT_TRUE(waitUntil([&] { return loading.isFinished(); }));
    const QList<DesignProjectCardData> cards = loading.results();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].modified, updated.addSecs(40));
    EXPECT_EQ(cards[1].modified, updated);
}

} // namespace
