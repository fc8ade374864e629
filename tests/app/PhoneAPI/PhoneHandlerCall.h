#pragma once

// A phone request handed straight to an endpoint, and what it refused.

#include "core/Phone/PhoneRequest.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace mirovanti::test {

// A POST whose values are in the query.
inline PhoneRequest asking(std::initializer_list<std::pair<const char*, QString>> values)
{
    PhoneRequest request;
    request.method = QStringLiteral("POST");
    for (const auto& [name, value] : values)
        request.query.insert(QString::fromLatin1(name), value);
    return request;
}

// The error text of a 400, else the status.
inline std::string errorOf(const PhoneResponse& response)
{
    return response.status == 400 ? response.payload.value("error", "") : "status " + std::to_string(response.status);
}

} // namespace mirovanti::test
