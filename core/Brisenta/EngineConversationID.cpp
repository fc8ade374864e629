/*
 * Checks an id against its engine's own form: parseUuid decides for every provider but gemini,
 * whose ids must match one token pattern.
 */
#include "core/Brisenta/EngineConversationID.h"

#include "core/Foundation/Json.h"

#include <QRegularExpression>

namespace mirovanti {

bool isEngineConversationID(HarnessProvider provider, const QString& id)
{
    if (provider != HarnessProvider::gemini)
        return parseUuid(id).has_value();
    // \A and \z bind the whole text, so "abc" followed by a line break fails, where "$" would
    // accept it; an empty id fails as well.
    static const QRegularExpression token(QStringLiteral("\\A[A-Za-z0-9_][A-Za-z0-9_-]*\\z"));
    return token.match(id).hasMatch();
}

} // namespace mirovanti
