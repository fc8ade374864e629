#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorDocument.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"
#include "core/Host/OfflineHost.h"
#include "tests/app/Editor/EditorDocumentWaits.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/QueuedWork.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QMimeData>
#include <QFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

std::shared_ptr<ProjectHost> documentTestLocalHost()
{
    return LocalHost::sharedHost();
}

QByteArray documentTestRead(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void documentTestWrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// As `touch -d`: the file's date moved to `date`.
void documentTestTouch(const QString& path, const QDateTime& date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    const timespec times[2] = {{time_t(ms / 1000), long(ms % 1000) * 1000000}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class EditorDocumentTest : public testing::Test {
protected:
    QTemporaryDir folder;
    QString file(const QString& name) const { return folder.filePath(name); }
    // The document of the file, once its read has landed.
    std::unique_ptr<EditorDocument> open(const QString& path)
    {
        auto document = std::make_unique<EditorDocument>(path, documentTestLocalHost());
        EXPECT_TRUE(test::waitForLoad(*document));
        return document;
    }
};

// ---- Byte for byte -----------------------------------------------------------------------------

class EditorDocumentRoundTrip : public EditorDocumentTest, public testing::WithParamInterface<const char*> {};

TEST_P(EditorDocumentRoundTrip, LoadThenSaveKeepsTheBytes)
{
    const QByteArray bytes = QByteArray::fromHex(GetParam());
    const QString path = file(QStringLiteral("f.txt"));
    documentTestWrite(path, bytes);
    auto document = open(path);
    ASSERT_FALSE(document->loadError());
    ASSERT_TRUE(test::saveAndWait(*document));
    EXPECT_EQ(documentTestRead(path).toHex(), bytes.toHex()) << "unchanged";

    // Typing a character and deleting it changes nothing either.
    CodeTextView* view = document->textView();
    view->moveCursor(QTextCursor::End);
    QTest::keyClick(view, Qt::Key_X);
    EXPECT_TRUE(document->isDirty());
    QTest::keyClick(view, Qt::Key_Backspace);
    ASSERT_TRUE(test::saveAndWait(*document));
    EXPECT_EQ(documentTestRead(path).toHex(), bytes.toHex()) << "after typing and deleting";
}

INSTANTIATE_TEST_SUITE_P(Table, EditorDocumentRoundTrip, testing::Values(
    "e90a",                 // Latin-1 é
    "610d62",               // a CR b
    "61e280a862",           // a U+2028 b
    "61e280a962",           // a U+2029 b
    "61c2a062",             // a NBSP b
    "09610a",               // a tab
    "610a62",               // no final line feed
    "f09f9880",             // a surrogate pair
    "efbbbf610a",           // a byte-order mark
    "",                     // empty
    "610d0a620d0a",         // CR LF
    "610d620d0a630d0a"));   // a lone CR beside CR LF

// The marks drawn for a lone CR and U+2029 are pictures of stored bytes: the
// same characters typed or pasted are saved as typed.
class EditorDocumentTypedMarks : public EditorDocumentTest, public testing::WithParamInterface<const char*> {};

TEST_P(EditorDocumentTypedMarks, TypedAndPastedMarksAreSavedAsTyped)
{
    // "a", the character of the case, "b": typed right after that character, which is where
    // the text view would carry its format over.
    const QByteArray special = QByteArray::fromHex(GetParam());
    const QString path = file(QStringLiteral("f.txt"));
    documentTestWrite(path, "a" + special + "b");
    auto document = open(path);
    ASSERT_FALSE(document->loadError());
    CodeTextView* view = document->textView();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(2);
    view->setTextCursor(cursor);
    QTest::sendKeyEvent(QTest::Press, view, Qt::Key_unknown, QStringLiteral("\u21B5"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Press, view, Qt::Key_unknown, QStringLiteral("\u00B6"), Qt::NoModifier);
    ASSERT_TRUE(test::saveAndWait(*document));
    EXPECT_EQ(documentTestRead(path).toHex(), ("a" + special + "\u21B5\u00B6" "b").toHex());

    // Pasted before the "b": the same characters; then a copy of it all, pasted at the end.
    cursor.setPosition(view->document()->characterCount() - 2);
    view->setTextCursor(cursor);
    auto* pasted = new QMimeData;
    pasted->setText(QStringLiteral("\u21B5\u00B6"));
    QApplication::clipboard()->setMimeData(pasted);
    view->paste();
    ASSERT_TRUE(test::saveAndWait(*document));
    EXPECT_EQ(documentTestRead(path).toHex(), ("a" + special + "\u21B5\u00B6\u21B5\u00B6" "b").toHex());
    view->selectAll();
    view->copy();
    view->moveCursor(QTextCursor::End);
    view->paste();
    ASSERT_TRUE(test::saveAndWait(*document));
    const QByteArray once = "a" + special + "\u21B5\u00B6\u21B5\u00B6" "b";
    EXPECT_EQ(documentTestRead(path).toHex(), (once + once).toHex()) << "a copy holds the stored character";
}

INSTANTIATE_TEST_SUITE_P(Table, EditorDocumentTypedMarks, testing::Values(
    "0d",     // a lone CR
    "e280a8", // U+2028
    "e280a9", // U+2029
    "c2a0")); // NBSP

TEST_F(EditorDocumentTest, LineEndsAndEncodingFollowTheFile)
{
    const QString mixed = file(QStringLiteral("mixed.txt"));
    documentTestWrite(mixed, "a\r\nb\nc");
    auto document = open(mixed);
    EXPECT_EQ(document->text(), QStringLiteral("a\nb\nc"));
    ASSERT_TRUE(test::saveAndWait(*document));
    EXPECT_EQ(documentTestRead(mixed), QByteArray("a\r\nb\r\nc"));

    const QString latin = file(QStringLiteral("latin.txt"));
    documentTestWrite(latin, QByteArray::fromHex("e90a"));
    auto latinDocument = open(latin);
    EXPECT_EQ(latinDocument->text(), QStringLiteral("é\n"));
    // Typed as a key whose text is the euro sign.
    QTest::sendKeyEvent(QTest::Press, latinDocument->textView(), Qt::Key_unknown, QStringLiteral("€"), Qt::NoModifier);
    ASSERT_TRUE(test::saveAndWait(*latinDocument));
    EXPECT_EQ(documentTestRead(latin).toHex(), QByteArray("e282acc3a90a")) << "UTF-8 once a character needs it";
}

TEST_F(EditorDocumentTest, TheCaretCountsALoneCarriageReturnAsACharacterOfItsLine)
{
    const QString path = file(QStringLiteral("cr.txt"));
    documentTestWrite(path, "a\rb");
    auto document = open(path);
    document->textView()->moveCursor(QTextCursor::End);
    EXPECT_EQ(document->caretLine(), 1);
    EXPECT_EQ(document->caretColumn(), 4);
}

// ---- Limits and messages -----------------------------------------------------------------------

TEST_F(EditorDocumentTest, SizeAndBinaryLimits)
{
    const QString big = file(QStringLiteral("big.txt"));
    documentTestWrite(big, QByteArray(5'000'000, 'a'));
    EXPECT_FALSE(open(big)->loadError());
    documentTestWrite(big, QByteArray(5'000'001, 'a'));
    auto tooBig = open(big);
    ASSERT_TRUE(tooBig->loadError());
    EXPECT_EQ(*tooBig->loadError(), QStringLiteral("File is too large to open here (5 MB)."));
    EXPECT_TRUE(tooBig->diskModified()) << "its date is recorded all the same";
    EXPECT_FALSE(test::saveAndWait(*tooBig));

    const QString binary = file(QStringLiteral("bin"));
    QByteArray bytes(5000, 'a');
    bytes[4095] = '\0';
    documentTestWrite(binary, bytes);
    EXPECT_EQ(open(binary)->loadError(), QStringLiteral("Binary file."));
    bytes[4095] = 'a';
    bytes[4096] = '\0';
    documentTestWrite(binary, bytes);
    EXPECT_FALSE(open(binary)->loadError());
}

TEST_F(EditorDocumentTest, AMissingFileAndAnOfflineServerSayWhy)
{
    EXPECT_EQ(open(file(QStringLiteral("a.c")))->loadError(),
              QStringLiteral("The file “a.c” couldn’t be opened because there is no such file."));
    EditorDocument offline(QStringLiteral("/srv/a.c"), std::make_shared<OfflineHost>(QStringLiteral("h"), true));
    QTRY_VERIFY(offline.loadError().has_value());
    EXPECT_EQ(*offline.loadError(), QStringLiteral("notConnected"));
}

TEST_F(EditorDocumentTest, AFailedSaveLeavesTheTextEditableAndSaysWhy)
{
    const QString inner = file(QStringLiteral("inner"));
    QDir().mkpath(inner);
    const QString path = inner + QStringLiteral("/a.txt");
    documentTestWrite(path, "a\n");
    auto document = open(path);
    QTest::keyClicks(document->textView(), QStringLiteral("b"));
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(QFile::encodeName(inner).constData(), 0555), 0);
    } else {
        // The superuser writes into any folder: the folder turns into a file instead.
        ASSERT_TRUE(QDir(inner).removeRecursively());
        documentTestWrite(inner, "not a folder");
    }
    EXPECT_FALSE(test::saveAndWait(*document));
    chmod(QFile::encodeName(inner).constData(), 0755);
    ASSERT_TRUE(document->saveError());
    EXPECT_FALSE(document->saveError()->isEmpty());
    EXPECT_FALSE(document->loadError()) << "the text stays shown";
    EXPECT_TRUE(document->isDirty());
    EXPECT_FALSE(document->textView()->isReadOnly());
    QTest::keyClicks(document->textView(), QStringLiteral("c"));
    EXPECT_EQ(document->text(), QStringLiteral("bca\n"));
}

TEST_F(EditorDocumentTest, SavingThroughALinkWritesItsTargetAndKeepsTheMode)
{
    const QString target = file(QStringLiteral("t.sh"));
    const QString link = file(QStringLiteral("l.sh"));
    documentTestWrite(target, "echo a\n");
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(target, link));
    auto document = open(link);
    document->setText(QStringLiteral("echo b\n"));
    ASSERT_TRUE(test::saveAndWait(*document));
    EXPECT_EQ(documentTestRead(target), QByteArray("echo b\n"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// ---- Dirty state and highlighting --------------------------------------------------------------

TEST_F(EditorDocumentTest, UndoingBackToTheSavedTextClearsTheDirtyMark)
{
    const QString path = file(QStringLiteral("a.swift"));
    documentTestWrite(path, "let a = 1\n");
    auto document = open(path);
    QTest::keyClicks(document->textView(), QStringLiteral("xy"));
    EXPECT_TRUE(document->isDirty());
    document->textView()->undo();
    QTRY_VERIFY_WITH_TIMEOUT(!document->isDirty(), 1000);
}

TEST_F(EditorDocumentTest, AHighlightPassNeverEditsTheBuffer)
{
    const QString path = file(QStringLiteral("a.swift"));
    QByteArray source;
    for (int line = 0; line < 200; ++line)
        source += "let value = \"text\" // note " + QByteArray::number(line) + "\n";
    documentTestWrite(path, source);
    auto document = open(path);
    CodeTextView* view = document->textView();
    view->resize(400, 200);
    view->show();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(900);
    view->setTextCursor(cursor);
    view->verticalScrollBar()->setValue(20);
    document->highlightNow();
    const int scroll = view->verticalScrollBar()->value();
    document->highlightNow();
    EXPECT_FALSE(document->isDirty());
    EXPECT_FALSE(view->document()->isModified());
    EXPECT_FALSE(view->document()->isUndoAvailable());
    EXPECT_EQ(view->textCursor().position(), 900);
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
    EXPECT_FALSE(view->document()->firstBlock().layout()->formats().isEmpty()) << "the line is coloured";
}

// ---- The situation note ------------------------------------------------------------------------

TEST_F(EditorDocumentTest, TheSituationNoteTellsFileCaretSelectionAndUnsavedState)
{
    QDir().mkpath(file(QStringLiteral("src")));
    const QString path = file(QStringLiteral("src/a.c"));
    documentTestWrite(path, "one\ntwo\nthree four\n" + QByteArray(4000, 'x'));
    auto document = open(path);
    QTextCursor cursor = document->textView()->textCursor();
    cursor.setPosition(12);
    document->textView()->setTextCursor(cursor);
    EXPECT_EQ(document->situationNote(folder.path()),
              QStringLiteral("Open file: src/a.c\nCaret: line 3, column 5"));
    EXPECT_EQ(document->situationNote(QStringLiteral("/elsewhere")).section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Open file: ") + path);

    const int start = 19;
    cursor.setPosition(start);
    cursor.setPosition(start + 4000, QTextCursor::KeepAnchor);
    document->textView()->setTextCursor(cursor);
    EXPECT_TRUE(document->situationNote(folder.path()).endsWith(QStringLiteral("\nSelection: 4000 characters")));
    cursor.setPosition(start);
    cursor.setPosition(start + 3999, QTextCursor::KeepAnchor);
    document->textView()->setTextCursor(cursor);
    EXPECT_TRUE(document->situationNote(folder.path()).endsWith(QStringLiteral("\nSelected text:\n") + QString(3999, QLatin1Char('x'))));

    QTest::keyClicks(document->textView(), QStringLiteral("z"));
    EXPECT_TRUE(document->situationNote(folder.path()).endsWith(QStringLiteral("\nThe buffer has unsaved changes.")));
}

// ---- Outside changes ---------------------------------------------------------------------------

TEST_F(EditorDocumentTest, OutsideChangesReloadACleanBufferAndMarkAConflictUnderEdits)
{
    const QString path = file(QStringLiteral("a.txt"));
    QByteArray lines;
    for (int line = 0; line < 300; ++line)
        lines += "line " + QByteArray::number(line) + "\n";
    documentTestWrite(path, lines);
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-60);
    documentTestTouch(path, base);
    auto document = open(path);
    CodeTextView* view = document->textView();
    view->resize(400, 200);
    view->show();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(40);
    view->setTextCursor(cursor);
    view->verticalScrollBar()->setValue(30);
    const int scroll = view->verticalScrollBar()->value();

    documentTestWrite(path, "changed\n" + lines);
    documentTestTouch(path, base.addMSecs(500));
    document->checkForExternalChange();
    EXPECT_FALSE(document->isLoading()) << "0.5 s later is no change";

    documentTestTouch(path, base.addMSecs(600));
    document->checkForExternalChange();
    ASSERT_TRUE(test::waitUntil([&] { return document->text().startsWith(QStringLiteral("changed\n")); }));
    EXPECT_EQ(view->textCursor().position(), 40);
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
    EXPECT_FALSE(document->isDirty());

    QTest::keyClicks(view, QStringLiteral("mine"));
    documentTestTouch(path, base.addSecs(5));
    document->checkForExternalChange();
    EXPECT_TRUE(document->conflictsWithDisk());
    EXPECT_TRUE(document->text().contains(QStringLiteral("mine")));
    // The version on disk when Keep Mine is clicked is a little newer than the conflict's, too little
    // to be a change of its own: the date Keep Mine reads is told apart from the one standing in for it.
    const QDateTime clicked = base.addMSecs(5200);
    documentTestTouch(path, clicked);
    {
        // Keep Mine reads nothing: with the pool held, the checks after it leave the buffer alone.
        test::ThreadPoolHold held(HostFiles::waitingPool());
        document->dismissConflict();
        EXPECT_FALSE(document->conflictsWithDisk());
        EXPECT_EQ(document->diskModified(), base.addSecs(5)) << "the conflict's date stands in until the read";
        document->checkForExternalChange();
        EXPECT_FALSE(document->conflictsWithDisk()) << "the version Keep Mine answered came back as a conflict";
    }
    ASSERT_TRUE(test::waitUntil([&] { return document->diskModified() == clicked; }));
    document->checkForExternalChange();
    EXPECT_FALSE(document->conflictsWithDisk()) << "Keep Mine took the date on disk when it was clicked";

    documentTestTouch(path, base.addSecs(10));
    document->checkForExternalChange();
    ASSERT_TRUE(document->conflictsWithDisk());
    document->reloadFromDisk();
    ASSERT_TRUE(test::waitForLoad(*document));
    EXPECT_FALSE(document->conflictsWithDisk());
    EXPECT_FALSE(document->isDirty());
    EXPECT_FALSE(document->text().contains(QStringLiteral("mine")));
}

// The 2-second check may come between the document's own write and its answer: that write is no other writer's.
TEST_F(EditorDocumentTest, ItsOwnWriteIsNoOutsideChangeWhileTheAnswerIsOnItsWay)
{
    const QString path = file(QStringLiteral("a.txt"));
    documentTestWrite(path, "one\n");
    documentTestTouch(path, QDateTime::currentDateTimeUtc().addSecs(-60));
    auto document = open(path);
    document->setText(QStringLiteral("two\n"));
    const QFuture<bool> saved = document->saveFinished();
    // Written on the pool; the answer waits for this thread's event loop, which does not run here.
    QDeadlineTimer deadline(test::eventTimeoutMs);
    while (documentTestRead(path) != "two\n" && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_EQ(documentTestRead(path), QByteArray("two\n"));
    document->checkForExternalChange();
    EXPECT_FALSE(document->conflictsWithDisk());
    ASSERT_TRUE(test::waitUntil([&] { return saved.isFinished(); }));
    EXPECT_TRUE(awaitHostResult(saved));
    EXPECT_FALSE(document->isDirty());
    EXPECT_FALSE(document->conflictsWithDisk());
}

TEST_F(EditorDocumentTest, AFileOpenedThroughALinkFollowsItsTargetRewrittenOutside)
{
    const QString target = file(QStringLiteral("target.txt"));
    documentTestWrite(target, "before\n");
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-60);
    documentTestTouch(target, base);
    const QString link = file(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("target.txt"), link));
    // The link itself older than its target, as a link made once and left alone is.
    const qint64 linkSeconds = base.addSecs(-60).toSecsSinceEpoch();
    const timespec linkTimes[2] = {{time_t(linkSeconds), 0}, {time_t(linkSeconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(link).constData(), linkTimes, AT_SYMLINK_NOFOLLOW), 0);
    auto document = open(link);
    ASSERT_EQ(document->text(), QStringLiteral("before\n"));

    documentTestWrite(target, "after\n");
    documentTestTouch(target, base.addSecs(5));
    document->checkForExternalChange();
    ASSERT_TRUE(test::waitForLoad(*document));
    EXPECT_EQ(document->text(), QStringLiteral("after\n"));
    EXPECT_FALSE(document->isDirty());
}

// A person picks what the editor opens: a link out of a project opens as
// its target does, while a FIFO (whose size is 0) is refused at once rather
// than waited on for a writer.
TEST_F(EditorDocumentTest, ALinkOutOfTheProjectOpensAndAFifoIsRefused)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("notes.txt"));
    documentTestWrite(outside, "outside\n");
    const QString link = file(QStringLiteral("notes.txt"));
    ASSERT_TRUE(QFile::link(outside, link));
    auto linked = open(link);
    EXPECT_FALSE(linked->loadError());
    EXPECT_EQ(linked->text(), QStringLiteral("outside\n"));

    const QString fifo = file(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto piped = open(fifo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return piped->loadError().has_value(); }));
    EXPECT_EQ(piped->loadError(), fifo + QStringLiteral(" is not a regular file."));
}

TEST_F(EditorDocumentTest, ASaveNeverOverwritesAChangeOnDiskThePersonHasNotSeen)
{
    const QString path = file(QStringLiteral("a.txt"));
    documentTestWrite(path, "theirs 1\n");
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-60);
    documentTestTouch(path, base);
    auto document = open(path);
    document->setText(QStringLiteral("mine\n"));

    documentTestWrite(path, "theirs 2\n");
    documentTestTouch(path, base.addSecs(1));
    EXPECT_FALSE(test::saveAndWait(*document));
    EXPECT_EQ(documentTestRead(path), QByteArray("theirs 2\n")) << "nothing written";
    EXPECT_TRUE(document->conflictsWithDisk());
    EXPECT_EQ(document->saveError(), QStringLiteral("“a.txt” changed on disk since it was last read; nothing was saved."));
    EXPECT_TRUE(document->isDirty());

    // Saved at once after Keep Mine, the pool held: the save waits for Keep Mine's read of the date, then writes.
    QFuture<bool> saved;
    {
        test::ThreadPoolHold held(HostFiles::waitingPool());
        document->dismissConflict();
        saved = document->saveFinished();
    }
    ASSERT_TRUE(test::waitUntil([&] { return saved.isFinished(); }));
    EXPECT_TRUE(awaitHostResult(saved));
    EXPECT_EQ(documentTestRead(path), QByteArray("mine\n"));
    EXPECT_FALSE(document->saveError());
    EXPECT_FALSE(document->isDirty());
}

