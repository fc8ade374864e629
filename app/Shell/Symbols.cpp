#include "Shell/Symbols.h"

#include <QFile>
#include <QHash>

namespace mirovanti {

QIcon symbolIcon(const QString& sfName)
{
    static QHash<QString, QIcon> loaded;
    if (const auto it = loaded.constFind(sfName); it != loaded.cend())
        return *it;
    const QString path = QStringLiteral(":/symbols/") + sfName + QStringLiteral(".svg");
    QIcon icon;
    if (QFile::exists(path))
        icon = QIcon(path);
    else
        qWarning("Mirovanti: no icon for the symbol %s", qPrintable(sfName));
    loaded.insert(sfName, icon);
    return icon;
}

} // namespace mirovanti
