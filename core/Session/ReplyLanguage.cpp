#include "Session/ReplyLanguage.h"

#include "Harness/HarnessItem.h"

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

bool isInjected(const QString& text)
{
    static const QStringList prefixes = {
        QStringLiteral("<thread-message"),   QStringLiteral("<task-notification"),
        QStringLiteral("<system-reminder"),  QStringLiteral("<local-command"),
        QStringLiteral("<command-name"),     QStringLiteral("<command-message"),
        QStringLiteral("[Request interrupted"), QStringLiteral("Caveat: The messages below"),
    };
    const QString cleaned = HarnessItem::strippingHarnessContext(text).trimmed();
    for (const QString& prefix : prefixes)
        if (cleaned.startsWith(prefix))
            return true;
    return false;
}

} // namespace mirovanti::ReplyLanguage
