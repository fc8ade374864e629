/*
 * Quotes text for a POSIX shell, leaving just a leading "~" to be expanded, as $HOME.
 */
#include "core/Foundation/ShellQuote.h"

namespace mirovanti {

QString shellQuoted(const QString& text)
{
    QString quoted = text;
    // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString remoteShellPath(const QString& path)
{
    if (path == QLatin1String("~"))
        return QStringLiteral("\"$HOME\"");
    if (path.startsWith(QLatin1String("~/")))
        return QStringLiteral("\"$HOME\"/") + shellQuoted(path.mid(2));
    return shellQuoted(path);
}

} // namespace mirovanti
