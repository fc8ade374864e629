#pragma once

#include <QString>
#include <stdexcept>

namespace mirovanti {

// Base of every thrown error; what() is the sentence shown to the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace mirovanti
