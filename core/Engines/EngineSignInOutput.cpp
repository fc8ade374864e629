#include "Engines/EngineSignInOutput.h"

#include <QStringList>

namespace mirovanti::EngineSignInOutput {

bool isAgySignInPrompt(const QString& text)
{
    static const QStringList phrases {
        QStringLiteral("accounts.google.com/o/oauth2"), QStringLiteral("visit the following url"),
        QStringLiteral("waiting for authentication"),   QStringLiteral("paste the authorization code"),
        QStringLiteral("authentication interrupted"),   QStringLiteral("not logged into antigravity"),
    };
    const QString lower = text.toLower();
    for (const QString& phrase : phrases)
        if (lower.contains(phrase))
            return true;
    return false;
}

} // namespace mirovanti::EngineSignInOutput
