/*
 * Collects the highest number used in each family of row ids. numberAfter reads the number out of
 * an id, and raise only moves a field up, so rows may come in any order, repeat, or be merged from
 * two floors with the same result.
 */
#include "core/Harness/RowIDFloor.h"

namespace mirovanti {

namespace {

// The number that follows `prefix` up to a dash or the end, if the id has one.
std::optional<qint64> numberAfter(const QString& id, QLatin1StringView prefix)
{
    if (!id.startsWith(prefix))
        return std::nullopt;
    QStringView digits = QStringView(id).mid(prefix.size());
    if (const qsizetype dash = digits.indexOf(QLatin1Char('-')); dash >= 0)
        digits = digits.left(dash);
    // The digit test comes first because toLongLong would also accept a sign; a number too large
    // for 64 bits clears ok, and the id is ignored.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

} // namespace

RowIDFloor RowIDFloor::of(const std::vector<HarnessItem>& rows)
{
    RowIDFloor floor;
    for (const HarnessItem& row : rows)
        floor.raise(row.id());
    return floor;
}

void RowIDFloor::raise(const QString& id)
{
    // "h12" raises counter to at least 12, while "h12-3" is left out; "codex-7-a" raises codexTurn
    // to at least 7.
    if (id.startsWith(QLatin1Char('h')) && !id.contains(QLatin1Char('-'))) {
        if (const auto number = numberAfter(id, QLatin1StringView("h")))
            counter = std::max(counter, *number);
    } else if (const auto turn = numberAfter(id, QLatin1StringView("codex-"))) {
        // Capped before narrowing, so a turn above INT_MAX can't wrap to a small or negative int.
        codexTurn = std::max(codexTurn, int(std::min<qint64>(*turn, INT_MAX)));
    } else if (const auto turn = numberAfter(id, QLatin1StringView("gemini-"))) {
        geminiTurn = std::max(geminiTurn, int(std::min<qint64>(*turn, INT_MAX)));
    }
}

void RowIDFloor::raise(const RowIDFloor& other)
{
    counter = std::max(counter, other.counter);
    codexTurn = std::max(codexTurn, other.codexTurn);
    geminiTurn = std::max(geminiTurn, other.geminiTurn);
}

Json RowIDFloor::toJson() const
{
    return {{"counter", counter}, {"codexTurn", codexTurn}, {"geminiTurn", geminiTurn}};
}

RowIDFloor RowIDFloor::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {.counter = keyed.decode<qint64>("counter"),
            .codexTurn = keyed.decode<int>("codexTurn"),
            .geminiTurn = keyed.decode<int>("geminiTurn")};
}

} // namespace mirovanti