// ---- Keep Mine settles the version on disk when it is clicked ----------------------------------

struct ConflictStep {
    const char* name;
    // Raises or tells a conflict with the file as it now is on disk; the buffer has edits.
    std::function<void(EditorDocument&)> run;
};

void PrintTo(const ConflictStep& step, std::ostream* out)
{
    *out << step.name;
}

const ConflictStep toldByACheck {"check", [](EditorDocument& document) { document.checkForExternalChange(); }};

const ConflictStep toldByASave {"save", [](EditorDocument& document) {
    EXPECT_FALSE(test::saveAndWait(document));
    EXPECT_EQ(document.saveError(), QStringLiteral("“a.txt” changed on disk since it was last read; nothing was saved."));
}};

// A read asked for, then typing: its answer lands on edits it must not replace.
const ConflictStep toldByALoad {"load", [](EditorDocument& document) {
    {
        test::ThreadPoolHold held(HostFiles::waitingPool());
        document.reloadFromDisk();
        document.setText(document.text() + QStringLiteral("more\n"));
    }
    EXPECT_TRUE(test::waitUntil([&] { return document.conflictsWithDisk(); }));
}};

class EditorDocumentKeepMine : public EditorDocumentTest,
                               public testing::WithParamInterface<std::tuple<ConflictStep, ConflictStep>> {};

