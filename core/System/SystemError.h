#pragma once

#include "core/Foundation/Error.h"

#include <QString>

namespace mirovanti {

// The system's description of an error number ("No such file or directory").
QString systemErrorText(int error);

// A failed system call: the sentence, and the error number behind it.
class SystemError : public Error {
public:
    SystemError(const QString& message, int systemError)
        : Error(message)
        , m_systemError(systemError)
    {
    }
    int systemError() const { return m_systemError; }

private:
    int m_systemError;
};

} // namespace mirovanti
