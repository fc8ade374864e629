#include "Engines/EngineSignInOutput.h"

#include "Harness/HarnessItem.h"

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

NoteRole noteRole(const HarnessItem& row)
{
    if (row.kind() != HarnessItem::Kind::note || !row.isError())
        return NoteRole::none;
    const QString& text = row.text();
    if (text.startsWith(QStringLiteral("Not signed in \u2014 ")))
        return NoteRole::card;
    if (!isAgySignInPrompt(text))
        return NoteRole::none;
    if (text.contains(QLatin1String("https://")) || text.toLower().contains(QLatin1String("not logged into")))
        return NoteRole::card;
    return NoteRole::hidden;
}

} // namespace mirovanti::EngineSignInOutput