TEST_P(EditorDocumentKeepMine, OnlyAChangeMadeAfterTheClickIsAConflictOfItsOwn)
{
    const auto& [raise, tell] = GetParam();
    const QString path = file(QStringLiteral("a.txt"));
    documentTestWrite(path, "theirs 1\n");
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-60);
    documentTestTouch(path, base);
    auto document = open(path);
    document->setText(QStringLiteral("mine\n"));

    // Three outside changes while the buffer has edits, the first told as the row says, the others by checks.
    for (int change = 2; change <= 4; ++change) {
        documentTestWrite(path, QByteArray("theirs ") + QByteArray::number(change) + '\n');
        documentTestTouch(path, base.addSecs(5 * change));
        if (change == 2)
            raise.run(*document);
        else
            document->checkForExternalChange();
        ASSERT_TRUE(document->conflictsWithDisk());
    }
    // Written once more before the click, unseen.
    documentTestWrite(path, "theirs 5\n");
    documentTestTouch(path, base.addSecs(25));

    // One Keep Mine: the banner goes at once and the date on disk when it was clicked is the baseline.
    document->dismissConflict();
    EXPECT_FALSE(document->conflictsWithDisk());
    ASSERT_TRUE(test::waitUntil([&] { return document->diskModified() == base.addSecs(25); }));
    document->checkForExternalChange();
    EXPECT_FALSE(document->conflictsWithDisk()) << "a change seen before the click came back";

    // A change after the click is a conflict of its own.
    documentTestWrite(path, "theirs 6\n");
    documentTestTouch(path, base.addSecs(30));
    tell.run(*document);
    EXPECT_TRUE(document->conflictsWithDisk()) << "the change after the click was taken as seen";
    EXPECT_EQ(documentTestRead(path), QByteArray("theirs 6\n"));

    // Keep Mine of that one: the next save writes the buffer, and no banner stands.
    const QString mine = document->text();
    document->dismissConflict();
    EXPECT_TRUE(test::saveAndWait(*document));
    EXPECT_EQ(documentTestRead(path), mine.toUtf8());
    EXPECT_FALSE(document->conflictsWithDisk());
    EXPECT_FALSE(document->saveError());
    EXPECT_FALSE(document->isDirty());
}

