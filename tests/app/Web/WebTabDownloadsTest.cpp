// Files a tab's pages hand over: saved in the Downloads folder without
// overwriting anything, listed with their progress, and stopped with the tab.

#include "app/Models/BrowserProfiles.h"
#include "app/Models/BrowserTab.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"

#include "core/Foundation/Defaults.h"
#include "core/Web/DownloadsStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Answers "/file/<name>" with the whole file, "/nolength/<name>" without a
// length, and "/slow/<name>" with a first part only, holding the last 1,000
// bytes back until `finishHeld`.
struct DownloadServer {
    QTcpServer server;
    // Sockets of "slow" replies that are still open. The server owns them as their parent; the
    // list only remembers which ones to finish.
    QList<QTcpSocket*> held;
    QByteArray body = QByteArray(3000, 'd');

    DownloadServer()
    {
        // No port is given, so the system picks a free one, and `address` reads it back.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }

    void answer(QTcpSocket* socket)
    {
        const QByteArray head = socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        const QString target = QString::fromLatin1(head.split(' ').value(1));
        // The target starts with a slash, so section 0 is empty and the kind is section 1:
        // "/file/report.pdf" gives "file".
        const QByteArray kind = target.section('/', 1, 1).toLatin1();
        // Decoded only after the split, so an encoded slash stays within the name:
        // "/file/..%2F..%2Fx" is announced as "../../x".
        const QByteArray name = QByteArray::fromPercentEncoding(target.section('/', 2).toLatin1());
        QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                           "Content-Disposition: attachment; filename=\""
            + name + "\"\r\nConnection: close\r\n";
        // Without a Content-Length the end of the body is marked by the connection closing.
        if (kind == "nolength") {
            socket->write(reply + "\r\n" + body);
            socket->disconnectFromHost();
        } else if (kind == "slow") {
            // Announces 4000 bytes but sends 3000, so the download cannot complete until
            // `finishHeld` sends the rest.
            socket->write(reply + "Content-Length: " + QByteArray::number(body.size() + 1000) + "\r\n\r\n" + body);
            held.append(socket);
        } else {
            socket->write(reply + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        }
    }

    void finishHeld()
    {
        // The exchange empties `held` before the loop, so a second call finds nothing and no
        // socket is finished twice.
        for (QTcpSocket* socket : std::exchange(held, {})) {
            socket->write(QByteArray(1000, 'e'));
            socket->disconnectFromHost();
        }
    }

    // The path goes in last: a "%2F" in it would otherwise be taken for the place marker %2 by the
    // next arg().
    QString address(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path); }
};

struct WebTabDownloads : ::testing::Test {
    QTemporaryDir folders {home() + QStringLiteral("/downloads-XXXXXX")};
    QString downloads;
    DownloadServer files;
    Defaults defaults {QStringLiteral("test.webDownloads")};
    BrowserProfiles profiles {defaults};
    std::unique_ptr<WebRegistry> registry;
    BrowserTab shownTab;

    void SetUp() override
    {
        // The desktop names the Downloads folder in the user's folder list.
        downloads = folders.filePath("Downloads");
        // The folder has to exist before `writeExisting` opens files in it, as opening a file
        // creates no folders.
        QDir().mkpath(downloads);
        QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + downloads.toUtf8() + "\"\n");
        dirs.close();
        registry = std::make_unique<WebRegistry>(profiles, folders.filePath("WebProfiles"));
    }

    // Runs before the members are destroyed, so the profiles and the server are still there while
    // the registry shuts down.
    void TearDown() override { registry->shutDown(); }

    WebController& tab() { return *registry->controller(shownTab); }

    // The store is shared by the whole process, so it may still list downloads of earlier tests,
    // and the first match wins. The tests therefore use different file names. Null means not
    // listed yet, which the waits rely on.
    const DownloadItem* item(const QString& title)
    {
        for (const DownloadItem& item : DownloadsStore::shared().items())
            if (item.title == title)
                return &item;
        return nullptr;
    }

