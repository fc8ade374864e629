#include "Models/AppSettings.h"

#include "Terminal/TerminalTheme.h"

#include <QFileInfo>
#include <QFontDatabase>

namespace mirovanti {

AppSettings& AppSettings::shared()
{
    static AppSettings settings;
    return settings;
}

QString AppSettings::resolvedShell() const
{
    if (!shellPath.isEmpty()) {
        const QFileInfo file(shellPath);
        if (file.isFile() && file.isExecutable())
            return shellPath;
    }
    if (const QString shell = qEnvironmentVariable("SHELL"); !shell.isEmpty())
        return shell;
    return QStringLiteral("/bin/zsh");
}

QFont AppSettings::nsFont() const
{
    QFont font;
    if (QFontDatabase::hasFamily(fontName))
        font = QFont(fontName);
    else
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(fontSize);
    return font;
}

QColor AppSettings::terminalBackground() const
{
    if (terminalUsesAppBackground)
        return appSurface(currentColorScheme());
    return TerminalTheme::named(themeName).background;
}

} // namespace mirovanti
