#pragma once

#include <QMap>
#include <QString>

namespace mirovanti {

// A process environment: variable name to value.
using Environment = QMap<QString, QString>;

// This process's environment.
Environment processEnvironment();

} // namespace mirovanti
