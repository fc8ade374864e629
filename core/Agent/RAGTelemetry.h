#pragma once

// The retrieval index's two switches, read once per process behind the
// product's variable prefixes: debug lines ("[RAG] ..." on standard error)
// and timing samples, whose lines go to the retrieval timing log.

#include "core/Foundation/Environment.h"

#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace mirovanti {

namespace RAGDebug {

// RAG_DEBUG is exactly "1".
bool isEnabled();
bool enabledIn(const Environment& env);
// Writes "[RAG] <text>\n" to standard error; callers check isEnabled first.
void line(const QString& text);
// Tests switch debugging on or off; none returns to the environment's answer.
void overrideForTesting(std::optional<bool> enabled);

} // namespace RAGDebug

namespace RAGTelemetry {

// RAG_TIMING is "1", else the user default "RAGTiming".
bool isEnabled();
bool enabledIn(const Environment& env, bool userDefault);
void overrideForTesting(std::optional<bool> enabled);
// "<logs>/Mirovanti-rag.log".
const QString& path();

// The timing of one retrieval search, in milliseconds.
struct Sample {
    double fileIndexMS = 0;
    double cacheLoadMS = 0;
    double chunkRefreshMS = 0;
    double persistMS = 0;
    double queryEmbedMS = 0;
    double rankMS = 0;
    double formatMS = 0;
    double totalMS = 0;
    int files = 0;
    int chunks = 0;
    int embedded = 0;
    int changed = 0;
    int results = 0;
    bool usedSemantic = false;
    std::optional<std::vector<float>> cosineQuantiles;

    // "total=... semantic=false".
    QString line() const;
    // Writes line() to the log when timing is on.
    void log() const;
    QVariantMap dictionary() const;
};

// One step's start on the monotonic clock; empty (no clock read) while timing is off.
struct Mark {
    std::optional<quint64> start;
    static Mark now();
    double elapsedMS() const;
};

// Queues "<UTC stamp> <text>\n" for the end of the log, written in call order.
void append(const QString& text);
// Waits until the lines queued so far are written (tests).
void drain();

// A millisecond value rounded to two places, as the log writes it ("3.0", "12.35").
QString millisecondsText(double value);

} // namespace RAGTelemetry
} // namespace mirovanti
