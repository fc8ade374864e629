/*
 * Splits a command line in one pass over its characters, tracking the open quote and whether an
 * argument has begun.
 */
#include "core/Foundation/ArgumentSplit.h"

#include <optional>
#include <utility>

namespace mirovanti {

QStringList splitArguments(const QString& text)
{
    QStringList out;
    QString current;
    bool begun = false;
    std::optional<QChar> quote;
    for (const QChar c : text) {
        if (quote) {
            if (c == *quote)
                quote.reset();
            else
                current += c;
        } else if (c.isSpace()) {
            // The flag, not the text's length, decides: a "" b gives three arguments, the middle
            // one empty, while repeated blanks give none.
            if (begun)
                out << std::exchange(current, QString());
            begun = false;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            begun = true;
        } else {
            current += c;
            begun = true;
        }
    }
    // An unclosed quote simply runs to the end of the text.
    if (begun)
        out << current;
    return out;
}

} // namespace mirovanti
