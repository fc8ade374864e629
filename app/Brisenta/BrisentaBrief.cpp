#include "app/Brisenta/BrisentaBrief.h"

#include "core/Foundation/StoredFile.h"

namespace mirovanti::BrisentaBrief {

std::optional<QString> codebase(const QString& projectRoot)
{
    const std::optional<QString> text = readUtf8File(projectRoot + QLatin1Char('/') + codebaseFile);
    if (!text)
        return std::nullopt;
    const QString path = text->trimmed();
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

} // namespace mirovanti::BrisentaBrief
