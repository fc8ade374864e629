#pragma once

#include "Foundation/Json.h"

#include <QSet>
#include <QString>

namespace mirovanti {

// Where the time of one user turn goes: each phase is logged once, as
// "MIROVANTI_TIMING {json}", while MIROVANTI_TURN_TIMING is "1".
class TurnLatency {
public:
    static bool enabled();

    TurnLatency(); // marks "enter"

    const QString& id() const { return m_id; }

    // Logs the phase with the extra values unless it was logged already.
    void mark(const QString& phase, const Json& values = Json::object());

private:
    QString m_id;
    qint64 m_startNs;
    QSet<QString> m_recorded;
};

} // namespace mirovanti
