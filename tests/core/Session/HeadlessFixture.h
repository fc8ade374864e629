/*
 * Gives each test a temporary root and a session path below it, so no two tests share files. A
 * test can seed `record.json` and `items.json` through `writeRecord` and `writeItems`, build a
 * `HeadlessSession` from `config()`, and then look at the result through `stored` or `bytes`.
 * Seeding has to come before the session is built if the session is to start from those files. The
 * probe class gives static access to private session state.
 */
#pragma once

// A headless session over a folder of its own, with the means to write its
// files by hand and read back what it stored.

#include "core/Foundation/Json.h"
#include "core/Session/HeadlessSession.h"
#include "core/Session/HeadlessSessionRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti {

// Reaches the state a headless session keeps to itself.
class HeadlessSessionProbe {
public:
    static void setProcess(HeadlessSession& session, std::optional<QUuid> id) { session.m_processID = id; }
    static QUuid generation(const HeadlessSession& session) { return session.m_processGeneration; }
    static void restore(HeadlessSession& session) { session.restore(); }
};

namespace test {

class HeadlessFixture : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Initialised from `root`, so it must stay declared after it. This only forms the path; the
    // directory does not exist until a session or `write` creates it.
    QString folder = root.filePath(QStringLiteral("sessions/one"));
    const QUuid sessionID = QUuid::fromString(QStringLiteral("{6A1F0C2E-0B7E-4C55-9C0D-2F3E4A5B6C7D}"));
    const QUuid projectID = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));

    HeadlessSession::Config config(HarnessProvider provider = HarnessProvider::claude) const
    {
        return {.id = sessionID, .projectID = projectID, .provider = provider, .projectPath = root.path(),
                .workingPath = root.path(), .storage = folder};
    }

    QString path(const QString& name) const { return QDir(folder).filePath(name); }

    QByteArray bytes(const QString& name) const
    {
        // A file that is missing or cannot be opened reads as empty bytes, the same as an empty
        // file.
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    Json stored(const QString& name) const { return parseJson(bytes(name)); }

    void write(const QString& name, const QByteArray& content) const
    {
        QDir().mkpath(folder);
        QFile file(path(name));
        // A failed assertion returns from this helper only; the calling test carries on unless it
        // checks for the failure.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Every file below the folder with its bytes.
    QMap<QString, QByteArray> folderBytes() const
    {
        QMap<QString, QByteArray> out;
        // `entryList` does not descend, so files in subdirectories are left out. The map is sorted
        // by name, which lets two results be compared directly.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            out.insert(name, bytes(name));
        return out;
    }

    // A minimal stored record of this session.
    Json recordJson(const char* provider = "claude") const
    {
        // One `arg` call with all three values fills the placeholders together, so a percent sign
        // inside a value is not substituted again.
        return Json::parse(QStringLiteral(R"({"id":"%1","projectID":"%2","provider":"%3","title":"Stored",)"
                                          R"("createdAt":700000000.5,"clientTurnIDs":[],"closed":false,)"
                                          R"("counter":0,"codexTurn":0,"geminiTurn":0,"questions":[]})")
                               .arg(uuidText(sessionID), uuidText(projectID), QLatin1String(provider))
                               .toStdString());
    }

    void writeRecord(const Json& record) const { write(QStringLiteral("record.json"), dumpJson(record)); }

    static HarnessItem row(const QString& id, HarnessItem::Kind kind, const QString& text = QStringLiteral("text"))
    {
        return HarnessItem(id, kind, text);
    }

    // Top-level rows h1..hN, user and assistant rows taking turns.
    static std::vector<HarnessItem> alternating(int count, int textSize = 10)
    {
        std::vector<HarnessItem> rows;
        // Counting starts at 1 and odd numbers are the user's: a count of 3 gives h1 user, h2
        // assistant, h3 user.
        for (int i = 1; i <= count; ++i)
            rows.push_back(row(QStringLiteral("h%1").arg(i),
                               i % 2 ? HarnessItem::Kind::user : HarnessItem::Kind::assistant,
                               QString(textSize, QLatin1Char(i % 2 ? 'u' : 'a'))));
        return rows;
    }

    void writeItems(const std::vector<HarnessItem>& rows) const
    {
        // Starts as an explicit array so that no rows are written as `[]` and not as `null`.
        Json list = Json::array();
        for (const HarnessItem& item : rows)
            list.push_back(HeadlessStoredItem::toJson(item));
        write(QStringLiteral("items.json"), dumpJson(list));
    }
};

} // namespace test
} // namespace mirovanti
