/*
 * Checks how images and other files travel with a conversation. HarnessImage shrinks and
 * re-encodes pictures, HarnessTranscriptImageCache writes images found in a transcript to files,
 * and HarnessAttachment takes in a file, copies it out of the temporary folder and later into the
 * conversation's own folder. The last test follows attachments through a sent turn to the content
 * blocks the fake Claude engine receives. Throughout, a picture that cannot be read loses its
 * preview or image block but does not stop the turn.
 */
#include "tests/app/Harness/HarnessFixture.h"

#include "core/Harness/HarnessTranscriptImageCache.h"
#include "core/Models/AppPaths.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

using HarnessAttachments = HarnessFixture;

namespace {

// Encodes in memory. A new QImage has uninitialised pixels, so the fill keeps the bytes the same
// from call to call.
QByteArray encodedImage(const QSize& size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A failed ASSERT returns only from this helper, and gtest allows it only in functions returning
// void. The file is closed when it goes out of scope, so the bytes can be read after the call.
void writeAttachmentFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

Json imageBlock(const char* mediaType, const QByteArray& bytes)
{
    return {{"type", "image"}, {"source", {{"type", "base64"}, {"media_type", mediaType}, {"data", bytes.toBase64().toStdString()}}}};
}

} // namespace

// The longer side is limited to 1568 and the other follows in proportion: 4000 by 3000 is scaled
// by 0.392 to 1568 by 1176. Smaller images are not enlarged, and an empty image gives no JPEG at
// all.
TEST_F(HarnessAttachments, ImagesAreReencodedWithinTheLongerSideLimit)
{
    const struct {
        QSize size;
        std::optional<QSize> encoded;
    } cases[] = {
        {{4000, 3000}, QSize(1568, 1176)},
        {{1000, 500}, QSize(1000, 500)},
        {{3000, 4000}, QSize(1176, 1568)},
        {{0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        QImage image(c.size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        const auto jpeg = HarnessImage::jpeg(image);
        ASSERT_EQ(jpeg.has_value(), c.encoded.has_value());
        if (jpeg) {
            EXPECT_EQ(QImage::fromData(*jpeg, "JPEG").size(), *c.encoded);
        }
    }
}

// An image's file is named after its place in the transcript: a folder from the hash of the
// transcript's path, then the three numbers. If that file exists it is returned as it is.
TEST_F(HarnessAttachments, TranscriptImagesAreDecodedOncePerPlace)
{
    const QString cache = dir.path() + "/cache";
    const QByteArray png = encodedImage({4, 4}, "PNG");
    const auto first = HarnessTranscriptImageCache::restore(imageBlock("image/png", png), "/t/../t/s.jsonl", 10, 20, 0, cache);
    ASSERT_TRUE(first);
    // The hash is taken of the cleaned path. The first call spells it "/t/../t/s.jsonl", so both
    // spellings have to end up in the same folder.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("/t/s.jsonl", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(*first, cache + "/" + digest + "/10-20-0.png");
    // Overwrites the cached picture with other content. Had the next call decoded the block again,
    // this text would be gone.
    writeAttachmentFile(*first, "kept");
    EXPECT_EQ(HarnessTranscriptImageCache::restore(imageBlock("image/png", png), "/t/s.jsonl", 10, 20, 0, cache), first);
    QFile written(*first);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "kept") << "the file is written once";
    EXPECT_EQ(HarnessTranscriptImageCache::restore(imageBlock("image/png", png), "/t/s.jsonl", 10, 20, 1, cache),
              cache + "/" + digest + "/10-20-1.png");
    // The three refused blocks use places of their own, 11 to 13, so no file from an earlier call
    // can answer for them. They cover an unsupported type, a source that is only a link, and empty
    // data.
    EXPECT_FALSE(HarnessTranscriptImageCache::restore(imageBlock("image/bmp", encodedImage({4, 4}, "BMP")),
                                                      "/t/s.jsonl", 11, 20, 0, cache));
    EXPECT_FALSE(HarnessTranscriptImageCache::restore({{"type", "image"}, {"source", {{"type", "url"}, {"url", "x"}}}},
                                                      "/t/s.jsonl", 12, 20, 0, cache));
    EXPECT_FALSE(HarnessTranscriptImageCache::restore(imageBlock("image/png", {}), "/t/s.jsonl", 13, 20, 0, cache));
    EXPECT_EQ(QDir(cache + "/" + digest).entryList(QDir::Files).size(), 2) << "nothing written for refused blocks";
}

// Follows an attachment from make, which copies temporary files aside and loads a thumbnail, to
// persisted, which copies it into the folder kept with the conversation. It ends with a file that
// cannot be copied.
TEST_F(HarnessAttachments, AttachmentsAreMadeStagedAndKeptWithTheirTurn)
{
    // The test's home lies in the system's temporary folder; this one stands for it.
    QDir().mkpath(dir.path() + "/tmp");
    // QDir::tempPath reads TMPDIR on Unix, so from here on the test's own folder counts as the
    // temporary one.
    qputenv("TMPDIR", (dir.path() + "/tmp").toUtf8());
    // A file in the temporary folder goes into the drop inbox first.
    const QString temporary = QDir::tempPath() + "/" + uuidText(QUuid::createUuid()) + "-shot.png";
    writeAttachmentFile(temporary, encodedImage({8, 6}, "PNG"));
    const HarnessAttachment staged = HarnessAttachment::make(QUrl::fromLocalFile(temporary));
    // The original is gone before the checks, so they can pass only if the staged copy stands on
    // its own.
    QFile::remove(temporary);
    EXPECT_TRUE(staged.url.toLocalFile().startsWith(AppPaths::support("drops") + "/"));
    EXPECT_TRUE(QFileInfo::exists(staged.url.toLocalFile()));
    EXPECT_TRUE(staged.isImage);
    ASSERT_TRUE(staged.thumbnail);
    EXPECT_EQ(staged.thumbnail->size(), QSize(8, 6));

    const QString kept = AppPaths::support("files/./notes.txt");
    writeAttachmentFile(kept, "text");
    const HarnessAttachment note = HarnessAttachment::make(QUrl::fromLocalFile(kept));
    // The path was given with a "./" in it and comes back cleaned. The file is not in the
    // temporary folder, so it is used in place.
    EXPECT_EQ(note.url.toLocalFile(), QDir::cleanPath(kept));
    EXPECT_FALSE(note.isImage);
    EXPECT_FALSE(HarnessAttachment::make(QUrl::fromLocalFile(AppPaths::support("files/README"))).isImage);
    const QString heic = AppPaths::support("files/photo.heic");
    writeAttachmentFile(heic, "not decodable here");
    const HarnessAttachment photo = HarnessAttachment::make(QUrl::fromLocalFile(heic));
    EXPECT_TRUE(photo.isImage) << "the extension says image";
    EXPECT_FALSE(photo.thumbnail) << "Qt cannot read it: no picture, no failure";
    // Two attachments of the same file are still different, because each has an id of its own.
    EXPECT_NE(HarnessAttachment::make(QUrl::fromLocalFile(kept)), HarnessAttachment::make(QUrl::fromLocalFile(kept)));

    const QString folder = dir.path() + "/attachments";
    EXPECT_EQ(note.persisted(folder), note) << "other files stay where they are";
    const HarnessAttachment one = staged.persisted(folder);
    const HarnessAttachment two = staged.persisted(folder);
    EXPECT_NE(one, staged);
    // Each call copies into a new subfolder, so files of the same name cannot overwrite each other
    // and the name itself is kept.
    EXPECT_NE(QFileInfo(one.url.toLocalFile()).path(), QFileInfo(two.url.toLocalFile()).path());
    EXPECT_EQ(QFileInfo(one.url.toLocalFile()).fileName(), QFileInfo(staged.url.toLocalFile()).fileName());
    EXPECT_TRUE(one.thumbnail);
    // Something put a FIFO where the picture was: keeping it fails at once, leaving no copy.
    const QString pipe = dir.path() + "/pipe.png";
    // Opening a FIFO for reading normally blocks until something writes to it, so code that simply
    // opened the picture would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    HarnessAttachment made;
    EXPECT_FALSE(waitedOnFifo(pipe, [&] { made = HarnessAttachment::make(QUrl::fromLocalFile(pipe)); }))
        << "its picture is never waited for";
    EXPECT_TRUE(made.isImage);
    EXPECT_FALSE(made.thumbnail);
    const HarnessAttachment piped {QUuid::createUuid(), QUrl::fromLocalFile(pipe), true, std::nullopt};
    // Counting the subfolders before and after shows that the failed copy leaves no empty folder
    // behind.
    const qsizetype keptBefore = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    EXPECT_THROW(piped.persisted(folder), Error);
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), keptBefore);
    qunsetenv("TMPDIR");
}

// Sends three pictures that need different treatment: a PNG that can go as it is, a BMP that has
// to be converted and a photo that cannot be decoded.
TEST_F(HarnessAttachments, ATurnWithImagesReachesClaudeAsContentBlocks)
{
    QDir().mkpath(dir.path() + "/tmp");
    qputenv("TMPDIR", (dir.path() + "/tmp").toUtf8());
    HarnessSession& session = make();
    const QString small = AppPaths::support("files/small.png");
    const QByteArray smallBytes = encodedImage({16, 16}, "PNG");
    writeAttachmentFile(small, smallBytes);
    const QString large = AppPaths::support("files/large.bmp");
    // At 400 pixels a side it is well within the size limit, so it is re-encoded because of its
    // type and not its dimensions.
    writeAttachmentFile(large, encodedImage({400, 400}, "BMP"));
    const QString heic = AppPaths::support("files/photo.heic");
    writeAttachmentFile(heic, "not decodable here");
    session.setAttachments({HarnessAttachment::make(QUrl::fromLocalFile(small)),
                            HarnessAttachment::make(QUrl::fromLocalFile(large)),
                            HarnessAttachment::make(QUrl::fromLocalFile(heic))});
    session.send("what is on these?", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn(); }));
    EXPECT_EQ(session.queue().turns().back().state, EngineTurn::State::completed) << "an unreadable photo fails nothing";
    ASSERT_FALSE(userLines().empty());
    const Json content = userLines().front()["message"]["content"];
    // Two images and one text block: the photo gets no image block of its own.
    ASSERT_EQ(content.size(), 3u) << content.dump();
    EXPECT_EQ(content[0]["source"]["media_type"], "image/png");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(content[0]["source"]["data"].get<std::string>())),
              smallBytes)
        << "a small image of a known type goes unchanged";
    EXPECT_EQ(content[1]["source"]["media_type"], "image/jpeg") << "a type the engine does not know is re-encoded";
    EXPECT_EQ(content[2]["type"], "text");
    const QString text = QString::fromStdString(content[2]["text"].get<std::string>());
    // The prompt, the reply-language block, then the list of attached files.
    EXPECT_TRUE(text.startsWith("what is on these?")) << text.toStdString();
    // The list names the copies in the conversation's own folder, not the paths the files were
    // attached from.
    EXPECT_TRUE(text.contains("</reply-language>\n\n\n\nAttached:\n- " + session.engineFolder() + "/attachments/"))
        << text.toStdString();
    EXPECT_EQ(text.count(" (image)"), 3) << "the photo is still named in the message";
    qunsetenv("TMPDIR");
}
