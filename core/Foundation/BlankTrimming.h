#pragma once

#include <QString>
#include <QStringView>

namespace mirovanti {

// The text without the spaces and tabs at its ends, as names are typed; line
// breaks and other white space stay.
QString trimmedSpacesAndTabs(QStringView text);

} // namespace mirovanti
