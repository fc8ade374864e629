#pragma once

#include "core/Design/DesignDevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

namespace mirovanti {

// One design's "design.json".
struct DesignMetadata {
    QUuid id;
    QString name; // in slug form, the name of the design's folder
    DesignDevice device;
    QDateTime created;
    QDateTime updated;

    bool operator==(const DesignMetadata&) const = default;

    // The one form of "design.json": sorted keys, UTC dates in whole seconds,
    // the id in upper case.
    QByteArray encoded() const;
    // Every key required; a name not in slug form is refused.
    static DesignMetadata decode(const QByteArray& bytes);
    // The design name for a typed name: trimmed, lower case, inner blanks one
    // hyphen, "untitled" when empty; "/", ":", "\", NUL, "." and ".." and a
    // leading "." are refused with invalidName.
    static QString slug(const QString& name);
};

} // namespace mirovanti
