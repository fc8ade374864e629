/*
 * Checks what is put in front of an engine's turn and what is kept from it afterwards.
 * EngineContext cuts long text to a byte budget and saves the whole text as an artifact, and it
 * builds packets whose retrieval part is left out once the same text has been committed.
 * EngineTurnRecord gathers replies, changed files and checks while a turn runs. EngineWorkerReport
 * is tested for its JSON form, which must survive a round trip and refuse incomplete input.
 */
#include "core/Foundation/Error.h"
#include "core/Harness/EngineContext.h"
#include "core/Harness/EngineTurnRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class EngineContextTest : public ::testing::Test {
protected:
    // An absent directory also gives an empty list, so this can show that nothing was written.
    QStringList artifacts() const { return QDir(context.directory()).entryList(QDir::Files); }

    // Must stay declared before context, whose initializer takes its path from it.
    QTemporaryDir dir;
    EngineContext context {dir.filePath(QStringLiteral("engine/X/artifacts"))};
};

TEST_F(EngineContextTest, BoundedKeepsShortTextAndCutsLongTextWithItsArtifact)
{
    const QString exact(512, QLatin1Char('a'));
    EXPECT_EQ(context.bounded(exact, 100), exact); // a budget below 512 counts as 512
    EXPECT_TRUE(artifacts().isEmpty());

    // One byte over the budget is enough to cause a cut.
    const QString longer = exact + QLatin1Char('b');
    const QString cut = context.bounded(longer, 100);
    // The budget covers the footer too, not just the text that was kept.
    EXPECT_LE(cut.toUtf8().size(), 512);
    // The file is named by the digest of the whole text, so equal text leads to the same file.
    const QString path = QDir(context.directory()).filePath(EngineContext::digest(longer) + QStringLiteral(".txt"));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\n[Full context: %1]\n").arg(path)));
    EXPECT_TRUE(cut.startsWith(QStringLiteral("aaaa")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), longer.toUtf8());
    EXPECT_EQ(context.bounded(longer, 100), cut); // written once, same result
    EXPECT_EQ(artifacts().size(), 1);
}

TEST_F(EngineContextTest, CutNeverSplitsACharacter)
{
    // "ა" is three UTF-8 bytes; the cut must fall between characters.
    const QString georgian = QString(2000, QChar(0x10D0));
    // Three budgets in a row cover every remainder of a division by three, so whatever the
    // footer's length, two of them would end inside a character if bytes were cut blindly.
    for (qsizetype budget : {600, 601, 602}) {
        const QString cut = context.bounded(georgian, budget);
        EXPECT_LE(cut.toUtf8().size(), budget);
        const QString body = cut.left(cut.indexOf(QLatin1Char('\n')));
        // A split character would decode to something other than this letter and break the match.
        EXPECT_EQ(body, QString(body.size(), QChar(0x10D0)));
        EXPECT_GE(cut.toUtf8().size(), budget - 2); // at most the cut character is dropped
    }
}

TEST_F(EngineContextTest, FooterThatCannotFitFails)
{
    // The footer holds the artifact path, and the 600-character folder name alone is longer than
    // the 512-byte budget.
    EngineContext deep(dir.filePath(QString(600, QLatin1Char('d'))));
    EXPECT_THROW(deep.bounded(QString(1000, QLatin1Char('x')), 512), Error);
}

TEST_F(EngineContextTest, PacketCarriesNotesAndRetrievalUntilCommitted)
{
    const auto packet = context.prepare({QStringLiteral("one"), QStringLiteral("two")}, QStringLiteral("RETRIEVED"));
    EXPECT_EQ(packet.text, QStringLiteral("<thread-updates>\none\ntwo\n</thread-updates>\n\nRETRIEVED"));
    EXPECT_EQ(packet.retrievalKey, EngineContext::digest(QStringLiteral("RETRIEVED")));
    EXPECT_EQ(context.prepare({}, QStringLiteral("RETRIEVED")).text, QStringLiteral("RETRIEVED")); // not yet committed
    // Preparing a packet records nothing. Only this call marks its retrieval as delivered, so a
    // packet that was never committed is offered again in full.
    context.committed(packet);
    EXPECT_EQ(context.prepare({}, QStringLiteral("RETRIEVED")), (EngineContext::Packet {QString(), std::nullopt}));
    EXPECT_TRUE(context.prepare({}, QStringLiteral("RETRIEVEd")).retrievalKey); // one character differs
    // Forgets the committed digest, so the same retrieval is sent once more.
    context.reset();
    EXPECT_EQ(context.prepare({}, QStringLiteral("RETRIEVED")).text, QStringLiteral("RETRIEVED"));
    EXPECT_FALSE(context.prepare({}, QString()).retrievalKey);
    EXPECT_TRUE(artifacts().isEmpty());
}

TEST(EngineTurnRecord, KeepsResponsesFilesAndChecks)
{
    EngineTurnRecord record;
    // The last reply that is not blank wins and keeps its own whitespace; the blank one after it
    // changes nothing.
    record.respond(QStringLiteral(" first \n"));
    record.respond(QStringLiteral("  \n\t"));
    EXPECT_EQ(record.finalResponse, QStringLiteral(" first \n"));
    // Empty paths and repeats are dropped, and the order of first appearance stays.
    for (const QString& path : {QStringLiteral("/a"), QString(), QStringLiteral("/b"), QStringLiteral("/a")})
        record.changed(path);
    EXPECT_EQ(record.changedFiles, (QStringList {QStringLiteral("/a"), QStringLiteral("/b")}));
    record.checked(QStringLiteral("t1"), QStringLiteral("make"), false);
    record.checked(QStringLiteral("t2"), QStringLiteral("ctest"), true);
    // A second result for the same id replaces the first in place, so make stays ahead of ctest
    // but now counts as passed.
    record.checked(QStringLiteral("t1"), QStringLiteral("make"), true);
    EXPECT_EQ(record.checks(), (std::vector<EngineWorkerReport::Check> {{QStringLiteral("make"), true}, {QStringLiteral("ctest"), true}}));
}

TEST(EngineWorkerReport, JsonFormIsStrict)
{
    // The workspace is left unset on purpose, to show below that its key is omitted.
    const EngineWorkerReport report {
        .turnID = QUuid::createUuid(),
        .threadID = QUuid::createUuid(),
        .status = EngineWorkerReport::Status::blocked,
        .summary = QStringLiteral("stopped"),
        .fullResponse = QStringLiteral("Which one?"),
        .changedFiles = {QStringLiteral("/a")},
        .checks = {{QStringLiteral("make"), true}},
        .unresolvedQuestion = QStringLiteral("Which one?"),
    };
    const Json json = report.toJson();
    EXPECT_FALSE(json.contains("workspace"));
    EXPECT_EQ(json["status"], "blocked");
    EXPECT_EQ(json["turnID"], uuidText(report.turnID).toStdString());
    EXPECT_EQ(JsonDecoder(json).decode<EngineWorkerReport>(), report);
    // Without any one of these keys the report is refused rather than filled with a default.
    for (const char* key : {"summary", "checks", "threadID"}) {
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(JsonDecoder(missing).decode<EngineWorkerReport>(), DecodeError) << key;
    }
    Json unknown = json;
    unknown["status"] = "paused";
    EXPECT_THROW(JsonDecoder(unknown).decode<EngineWorkerReport>(), DecodeError);
    Json nulls = json;
    // For an optional field null means the same as a missing key.
    nulls["workspace"] = nullptr;
    EXPECT_FALSE(JsonDecoder(nulls).decode<EngineWorkerReport>().workspace);
}

} // namespace
