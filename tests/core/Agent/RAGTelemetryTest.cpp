// The retrieval switches, the timing sample's forms and the timing log.

#include "core/Agent/RAGTelemetry.h"

#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(RAGTelemetry, TheSwitchesReadTheFirstPrefixPresent)
{
    // Only the exact text "1" switches on. The first prefix that is present decides even when it
    // says no, so MIROVANTI's "0" hides BRISENTA's "1", and a name without a prefix is ignored.
    const std::vector<std::pair<Environment, bool>> debug = {
        { { { "MIROVANTI_RAG_DEBUG", "1" } }, true },
        { { { "MIROVANTI_RAG_DEBUG", "true" } }, false },
        { { { "MIROVANTI_RAG_DEBUG", "01" } }, false },
        { { { "BRISENTA_RAG_DEBUG", "1" } }, true },
        { { { "MIROVANTI_RAG_DEBUG", "0" }, { "BRISENTA_RAG_DEBUG", "1" } }, false },
        { { { "QELMAR_RAG_DEBUG", "1" } }, true },
        { { { "RAG_DEBUG", "1" } }, false },
        { {}, false },
    };
    for (const auto& [env, expected] : debug)
        EXPECT_EQ(RAGDebug::enabledIn(env), expected) << env.firstKey().toStdString();

    // The second argument is enough by itself: with true, even a variable set to "0" leaves timing
    // on. The variable can only add to it.
    EXPECT_TRUE(RAGTelemetry::enabledIn({}, true));
    EXPECT_FALSE(RAGTelemetry::enabledIn({}, false));
    EXPECT_TRUE(RAGTelemetry::enabledIn({ { "MIROVANTI_RAG_TIMING", "1" } }, false));
    EXPECT_TRUE(RAGTelemetry::enabledIn({ { "MIROVANTI_RAG_TIMING", "0" } }, true));
    EXPECT_FALSE(RAGTelemetry::enabledIn({ { "RAG_TIMING", "1" } }, false));
}

TEST(RAGTelemetry, MillisecondsAreRoundedToTwoPlaces)
{
    // At least one decimal stays, so 3 becomes "3.0" and 0.5 is not padded; 0.004 rounds away to
    // "0.0".
    const std::vector<std::pair<double, QString>> cases
        = { { 12.3456, "12.35" }, { 0.004, "0.0" }, { 0.005, "0.01" }, { 3, "3.0" }, { 0.5, "0.5" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(RAGTelemetry::millisecondsText(value), text) << value;

    RAGTelemetry::Sample sample;
    sample.totalMS = 12.3456;
    sample.files = 3;
    EXPECT_EQ(sample.line(),
        "total=12.35 fileIndex=0.0 cacheLoad=0.0 chunkRefresh=0.0 persist=0.0 queryEmbed=0.0 rank=0.0 format=0.0 "
        "files=3 chunks=0 embedded=0 changed=0 results=0 semantic=false");
    // Eight timings and six other values. The cosine entry is left out until quantiles are set,
    // which makes the size 15 below.
    EXPECT_EQ(sample.dictionary().size(), 14);
    EXPECT_DOUBLE_EQ(sample.dictionary().value("total_ms").toDouble(), 12.35);
    sample.cosineQuantiles = std::vector<float> { 0.12345f, 0.9f };
    const QVariantMap withCosine = sample.dictionary();
    EXPECT_EQ(withCosine.size(), 15);
    // Quantiles are rounded to three places, so 0.12345 becomes 0.123.
    EXPECT_EQ(withCosine.value("cosine").toList(), QVariantList({ 0.123, 0.9 }));
}

TEST(RAGTelemetry, LinesAreAppendedWholeInOrder)
{
    // Lines left from before would spoil the count of 9 and the check of the first line.
    QFile::remove(RAGTelemetry::path());
    EXPECT_TRUE(RAGTelemetry::path().endsWith("/Mirovanti-rag.log"));
    RAGTelemetry::append("first");
    QList<QFuture<void>> writers;
    // Eight threads append at once, so their order is open; only "first", appended before they
    // start, has a fixed place.
    for (int i = 0; i < 8; ++i)
        writers.append(QtConcurrent::run([i] { RAGTelemetry::append(QStringLiteral("line %1").arg(i)); }));
    for (QFuture<void>& writer : writers)
        writer.waitForFinished();
    // The finished futures show only that append() returned; drain() comes before reading so that
    // waiting lines are in the file.
    RAGTelemetry::drain();
    QFile log(RAGTelemetry::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[0].endsWith("Z first")) << lines[0].toStdString();
    // Matching from start to end proves that no two writers' texts were mixed within a line.
    for (const QString& line : lines)
        EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (first|line \d)$)").match(line).hasMatch())
            << line.toStdString();
}

TEST(RAGTelemetry, MarksReadNoClockWhileTimingIsOff)
{
    RAGTelemetry::overrideForTesting(false);
    EXPECT_FALSE(RAGTelemetry::Mark::now().start.has_value());
    // A mark without a start reports 0, so callers need no check of their own while timing is off.
    EXPECT_EQ(RAGTelemetry::Mark::now().elapsedMS(), 0);
    RAGTelemetry::overrideForTesting(true);
    EXPECT_TRUE(RAGTelemetry::Mark::now().start.has_value());
    // The override is global; nullopt gives the decision back to the normal switch for whatever
    // runs next.
    RAGTelemetry::overrideForTesting(std::nullopt);
}