INSTANTIATE_TEST_SUITE_P(Table, EditorDocumentKeepMine,
                         testing::Combine(testing::Values(toldByACheck, toldByASave, toldByALoad),
                                          testing::Values(toldByACheck, toldByASave)),
                         [](const auto& info) {
                             return std::string("raisedBy_") + std::get<0>(info.param).name + "_toldBy_"
                                 + std::get<1>(info.param).name;
                         });

} // namespace

// ---- A rename carries unsaved edits ------------------------------------------------------------

TEST_F(EditorDocumentTest, CarriedEditsKeepTextSavedTextEncodingAndLineEnds)
{
    const QString before = file(QStringLiteral("before.txt"));
    const QString after = file(QStringLiteral("after.txt"));
    // Latin-1 with CR LF line ends.
    documentTestWrite(before, "caf\xe9\r\nline\r\n");
    auto old = open(before);
    old->setText(QStringLiteral("café edited\nline\n"));
    ASSERT_TRUE(old->isDirty());
    ASSERT_TRUE(QFile::rename(before, after));

    // A server's file is read in the background: the edits wait for the read.
    auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), QString());
    EditorDocument remote(after, server);
    remote.carryEdits(*old);
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote.isDirty(); }, 15000));
    EXPECT_EQ(remote.text(), QStringLiteral("café edited\nline\n"));

    auto moved = open(after);
    moved->carryEdits(*old);
    EXPECT_EQ(moved->text(), QStringLiteral("café edited\nline\n"));
    EXPECT_TRUE(moved->isDirty());
    moved->setText(QStringLiteral("café again\nline\n"));
    ASSERT_TRUE(test::saveAndWait(*moved));
    EXPECT_EQ(documentTestRead(after), QByteArray("caf\xe9 again\r\nline\r\n"));

    // A document without edits carries nothing.
    auto clean = open(after);
    auto other = open(after);
    other->setText(QStringLiteral("x"));
    other->carryEdits(*clean);
    EXPECT_EQ(other->text(), QStringLiteral("x"));
}
