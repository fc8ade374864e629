#include "Foundation/PathText.h"

namespace mirovanti {

QString lastPathComponent(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    QStringView trimmed(path);
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1).toString();
}

} // namespace mirovanti
