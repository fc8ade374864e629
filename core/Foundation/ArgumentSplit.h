#pragma once

#include <QString>
#include <QStringList>

namespace mirovanti {

// A command line's arguments: blanks split, quotes group, no escapes.
QStringList splitArguments(const QString& text);

} // namespace mirovanti
