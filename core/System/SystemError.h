#pragma once

#include <QString>

namespace mirovanti {

// The system's description of an error number ("No such file or directory").
QString systemErrorText(int error);

} // namespace mirovanti
