#pragma once

#include "core/Foundation/Json.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

// One tab of a project's (or the app-wide) browser.
struct BrowserTab {
    QUuid id = QUuid::createUuid();
    QString address;
    std::optional<QUuid> profileID; // browsing profile whose website data it uses
    bool isPrivate = false;

    bool operator==(const BrowserTab&) const = default;

    Json toJson() const;
    static BrowserTab fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
