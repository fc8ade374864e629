#pragma once

#include "Foundation/Error.h"

namespace mirovanti {

// The error detail a host daemon answers with.
struct HostdErrorDetail {
    QString code;
    QString message;
};

// A failed request of a session on a host; its message is the daemon's.
class SessionRuntimeError : public Error {
public:
    explicit SessionRuntimeError(HostdErrorDetail detail)
        : Error(detail.message)
        , m_detail(std::move(detail))
    {
    }
    const HostdErrorDetail& wireDetail() const { return m_detail; }

private:
    HostdErrorDetail m_detail;
};

} // namespace mirovanti
