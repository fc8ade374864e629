// The copies here of a remote conversation's attachments: rows name them
// instead of the server's paths, missing ones download once each in pieces
// from a host daemon on this machine's loopback, and files to send are
// checked before they are read.

#include "tests/app/Registry/ServerProjectFixture.h"

#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Remote/RemoteAttachmentStore.h"
#include "core/Host/HostError.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/HostdWire.h"
#include "core/Host/SessionRuntime.h"
#include "core/Models/AppPaths.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Only a path made of this folder, a UUID and a single file name counts as an upload that can have
// a copy here.
const QString uploads = QStringLiteral("/home/u/.local/share/mirovanti/hostd/uploads/");
// Written in lower case as in the server's paths, while the copies lie in a folder named in upper
// case; cache() does the conversion.
const QString lowerID = QStringLiteral("0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5b");

// The fixture has a store of its own in a temporary folder. The daemon answers by exact request
// target, so each range a download is expected to read has to be served separately.
class RemoteAttachments : public ServerProjectFixture {
protected:
    // The copy keeps the upload's id, in upper case, and its file name: a server path ending in
    // 0f8e.../shot.png becomes 0F8E.../shot.png under the store's directory.
    QString cache(const QString& name) const { return store.directory + "/" + lowerID.toUpper() + "/" + name; }
    // Answers the read of `length` bytes at `offset` of a server file.
    void serve(const QString& path, qint64 offset, qint64 length, const QByteArray& bytes)
    {
        // The range is given as start and end, so a length has to be added to its offset.
        host->daemon.answer(HostdRoutes::readFile(path, HostByteRange { offset, offset + length }), { { 200, bytes } });
    }
    QString readTarget(const QString& path, qint64 offset, qint64 length) const
    {
        return HostdRoutes::readFile(path, HostByteRange { offset, offset + length }).target();
    }
    std::size_t reads() const
    {
        // Counts over the whole test, so later expectations include the reads of earlier steps.
        std::size_t count = 0;
        for (const auto& received : host->daemon.received())
            count += received.request.target.startsWith("/fs/read") ? 1 : 0;
        return count;
    }
    static unsigned mode(const QString& path)
    {
        struct stat status { };
        // A file that cannot be examined gives 0, which matches none of the expected modes. The
        // mask leaves only the permission bits.
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
    }
    static bool finishedWith(QFuture<bool> ready)
    {
        EXPECT_TRUE(waitUntil([&] { return ready.isFinished(); }));
        // result() is asked only once the future has finished, as it would block otherwise. False
        // therefore covers both a wait that ran out, which also fails the check above, and a
        // download that ended without a copy.
        return ready.isFinished() && ready.result();
    }

    // Declared before store because members are initialized in order of declaration and the
    // store's path is taken from this folder.
    QTemporaryDir temporary;
    RemoteAttachmentStore store { temporary.path() + "/attachments/remote" };
};

} // namespace

