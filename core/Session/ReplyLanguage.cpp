#include "Session/ReplyLanguage.h"

namespace mirovanti::ReplyLanguage {

QString context(const std::optional<QString>& language)
{
    if (!language)
        return {};
    return QStringLiteral("\n\n<reply-language>The person is writing in %1. Reply in %1 in every message — the final "
                          "reply and also the short notes before and between tool calls, including right after long "
                          "English tool output, code or thread reports. Code, paths, identifiers and commands stay as "
                          "they are.</reply-language>\n\n")
        .arg(*language);
}

} // namespace mirovanti::ReplyLanguage
