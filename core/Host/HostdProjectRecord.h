#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

// A project as a host daemon lists it.
struct HostdProjectRecord {
    QUuid id;
    QString name;
    QString path; // on the host
    int sessions = 0;
    std::optional<QString> origin;
};

} // namespace mirovanti
