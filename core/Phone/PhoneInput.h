#pragma once

#include "core/Foundation/Error.h"

namespace mirovanti::PhoneInput {

// A phone request refused for its input: the message and the HTTP status it is answered with.
class Problem : public Error {
public:
    Problem(const QString& message, int status)
        : Error(message)
        , m_status(status)
    {
    }
    int status() const { return m_status; }

private:
    int m_status;
};

} // namespace mirovanti::PhoneInput
