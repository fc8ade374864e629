/*
 * Turns a role into slash-separated text and back; text that names no known provider becomes a
 * Claude role.
 */
#include "Harness/ThreadRole.h"

#include <QStringList>

namespace mirovanti {

QString ThreadRole::stored() const
{
    const QString head = toString(provider) + QLatin1Char('/') + model;
    // Codex text keeps its last slash even when the effort is empty: model "m" gives "codex/m/".
    if (provider == HarnessProvider::Codex || !effort.isEmpty())
        return head + QLatin1Char('/') + effort;
    return head;
}

ThreadRole ThreadRole::fromStored(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('/'));
    if (pieces.size() >= 2) {
        if (const auto provider = enumFromString<HarnessProvider>(pieces[0]))
            return {*provider, pieces[1], pieces.size() > 2 ? pieces[2] : QString()};
    }
    // The whole text is kept as the model, slashes included.
    return {HarnessProvider::Claude, text.isEmpty() ? QStringLiteral("opus") : text, QString()};
}

} // namespace mirovanti