TEST_F(RemoteAttachments, AttachmentBlocksNameTheCopiesHere)
{
    const QString shot = uploads + lowerID + "/shot.png";
    struct Case {
        const char* name;
        QString text;
        QString localized;
    };
    // An empty third value means that the text has to come back unchanged. Of two Attached:
    // headers only the last opens a block, so the path under the first keeps the server's form,
    // and a header has to begin its line.
    const Case cases[] = {
        { "only a block", "Attached:\n- " + shot + " (image)", "Attached:\n- " + cache("shot.png") + " (image)" },
        { "after text", "look\n\nAttached:\n- " + shot + "\n- /etc/hosts",
            "look\n\nAttached:\n- " + cache("shot.png") + "\n- /etc/hosts" },
        { "the last header counts", "a\n\nAttached:\n- " + shot + "\n\nAttached:\n- " + uploads + lowerID + "/b.txt",
            "a\n\nAttached:\n- " + shot + "\n\nAttached:\n- " + cache("b.txt") },
        { "three pieces", "Attached:\n- " + uploads + lowerID + "/sub/shot.png", "" },
        { "not a UUID", "Attached:\n- " + uploads + "not-a-uuid/shot.png", "" },
        { "name .", "Attached:\n- " + uploads + lowerID + "/.", "" },
        { "name ..", "Attached:\n- " + uploads + lowerID + "/..", "" },
        { "no name", "Attached:\n- " + uploads + lowerID + "/", "" },
        { "no header", "- " + shot, "" },
        { "header inside a line", "see Attached:\n- " + shot, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(store.localize(c.text, nullptr), c.localized.isEmpty() ? c.text : c.localized) << c.name;
    // A download started by mistake gets time to reach the daemon; checking at once could miss it.
    settle(50);
    EXPECT_TRUE(host->daemon.received().empty()) << "no client, no download";
}

TEST_F(RemoteAttachments, AMissingCopyDownloadsOnceAndReadyWaitsForIt)
{
    const QString path = uploads + lowerID + "/shot.png";
    // Four bytes come back for a much longer range. A short piece marks the end of the file, so
    // one read is enough.
    serve(path, 0, HostdWire::maxReadBytes, "PNG!");
    // Holding the reply keeps the first download under way while the second localize() and ready()
    // ask for the same file.
    host->daemon.hold(readTarget(path, 0, HostdWire::maxReadBytes));
    const QString text = "Attached:\n- " + path + " (image)";
    store.localize(text, host->client);
    store.localize(text, host->client);
    QFuture<bool> ready = store.ready(cache("shot.png"));
    ASSERT_TRUE(waitUntil([&] { return reads() == 1; }));
    EXPECT_FALSE(ready.isFinished());
    host->daemon.release(readTarget(path, 0, HostdWire::maxReadBytes));
    EXPECT_TRUE(finishedWith(ready));
    EXPECT_EQ(reads(), 1u) << "one download for both pages";
    QFile copy(cache("shot.png"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "PNG!");
    // File and folders are open to their owner alone, whatever the mode of the file on the server
    // was.
    EXPECT_EQ(mode(cache("shot.png")), 0600u);
    EXPECT_EQ(mode(QFileInfo(copy).path()), 0700u);
    EXPECT_EQ(mode(store.directory), 0700u);

    store.localize(text, host->client);
    settle(50);
    EXPECT_EQ(reads(), 1u) << "a copy present is never downloaded again";
}

TEST_F(RemoteAttachments, DownloadsReadInPiecesUpToTheLimit)
{
    const QString whole = uploads + lowerID + "/eight.bin";
    // A piece as long as the range asked for leaves open whether more follows. The second read,
    // empty here, is what ends the download.
    serve(whole, 0, HostdWire::maxReadBytes, QByteArray(HostdWire::maxReadBytes, 'a'));
    serve(whole, HostdWire::maxReadBytes, HostdWire::maxReadBytes, "");
    store.localize("Attached:\n- " + whole, host->client);
    EXPECT_TRUE(finishedWith(store.ready(cache("eight.bin"))));
    EXPECT_EQ(reads(), 2u) << "the second read comes back empty";
    EXPECT_EQ(QFileInfo(cache("eight.bin")).size(), HostdWire::maxReadBytes);

    const QString large = uploads + lowerID + "/large.bin";
    const QByteArray piece(HostdWire::maxReadBytes, 'b');
    // Full pieces are served up to the upload limit. The read after that asks for a single byte:
    // if one comes, the file is larger than allowed, and nothing has to be fetched beyond it.
    for (qint64 offset = 0; offset < HostdWire::maxUploadBytes; offset += HostdWire::maxReadBytes)
        serve(large, offset, HostdWire::maxReadBytes, piece);
    serve(large, HostdWire::maxUploadBytes, 1, "!");
    store.localize("Attached:\n- " + large, host->client);
    EXPECT_FALSE(finishedWith(store.ready(cache("large.bin"))));
    EXPECT_FALSE(QFileInfo::exists(cache("large.bin"))) << "a file past the limit writes nothing";
    // Shows that the refusal came from reading that one byte past the limit and not from an
    // earlier failure.
    EXPECT_EQ(host->daemon.requestsFor(readTarget(large, HostdWire::maxUploadBytes, 1)).size(), 1u);
}

TEST_F(RemoteAttachments, OnlyUploadsAreKept)
{
    // Even the store's directory must not appear, so the path is judged before any folder is made.
    store.keep("bytes", UploadedAttachment { "u1", "/tmp/elsewhere/shot.png" });
    EXPECT_FALSE(QFileInfo::exists(store.directory)) << "a reply outside the uploads folder writes nothing";
    store.keep("bytes", UploadedAttachment { "u2", uploads + lowerID + "/shot.png" });
    // The copy's place follows from the server path in the reply, the same one localize() would
    // name; the attachment id u2 plays no part in it.
    QFile copy(cache("shot.png"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "bytes");
}

TEST_F(RemoteAttachments, FilesToSendAreCheckedBeforeTheyAreRead)
{
    // The limit itself is allowed; one byte more is the first size refused.
    EXPECT_NO_THROW(RemoteAttachmentStore::checkSize("a.bin", HostdWire::maxUploadBytes));
    try {
        RemoteAttachmentStore::checkSize("a.bin", HostdWire::maxUploadBytes + 1);
        ADD_FAILURE() << "one byte past the limit passed";
    } catch (const HostError& error) {
        const QString text = QString::fromUtf8(error.what());
        // The message is checked around its two sizes, so their formatting can change without
        // breaking this.
        EXPECT_TRUE(text.startsWith("a.bin is too large to send to the server (")) << text.toStdString();
        EXPECT_TRUE(text.contains("; the limit is ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(" per file)")) << text.toStdString();
    }

    const QString exact = temporary.path() + "/exact.bin";
    QFile file(exact);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // resize() gives the file its length without writing that much data.
    ASSERT_TRUE(file.resize(HostdWire::maxUploadBytes));
    file.close();
    EXPECT_EQ(RemoteAttachmentStore::readForUpload(exact).size(), HostdWire::maxUploadBytes);
    ASSERT_TRUE(file.resize(HostdWire::maxUploadBytes + 1));
    EXPECT_THROW(RemoteAttachmentStore::readForUpload(exact), HostError);

    const QString fifo = temporary.path() + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does here. The clock shows that the refusal comes without such a wait.
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(RemoteAttachmentStore::readForUpload(fifo), HostError) << "a FIFO is not read";
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_THROW(RemoteAttachmentStore::readForUpload(temporary.path() + "/missing.txt"), HostError);
}

TEST_F(RemoteAttachments, RowsFromTheHostNameTheCopies)
{
    HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
    mirror.remoteLink->created = true;
    const std::string path = (uploads + lowerID + "/shot.png").toStdString();
    // The same path stands in a user, a context and an assistant row, so only the kind can make
    // the difference.
    const Json page = { { "items",
                            Json::array({ { { "id", "u1" }, { "kind", "user" }, { "text", "Attached:\n- " + path } },
                                { { "id", "c1" }, { "kind", "context" }, { "text", "Attached:\n- " + path } },
                                { { "id", "a1" }, { "kind", "assistant" }, { "text", "Attached:\n- " + path } } }) },
        { "hasMore", false } };
    // The binding uses the app's own store, so the expected path is built from the support folder
    // and not from the fixture's store.
    const QString cached = AppPaths::support("attachments/remote/" + lowerID.toUpper() + "/shot.png");
    const QString target = "/sessions/" + uuidText(mirror.id) + "/items?limit=200";
    host->daemon.answer(target, { { 200, QByteArray::fromStdString(page.dump()) } });
    QFuture<void> read = host->binding.readItems(mirror);
    ASSERT_TRUE(waitUntil([&] { return read.isFinished(); }));
    ASSERT_EQ(mirror.items().size(), 3u);
    EXPECT_EQ(mirror.items()[0].text(), "Attached:\n- " + cached);
    EXPECT_EQ(mirror.items()[1].text(), "Attached:\n- " + cached);
    EXPECT_EQ(mirror.items()[2].text(), "Attached:\n- " + QString::fromStdString(path)) << "only user and context rows";

    // Earlier pages are fetched by another call and returned instead of being added to the mirror,
    // so the renaming of paths has to be checked for them separately.
    host->daemon.answer(
        HostdRoutes::items(mirror.id, QStringLiteral("u1"), 10), { { 200, QByteArray::fromStdString(page.dump()) } });
    QFuture<RemoteSessionBinding::EarlierPage> older = host->binding.earlierPage(mirror, "u1", 10);
    ASSERT_TRUE(waitUntil([&] { return older.isFinished(); }));
    ASSERT_EQ(older.result().rows.size(), 3u);
    EXPECT_EQ(older.result().rows[0].text(), "Attached:\n- " + cached);
    EXPECT_EQ(older.result().rows[1].text(), "Attached:\n- " + cached);
}
