// Answers to the engine's questions, and what a message with attachments
// becomes: the transcript text, the engine's content blocks, the queued
// turn's attachments.

#include "tests/app/Registry/RegistryFixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

using MessageContent = RegistryFixture;

namespace {

// Hands back the path it was given, so a call can initialise a constant in one line. Missing
// parent folders are made first. The QFile closes as the function returns, so the bytes are on
// disk before a session reads them.
QString writeContentFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A valid PNG padded after its end to exactly `size` bytes.
QByteArray paddedPNG(qsizetype size)
{
    // The size asked for has to be at least the length of the encoded picture, because the
    // function only appends. One flat colour at 32 by 32 compresses to far less than the 2000
    // bytes of the smallest caller.
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Decoders stop at PNG's end chunk, so the zeros change the byte count but not the picture.
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

} // namespace

TEST_F(MessageContent, AnImageUpToTheLimitGoesAsItIsAndALargerOneAsJPEG)
{
    // The pair sits on both sides of the limit: 409600 bytes is 400 × 1024 and still passes, one
    // byte more does not.
    const QString fits = writeContentFile(dir.path() + "/fits.png", paddedPNG(409600));
    const QString over = writeContentFile(dir.path() + "/over.png", paddedPNG(409601));
    const Json blocks = HarnessSession::blocks(
        "", {HarnessAttachment {QUuid::createUuid(), QUrl::fromLocalFile(fits), true, std::nullopt},
             HarnessAttachment {QUuid::createUuid(), QUrl::fromLocalFile(over), true, std::nullopt}});
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0]["source"]["media_type"], "image/png");
    // Base64 turns each started group of three bytes into four characters: (409600 + 2) / 3 is
    // 136534, times 4 is 546136. A picture encoded anew would not give this length.
    EXPECT_EQ(blocks[0]["source"]["data"].get<std::string>().size(), 4 * ((409600 + 2) / 3));
    EXPECT_EQ(blocks[1]["source"]["media_type"], "image/jpeg");
    EXPECT_EQ(blocks[2], Json({{"type", "text"},
                               {"text", ("Attached:\n- " + fits + " (image)\n- " + over + " (image)").toStdString()}}))
        << "an empty message is its list of attachments";
}

TEST_F(MessageContent, AnImageThatIsAFIFOIsLeftOutUnwaited)
{
    // Something else put a FIFO where the picked picture was; no one writes to it.
    const QString pipe = dir.path() + "/pipe.png";
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open here
    // would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString fits = writeContentFile(dir.path() + "/fits.png", paddedPNG(2000));
    const Json blocks = HarnessSession::blocks(
        "look", {HarnessAttachment {QUuid::createUuid(), QUrl::fromLocalFile(pipe), true, std::nullopt},
                 HarnessAttachment {QUuid::createUuid(), QUrl::fromLocalFile(fits), true, std::nullopt}});
    // The skipped attachment must not take the one after it along: one image block remains, and
    // the text still comes last.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]["source"]["media_type"], "image/png");
    EXPECT_EQ(blocks[1]["type"], "text");
}

TEST_F(MessageContent, AQueuedTurnsAttachmentsAreReadBack)
{
    const QString picture = writeContentFile(dir.path() + "/shot.png", paddedPNG(2000));
    // The content is plain text, so only the file name can mark this one as an image.
    const QString photo = writeContentFile(dir.path() + "/photo.heic", "not decodable here");
    const QString notes = writeContentFile(dir.path() + "/notes.txt", "text");
    EngineTurn turn;
    turn.attachments = {QUrl::fromLocalFile(picture), QUrl::fromLocalFile(photo), QUrl::fromLocalFile(notes)};
    const std::vector<HarnessAttachment> attachments = HarnessSession::queuedAttachments(turn);
    ASSERT_EQ(attachments.size(), 3u);
    EXPECT_TRUE(attachments[0].isImage);
    // Asserted rather than expected, because the next line dereferences it.
    ASSERT_TRUE(attachments[0].thumbnail);
    EXPECT_EQ(attachments[0].thumbnail->size(), QSize(32, 32));
    EXPECT_TRUE(attachments[1].isImage) << "an image by its name";
    EXPECT_FALSE(attachments[1].thumbnail) << "that cannot be shown here";
    EXPECT_FALSE(attachments[2].isImage);
    EXPECT_NE(attachments[0].id, HarnessSession::queuedAttachments(turn)[0].id) << "fresh ids each time";
}

TEST_F(MessageContent, AnAnswerIsDeliveredWhenItsQuestionIsGone)
{
    HarnessSession& session = make();
    UserQuestionRequest request;
    request.id = "q1";
    request.questions = {{.question = "Which database?", .header = "Database", .options = {{"SQLite", ""}}}};
    session.setUserQuestions({request});
    // No engine runs to take it: the question stays open.
    EXPECT_FALSE(session.answerQuestionDelivered("q1", {{"Which database?", "SQLite"}}).result());
    // A failed delivery must leave the question in place, or the user could not answer again.
    EXPECT_EQ(session.userQuestions().size(), 1u);
    // An unknown id counts as delivered, since there is no question left to keep open.
    EXPECT_TRUE(session.answerQuestionDelivered("gone", {}).result());

    // Four items make two turns: u1 and u2 count, the assistant's reply and the context item do
    // not.
    session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "one"), assistant("a1", "ok"),
                      HarnessItem("c1", HarnessItem::Kind::context, "context"),
                      HarnessItem("u2", HarnessItem::Kind::user, "two")});
    EXPECT_EQ(session.turnCount(), 2);
}
