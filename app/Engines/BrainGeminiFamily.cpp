/*
 * Reduces a model list to one family per slug and makes readable names from slugs. group() keeps
 * the order in which slugs first appear, and containing() searches that same grouping, so both
 * agree on what a family is. label() works from the slug alone and needs no catalogue.
 */
#include "app/Engines/BrainGeminiFamily.h"

#include <QSet>
#include <algorithm>

namespace mirovanti {

namespace {

QString capitalisedPiece(const QString& piece)
{
    return piece.isEmpty() ? piece : piece.left(1).toUpper() + piece.mid(1).toLower();
}

bool numericPiece(const QString& piece)
{
    return !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), [](QChar c) { return c.isNumber(); });
}

} // namespace

std::vector<BrainGeminiFamily> BrainGeminiFamily::group(const std::vector<GeminiModels::Model>& models)
{
    std::vector<BrainGeminiFamily> families;
    QSet<QString> seen;
    for (const GeminiModels::Model& model : models)
        if (!seen.contains(model.slug)) {
            seen.insert(model.slug);
            families.push_back({model.slug});
        }
    return families;
}

std::optional<BrainGeminiFamily> BrainGeminiFamily::containing(
    const QString& model, const std::vector<GeminiModels::Model>& models)
{
    // The loop keeps the vector returned by group() alive and nothing else uses it, so the match
    // can be moved out.
    for (BrainGeminiFamily& family : group(models))
        if (family.slug == model)
            return std::move(family);
    return std::nullopt;
}

QString BrainGeminiFamily::label() const
{
    // The prefix is dropped: "gemini-3.8-flash-high" reads "3.8 Flash High".
    if (slug.startsWith(QLatin1String("gemini-"))) {
        QStringList words;
        for (const QString& piece : QString(slug).remove(QLatin1String("gemini-")).split(QLatin1Char('-'), Qt::SkipEmptyParts))
            words << capitalisedPiece(piece);
        return words.join(QLatin1Char(' '));
    }
    // For "gpt-5-5-high" the words grow from "GPT" to "GPT-5", then "GPT-5.5", and end as "GPT-5.5
    // High". Skipping empty parts matters, since front() below needs a character.
    const QStringList pieces = slug.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    QStringList words;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        const QString previous = i > 0 ? pieces[i - 1] : QString();
        // Version numbers: "5", "5" read "5.5".
        if (i > 0 && numericPiece(previous) && numericPiece(piece)) {
            // A previous piece exists here and has already added a word, so last() has something
            // to extend.
            words.last() += QLatin1Char('.') + piece;
            continue;
        }
        const bool upper = piece == QLatin1String("gpt") || piece == QLatin1String("oss") || piece.front().isNumber();
        const QString shown = upper ? piece.toUpper() : capitalisedPiece(piece);
        if (previous == QLatin1String("gpt"))
            words.last() += QLatin1Char('-') + shown;
        else
            words << shown;
    }
    return words.join(QLatin1Char(' '));
}

} // namespace mirovanti
