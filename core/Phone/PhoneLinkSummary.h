#pragma once

// One phone link request waiting for the person's decision.

#include "core/Foundation/Json.h"

namespace mirovanti {

struct PhoneLinkSummary {
    QString id;
    QString phoneName;
    QString email;
    double created = 0; // seconds since 1970
    double expires = 0;

    bool operator==(const PhoneLinkSummary&) const = default;
    static PhoneLinkSummary fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