    void writeExisting(const QString& name)
    {
        QFile file(QDir(downloads).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Differs from the served body of 'd' bytes, so an overwritten file would show.
        file.write("mine");
    }
};

TEST_F(WebTabDownloads, FilesLandBesideExistingOnesWithoutOverwriting)
{
    writeExisting("report.pdf");
    writeExisting("archive.tar.gz");
    WebController& controller = tab();
    // The rows run in order and build on each other: "report 2.pdf" from the first is why the
    // second gets 3. The number goes before the last suffix only, hence "archive.tar 2.gz". In the
    // last row the steps up are dropped and the file stays in the Downloads folder as "x".
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {"/file/report.pdf", "report 2.pdf"},
        {"/file/report.pdf", "report 3.pdf"},
        {"/file/archive.tar.gz", "archive.tar 2.gz"},
        {"/file/..%2F..%2Fx", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        controller.webView()->setUrl(QUrl(files.address(c.path)));
        const QString expected = QDir(downloads).filePath(c.expected);
        // lastDownload still holds the previous row's path until this file is done, so the wait is
        // for the exact path and not for just any value.
        ASSERT_TRUE(waitUntil([&] { return controller.lastDownload() == expected; }));
        const DownloadItem* done = item(c.expected);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->state, DownloadItem::State::completed);
        EXPECT_EQ(done->bytesDone, 3000);
        EXPECT_EQ(done->totalBytes, 3000);
        EXPECT_EQ(done->url, files.address(c.path));
    }
    QFile kept(QDir(downloads).filePath("report.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
    EXPECT_TRUE(registry->downloadingTabs.isEmpty());
}

TEST_F(WebTabDownloads, AResponseWithoutALengthHasNoKnownTotal)
{
    WebController& controller = tab();
    controller.webView()->setUrl(QUrl(files.address("/nolength/free.bin")));
    ASSERT_TRUE(waitUntil([&] { return item("free.bin") != nullptr; }));
    // -1 stands for an unknown total, and the bytes received are still counted below.
    EXPECT_EQ(item("free.bin")->totalBytes, -1);
    ASSERT_TRUE(waitUntil([&] { return controller.lastDownload().has_value(); }));
    EXPECT_EQ(item("free.bin")->bytesDone, 3000);
}

TEST_F(WebTabDownloads, TheTabStaysBusyUntilItsLastDownloadEndsAndClosingItCancels)
{
    WebController& controller = tab();
    const QUuid id = controller.sessionID();
    // Two downloads of one name at once write two files.
    controller.webView()->setUrl(QUrl(files.address("/slow/a.bin")));
    // Waits until the first download is listed, so it is certain which of the two gets the plain
    // name and which the number.
    ASSERT_TRUE(waitUntil([&] { return item("a.bin") != nullptr; }));
    controller.webView()->setUrl(QUrl(files.address("/slow/a.bin")));
    ASSERT_TRUE(waitUntil([&] { return item("a 2.bin") != nullptr; }));
    EXPECT_TRUE(registry->downloadingTabs.contains(id));
    ASSERT_TRUE(waitUntil([&] { return item("a.bin")->bytesDone > 0 && item("a 2.bin")->bytesDone > 0; }));
    // The 3000 bytes sent and the 1000 held back. The server never sends the rest in this test, so
    // neither download can end by itself before it is cancelled.
    EXPECT_EQ(item("a.bin")->totalBytes, 4000);

    // The first one stopped from the list: the tab still downloads.
    DownloadsStore::shared().cancel(item("a.bin")->id);
    ASSERT_TRUE(waitUntil([&] { return item("a.bin")->state == DownloadItem::State::cancelled; }));
    EXPECT_TRUE(registry->downloadingTabs.contains(id));

    // Closing the tab stops the other and lists it as cancelled.
    const QUuid second = item("a 2.bin")->id;
    // The checks that follow do not wait: by the time close returns, the tab is no longer marked,
    // the download is listed as cancelled and its canceller is gone.
    registry->close(id);
    EXPECT_FALSE(registry->downloadingTabs.contains(id));
    EXPECT_EQ(item("a 2.bin")->state, DownloadItem::State::cancelled);
    EXPECT_FALSE(DownloadsStore::shared().hasCanceller(second));
}

TEST_F(WebTabDownloads, FinishingTheLastOfTwoDownloadsFreesTheTab)
{
    WebController& controller = tab();
    const QUuid id = controller.sessionID();
    controller.webView()->setUrl(QUrl(files.address("/slow/long.bin")));
    ASSERT_TRUE(waitUntil([&] { return item("long.bin") != nullptr; }));
    controller.webView()->setUrl(QUrl(files.address("/file/short.bin")));
    // Only the short file can set this, as the long one is still held back. One download has
    // ended, yet the tab stays marked because of the other.
    ASSERT_TRUE(waitUntil([&] { return controller.lastDownload().has_value(); }));
    EXPECT_TRUE(registry->downloadingTabs.contains(id));
    files.finishHeld();
    ASSERT_TRUE(waitUntil([&] { return item("long.bin")->state == DownloadItem::State::completed; }));
    EXPECT_EQ(item("long.bin")->bytesDone, 4000);
    // The long file was started first but ended last: lastDownload follows the order of ending.
    EXPECT_EQ(controller.lastDownload(), QDir(downloads).filePath("long.bin"));
    EXPECT_FALSE(registry->downloadingTabs.contains(id));
}

} // namespace
