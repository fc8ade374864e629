/*
 * Logs a JSON line for each phase of a turn with the time since the object was made, when the
 * environment variable below is "1".
 */
#include "Harness/TurnLatency.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QUuid>
#include <QtDebug>

namespace mirovanti {

namespace {

// Counts from its first call in the process, so only differences between two readings mean
// anything.
qint64 uptimeNs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

} // namespace

bool TurnLatency::enabled()
{
    return qgetenv("MIROVANTI_TURN_TIMING") == "1";
}

TurnLatency::TurnLatency()
    : m_id(uuidText(QUuid::createUuid()))
    , m_startNs(uptimeNs())
{
    mark(QStringLiteral("enter"));
}

void TurnLatency::mark(const QString& phase, const Json& values)
{
    // A phase is logged once per object; repeats are ignored.
    if (!enabled() || m_recorded.contains(phase))
        return;
    m_recorded.insert(phase);
    // Values that are not an object are dropped, and the keys set below replace the caller's own
    // of the same name.
    Json object = values.is_object() ? values : Json::object();
    object["turn"] = m_id.toStdString();
    object["phase"] = phase.toStdString();
    object["elapsed_ms"] = double(uptimeNs() - m_startNs) / 1e6;
    object["timestamp"] = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    qInfo("MIROVANTI_TIMING %s", dumpJson(object).constData());
}

} // namespace mirovanti
