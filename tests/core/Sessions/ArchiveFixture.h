/*
 * Gives archive tests a fixture that builds a SessionArchive, opens it and waits until its first
 * refresh has settled, along with helpers for files, rows and waiting. A test fills the engine
 * homes, calls open, and then reads records from the object or the index from disk; before reading
 * the disk it should call settleWrites.
 */
#pragma once

// A project's session archive over a folder of the test's private home,
// with engine homes the test builds.

#include "core/Foundation/Defaults.h"
#include "core/Sessions/SessionArchive.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace mirovanti::test {

// Tells one write of a file from another: its inode and change time.
inline std::pair<quint64, qint64> fileStamp(const QString& path)
{
    struct stat info {};
    // A file that can't be examined gives a pair of zeros, so two missing files compare equal.
    if (::stat(QFile::encodeName(path).constData(), &info) < 0)
        return {0, 0};
    return {quint64(info.st_ino), qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one look the same to the caller.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A fatal assertion leaves only this helper; the calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Lets the event loop run for a while.
inline void pause(int ms)
{
    // The condition never holds, so the wait lasts its full time.
    waitUntil([] { return false; }, ms);
}

// Waits on this thread without running its event loop.
inline bool waitWithoutEvents(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of zero.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

inline QDateTime at(int seconds) { return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, Qt::UTC); }

// A conversation of the app as it records itself.
inline SessionRecord paneRecord(const QString& id, std::optional<QString> cliID = std::nullopt, int activity = 0)
{
    return {.id = id, .engine = HarnessProvider::claude, .cliID = std::move(cliID), .origin = SessionRecord::Origin::pane,
            .created = at(activity), .lastActivity = at(activity), .turns = 0, .isClosed = false, .hasCopy = false};
}

inline HarnessItem userRow(const QString& id, const QString& text = QStringLiteral("question"))
{
    return HarnessItem(id, HarnessItem::Kind::user, text);
}

inline HarnessItem replyRow(const QString& id, const QString& text = QStringLiteral("answer"))
{
    return HarnessItem(id, HarnessItem::Kind::assistant, text);
}

inline QStringList rowIDs(const std::vector<HarnessItem>& rows)
{
    QStringList ids;
    for (const HarnessItem& row : rows)
        ids << row.id();
    return ids;
}

class ArchiveTest : public ::testing::Test {
protected:
    // A fresh id per test gives each its own archive folder within the shared home.
    QUuid projectID = QUuid::createUuid();
    QString directory = QDir::homePath() + QStringLiteral("/archive-") + uuidText(projectID);
    QString projectPath = QDir::homePath() + QStringLiteral("/project");
    std::vector<EngineSessionHome> homes;
    // Declared after the homes, so it is destroyed before the list that its callback reads.
    std::unique_ptr<SessionArchive> archive;

    void SetUp() override { QDir().mkpath(projectPath); }

    // A new archive object over the same folder and defaults, as after a restart.
    SessionArchive& open(SessionArchive::Roots roots = {})
    {
        // The new archive is constructed before the assignment destroys the previous one. The
        // callback reads the homes whenever it is called, so a test may change them after opening.
        archive = std::make_unique<SessionArchive>(projectID, projectPath, directory, Defaults::standard(),
                                                   [this] { return homes; }, std::move(roots));
        archive->open();
        EXPECT_TRUE(settleRefresh());
        return *archive;
    }

    bool settleRefresh()
    {
        // The task is fetched again on each poll, so a refresh that replaces the first is waited
        // for as well.
        return waitUntil([&] { return archive->refreshTask().isFinished(); });
    }

    bool settleWrites()
    {
        const QFuture<void> done = archive->waitForWrites();
        return waitUntil([&] { return done.isFinished(); });
    }

    QString indexPath() const { return directory + QStringLiteral("/index.json"); }

    // With exceptions turned off, a missing or malformed index gives a discarded value instead of
    // throwing.
    Json index() const { return Json::parse(fileBytes(indexPath()).toStdString(), nullptr, false); }

    // Returns null when no record has the id. The pointer leads into the current archive's
    // records, so it must not be kept across another open.
    const SessionRecord* find(const QString& id) const
    {
        for (const SessionRecord& r : archive->records())
            if (r.id == id)
                return &r;
        return nullptr;
    }

    QStringList recordIDs() const
    {
        QStringList ids;
        for (const SessionRecord& r : archive->records())
            ids << r.id;
        return ids;
    }
};

} // namespace mirovanti::test
