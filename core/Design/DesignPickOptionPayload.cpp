/*
 * Resolves a card's image text in two steps: first as a web address, which is returned as trimmed
 * text and needs no root, then as a file name whose suffix is checked before the file system is
 * asked.
 */
#include "core/Design/DesignPickOptionPayload.h"

#include "core/Design/DesignFiles.h"

#include <QFileInfo>
#include <QUrl>

namespace mirovanti {

std::optional<QString> DesignPickOptionPayload::imageURL(const std::optional<QString>& image,
                                                         const std::optional<QString>& root)
{
    const QString text = image.value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl address(text, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (address.isValid() && !address.host().isEmpty() && (scheme == u"http" || scheme == u"https"))
        return text;
    if (!root)
        return std::nullopt;
    static const QStringList imageExtensions {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                              QStringLiteral("gif"), QStringLiteral("webp")};
    // The suffix is what follows the last dot, in lower case, so "Photo.PNG" passes as "png" and a
    // name without a dot gives none.
    if (!imageExtensions.contains(QFileInfo(text).suffix().toLower()))
        return std::nullopt;
    const DesignFiles files(*root);
    if (!files.exists(text))
        return std::nullopt;
    return files.url(text);
}

} // namespace mirovanti
