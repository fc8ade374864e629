#include "app/Team/PresenceEvent.h"

namespace mirovanti {

std::optional<QString> PresenceEvent::relative(const QString& path)
{
    if (path.isEmpty() || path.size() > 512 || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('~'))
        || path.contains(QLatin1String("..")))
        return std::nullopt;
    for (const QChar c : path)
        if (c == QChar(u'\0') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\\'))
            return std::nullopt;
    if (path.size() >= 2 && path[0].isLetter() && path[1] == QLatin1Char(':'))
        return std::nullopt;
    return path;
}

} // namespace mirovanti
