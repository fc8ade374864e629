#pragma once

#include "core/Foundation/Json.h"
#include "core/Models/TintColor.h"

#include <QString>
#include <QUuid>

namespace mirovanti {

// A named group of projects in the sidebar.
struct Area {
    QUuid id = QUuid::createUuid();
    QString name;
    QString symbol = QStringLiteral("square.stack.3d.up");
    TintColor tint = TintColor::gray;
    bool isCollapsed = false;

    bool operator==(const Area&) const = default;

    Json toJson() const;
    static Area fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
