#pragma once

#include "core/Foundation/Json.h"
#include "core/Models/TintColor.h"

#include <QString>
#include <QUuid>

namespace mirovanti {

// A web app the person added: a site with a name and the tint of its tile.
struct WebApp {
    QUuid id;
    QString name;
    QString address; // as stored, with a scheme when made by WebAppStore::addCustom
    TintColor tint = TintColor::gray;

    // Its two letters: the initials of its first two words, else the first
    // two characters of its name; upper case.
    QString monogram() const;

    // All four keys. Reading, "id" may be missing (a new one is made) and
    // "tint" too (gray); "name" and "address" must be there. Other keys are ignored.
    nlohmann::ordered_json toJson() const;
    static WebApp fromJson(const JsonDecoder& decoder);

    bool operator==(const WebApp&) const = default;
};

} // namespace mirovanti
