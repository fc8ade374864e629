/*
 * Checks the shared editor registry, which keeps documents apart by host id and path, using local
 * files and a fake server backed by a temporary folder. The fixture's helpers open documents and
 * note their keys; its destructor closes them and resets the connection of host "h", because the
 * registries outlive a single test. Server reads land later, so the tests wait for a text or a
 * load error before they edit, reconnect or save. Some tests also send watch events by hand and
 * count the calls the fake server has recorded.
 */
#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/Project.h"
#include "app/Views/EditorHost/CodeEditorHost.h"
#include "core/Host/LocalHost.h"
#include "tests/app/Editor/EditorDocumentWaits.h"
#include "tests/support/FakeRemoteHost.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using mirovanti::test::FakeRemoteHost;

namespace {

// A failed ASSERT leaves only this helper, and the calling test goes on. The file is flushed and
// closed as it goes out of scope, so a host can read the bytes once this returns.
void registryTestWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that can't be opened gives the same empty array as an empty file, so compare the result
// with bytes that aren't empty.
QByteArray registryTestRead(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

class EditorRegistryTest : public testing::Test {
protected:
    QTemporaryDir local;
    QTemporaryDir server;
    // Takes server.path(), so it has to stay declared below `server`: members are initialised in
    // the order of their declaration.
    std::shared_ptr<FakeRemoteHost> remote = std::make_shared<FakeRemoteHost>(QStringLiteral("h"), server.path());
    EditorRegistry& registry = EditorRegistry::shared();
    std::vector<EditorFileKey> opened;

    // Runs before the members are destroyed, so both folders and the fake server still exist while
    // the documents close. It also runs after a failed ASSERT, so a failing test leaves no open
    // documents to the next one.
    ~EditorRegistryTest() override
    {
        for (const EditorFileKey& key : opened)
            registry.close(key.hostID, key.path);
        HostRegistry::shared().setConnection(QStringLiteral("h"), HostConnectionState {});
    }
    EditorDocument& openRemote(const QString& path, std::shared_ptr<ProjectHost> host = {})
    {
        opened.push_back({QStringLiteral("h"), path});
        // The text may not have arrived when this returns; callers wait for it with QTRY_COMPARE
        // before they rely on it.
        EditorDocument& document = registry.document(path, host ? host : remote);
        return document;
    }
    // Once its read has landed.
    EditorDocument& openLocal(const QString& path)
    {
        opened.push_back({QStringLiteral("local"), path});
        return test::loaded(registry.open(path));
    }
};

TEST_F(EditorRegistryTest, OnePathHereAndOnAServerIsTwoDocuments)
{
    const QString path = local.filePath(QStringLiteral("a.txt"));
    registryTestWrite(path, "here\n");
    // remote->local() maps a server path to its file under the server folder, so one path string
    // names two files with different bytes.
    registryTestWrite(remote->local(path), "there\n");
    EditorDocument& here = openLocal(path);
    EditorDocument& there = openRemote(path);
    ASSERT_NE(&here, &there);
    QTRY_COMPARE(there.text(), QStringLiteral("there\n"));
    EXPECT_EQ(here.text(), QStringLiteral("here\n"));
    EXPECT_EQ(registry.find(QStringLiteral("h"), path), &there);
    EXPECT_EQ(registry.document(path), &here);

    here.setText(QStringLiteral("here 2\n"));
    // The edit marks only the pair of "local" and this path. The server's document has the same
    // path but stays out of the set.
    EXPECT_EQ(registry.dirtyFiles(), (QSet<EditorFileKey> {{QStringLiteral("local"), path}}));
    EXPECT_TRUE(registry.dirtyPaths(QStringLiteral("h")).isEmpty());
    ASSERT_TRUE(test::saveAndWait(here));
    EXPECT_EQ(registryTestRead(path), QByteArray("here 2\n"));
    EXPECT_EQ(registryTestRead(remote->local(path)), QByteArray("there\n")) << "the server's file is not written";
}

TEST_F(EditorRegistryTest, StartingTheWatchTwiceMakesOneTimer)
{
    registry.startWatching();
    registry.startWatching();
    EXPECT_TRUE(registry.isWatching());
    // Only direct children are counted, so a timer owned by some object below the registry can't
    // disturb the result.
    EXPECT_EQ(registry.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(EditorRegistryTest, ClosingAProjectKeepsAFileAnotherProjectOfItsHostLists)
{
    const QString shared = local.filePath(QStringLiteral("shared.txt"));
    const QString own = local.filePath(QStringLiteral("own.txt"));
    registryTestWrite(shared, "s");
    registryTestWrite(own, "o");
    openLocal(shared);
    openLocal(own);
    Project closing;
    closing.editorFiles = {shared, own};
    // The callback says whether a key is still in use elsewhere. It answers true for `shared`,
    // which stays open, and false for `own`, which is closed although both are in the project's
    // list.
    registry.closeAll(closing, [&](const EditorFileKey& key) { return key.path == shared; });
    EXPECT_NE(registry.document(shared), nullptr);
    EXPECT_EQ(registry.document(own), nullptr);
}

TEST_F(EditorRegistryTest, AServerThatReconnectsMovesItsDocuments)
{
    const QString unreadable = QStringLiteral("/srv/missing.txt");
    const QString clean = QStringLiteral("/srv/clean.txt");
    const QString dirty = QStringLiteral("/srv/dirty.txt");
    registryTestWrite(remote->local(clean), "clean 1\n");
    registryTestWrite(remote->local(dirty), "dirty 1\n");
    EditorDocument& missing = openRemote(unreadable);
    EditorDocument& cleanDocument = openRemote(clean);
    EditorDocument& dirtyDocument = openRemote(dirty);
    // All three reads must have ended first: one document then holds an error, one is clean, and
    // one can be edited without a late read landing on the edit.
    QTRY_VERIFY(missing.loadError().has_value());
    QTRY_COMPARE(cleanDocument.text(), QStringLiteral("clean 1\n"));
    QTRY_COMPARE(dirtyDocument.text(), QStringLiteral("dirty 1\n"));
    dirtyDocument.setText(QStringLiteral("mine\n"));

    HostRegistry::shared().setConnection(QStringLiteral("h"), HostConnectionState {});
    // The new host has the same id and folder but is another object, so the writes below, made
    // through the old host's path mapping, are what it will read.
    auto reconnected = std::make_shared<FakeRemoteHost>(QStringLiteral("h"), server.path());
    registryTestWrite(remote->local(unreadable), "found\n");
    registryTestWrite(remote->local(clean), "clean 2\n");
    registryTestWrite(remote->local(dirty), "dirty 2\n");
    HostRegistry::shared().setConnection(QStringLiteral("h"), HostConnectionState {HostConnectionState::Kind::connected},
                                         reconnected);
    // The host is compared without waiting, since the documents move within setConnection(). Their
    // new text needs a read and is waited for.
    EXPECT_EQ(missing.host(), reconnected);
    EXPECT_EQ(cleanDocument.host(), reconnected);
    QTRY_COMPARE(missing.text(), QStringLiteral("found\n"));
    EXPECT_FALSE(missing.loadError());
    QTRY_COMPARE(cleanDocument.text(), QStringLiteral("clean 2\n"));
    // Checked after the clean document has reloaded. The edited one keeps "mine" although its file
    // now holds "dirty 2", and no conflict is flagged at this point.
    EXPECT_EQ(dirtyDocument.text(), QStringLiteral("mine\n"));
    EXPECT_FALSE(dirtyDocument.conflictsWithDisk());
    EXPECT_TRUE(dirtyDocument.isDirty());
}

TEST_F(EditorRegistryTest, AServersWatchReloadsOnAWriteOfTheFileOnly)
{
    // Set before the document opens, because the watch is asked for as part of opening it.
    remote->offersWatches = true;
    const QString path = QStringLiteral("/srv/app/a.txt");
    registryTestWrite(remote->local(path), "one\n");
    EditorDocument& document = openRemote(path);
    QTRY_COMPARE(document.text(), QStringLiteral("one\n"));
    QTRY_COMPARE(int(remote->watches().size()), 1);
    const auto watch = remote->watches().front();
    // The watch covers the folder, not the file, so events for siblings arrive too and have to be
    // filtered by path.
    EXPECT_EQ(watch->path, QStringLiteral("/srv/app"));
    const auto stats = [&] { return int(remote->calls().filter(QStringLiteral("stat ")).size()); };

    int before = stats();
    watch->send(QStringLiteral("/srv/app/sibling.txt"));
    // Gives a queued reaction the chance to run; without it the unchanged count would prove
    // nothing.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(stats(), before) << "a sibling's event asks nothing";

    registryTestWrite(remote->local(path), "two\n");
    // "one\n" and "two\n" are both four bytes long, so size can't show the change. A time five
    // seconds ahead differs from the first write's even if both writes fall in the same clock
    // tick.
    const QDateTime later = QDateTime::currentDateTime().addSecs(5);
    {
        QFile file(remote->local(path));
        file.open(QIODevice::ReadWrite);
        file.setFileTime(later, QFileDevice::FileModificationTime);
    }
    before = stats();
    watch->send(path);
    QTRY_COMPARE(document.text(), QStringLiteral("two\n"));
    EXPECT_EQ(remote->calls().filter(QStringLiteral("stat ")).size() - before, 2) << "one stat, then the reload's own";

    registry.close(QStringLiteral("h"), path);
    // The document is already closed, so its key is dropped and the destructor doesn't close it
    // again.
    opened.clear();
    EXPECT_TRUE(watch->cancelled);
}

TEST_F(EditorRegistryTest, AfterCloseAWatchEventIsIgnored)
{
    remote->offersWatches = true;
    const QString path = QStringLiteral("/srv/b.txt");
    registryTestWrite(remote->local(path), "b\n");
    // Built directly rather than through the registry, so the test calls close() itself and
    // `opened` stays empty.
    EditorDocument document(path, remote);
    QTRY_COMPARE(document.text(), QStringLiteral("b\n"));
    QTRY_COMPARE(int(remote->watches().size()), 1);
    const auto watch = remote->watches().front();
    document.close();
    const int calls = int(remote->calls().size());
    watch->send(path);
    QCoreApplication::processEvents();
    EXPECT_EQ(int(remote->calls().size()), calls);
}

TEST_F(EditorRegistryTest, AFailedWriteOnAServerKeepsTheEditsAndSaveAllNamesIt)
{
    const QString good = QStringLiteral("/srv/good.txt");
    const QString bad = QStringLiteral("/srv/bad.txt");
    registryTestWrite(remote->local(good), "g\n");
    registryTestWrite(remote->local(bad), "b\n");
    EditorDocument& goodDocument = openRemote(good);
    EditorDocument& badDocument = openRemote(bad);
    QTRY_COMPARE(badDocument.text(), QStringLiteral("b\n"));
    QTRY_COMPARE(goodDocument.text(), QStringLiteral("g\n"));
    // `bad` is captured by value because the hook lives in the fixture's host, which outlasts this
    // function's locals. Only that one path is refused.
    remote->beforeWrite = [bad](const QString& path) {
        if (path == bad)
            throw HostError::permissionDenied(path);
    };
    goodDocument.setText(QStringLiteral("g2\n"));
    badDocument.setText(QStringLiteral("b2\n"));

    QFuture<std::vector<EditorRegistry::SaveFailure>> saving = registry.saveAll();
    QTRY_VERIFY(saving.isFinished());
    const auto failures = saving.result();
    // One refused file doesn't stop the other from being saved, and the result lists failures
    // only.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, bad);
    EXPECT_EQ(failures[0].reason, QStringLiteral("You don’t have permission to save the file “bad.txt” in the folder “srv”."));
    EXPECT_TRUE(badDocument.isDirty());
    EXPECT_EQ(badDocument.saveError(), failures[0].reason);
    EXPECT_FALSE(goodDocument.isDirty());
    EXPECT_EQ(registryTestRead(remote->local(good)), QByteArray("g2\n"));
}

TEST_F(EditorRegistryTest, TheHostViewShowsADocumentAgainAsItWasLeft)
{
    const QString first = local.filePath(QStringLiteral("first.swift"));
    const QString second = local.filePath(QStringLiteral("second.swift"));
    QByteArray lines;
    // 200 lines are far more than a view 300 pixels high can show, so the scroll bar has a range
    // to move in.
    for (int line = 0; line < 200; ++line)
        lines += "let v" + QByteArray::number(line) + " = 1\n";
    registryTestWrite(first, lines);
    registryTestWrite(second, "let b = 2\n");
    EditorDocument& a = openLocal(first);
    EditorDocument& b = openLocal(second);
    CodeEditorHost host;
    host.resize(500, 300);
    host.show();
    host.showDocument(a, QStringLiteral("t1"));
    QTextCursor cursor = a.textView()->textCursor();
    cursor.setPosition(100);
    cursor.setPosition(120, QTextCursor::KeepAnchor);
    a.textView()->setTextCursor(cursor);
    a.textView()->verticalScrollBar()->setValue(40);
    // A scroll bar clamps what it is given, so the value is read back instead of taking 40 for
    // granted.
    const int scroll = a.textView()->verticalScrollBar()->value();

    host.showDocument(b, QStringLiteral("t1"));
    EXPECT_EQ(host.hosted(), b.contentView());
    // The replaced view is detached, not deleted: its document keeps it, and with it the selection
    // from 100 to 120 and the scroll position checked below.
    EXPECT_EQ(a.contentView()->parentWidget(), nullptr);
    host.showDocument(a, QStringLiteral("t2"));
    EXPECT_EQ(host.hosted(), a.contentView());
    EXPECT_EQ(a.textView()->textCursor().selectionStart(), 100);
    EXPECT_EQ(a.textView()->textCursor().selectionEnd(), 120);
    EXPECT_EQ(a.textView()->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(host.appearanceToken(), QStringLiteral("t2"));
}

} // namespace
