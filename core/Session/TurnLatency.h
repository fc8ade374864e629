#pragma once

// Where the time of one user turn goes: each milestone ("phase") is logged
// once per turn as one JSON line, when MIROVANTI_TURN_TIMING is "1".

#include "core/Foundation/Json.h"

#include <QSet>

namespace mirovanti {

class TurnLatency {
public:
    static bool enabled();

    // Marks "enter".
    TurnLatency();

    const QString& id() const { return m_id; }

    void mark(const QString& phase, const Json& values = Json::object());
    // Marks the engine-side phases one output line implies.
    void receive(const Json& event);

private:
    QString m_id;
    double m_start;
    QSet<QString> m_recorded;
};

} // namespace mirovanti
