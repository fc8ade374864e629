/*
 * Splits the runs of an InlineText so that the start of each word gets a strong run of its own.
 * One pass over the runs collects the ranges to embolden, with lead giving their length, and a
 * second merges those ranges into a new run list. The characters stay as they are, and the new
 * runs still cover them in order without gaps.
 */
#include "core/Render/ReadingEmphasis.h"

#include "core/Render/InlineText.h"

#include <QTextBoundaryFinder>

namespace mirovanti {

namespace {

bool isLetterCharacter(char32_t first)
{
    // Letter-like numerals such as the Roman numeral signs are no letters to isLetter, so their
    // category is asked for separately.
    return QChar::isLetter(first) || QChar::category(first) == QChar::Number_Letter;
}

// Offsets count code units in the whole text, with end exclusive. Intents and link are copied from
// the source run so that emphasis and links survive the split.
struct EmphasisRange {
    qsizetype start;
    qsizetype end;
    int intents;
    QString link;
};

} // namespace

int ReadingEmphasis::lead(int length)
{
    if (length <= 1)
        return 0;
    if (length <= 3)
        return 1;
    // Whole-number arithmetic: 4 gives 12 / 5 = 2, 5 gives 14 / 5 = 2 and 6 gives 16 / 5 = 3.
    return (2 * length + 4) / 5; // 0.4 × length, rounded up
}

// Meant to run once per text: after "Hello" is split into "He" and "llo", a second call would take
// "llo" for a word and embolden its first letter.
void ReadingEmphasis::apply(InlineText& text)
{
    // Collect first, then rebuild the runs, so nothing changes while walking.
    QList<EmphasisRange> ranges;
    for (const InlineText::Run& run : std::as_const(text.runs)) {
        if (run.intents & (InlineText::stronglyEmphasized | InlineText::code))
            continue;
        const QString part = text.text.mid(run.start, run.length);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
        // Entry k is where character k starts and the last entry is the end of the part, so there
        // is one more entry than characters.
        QList<qsizetype> bounds {0};
        while (finder.toNextBoundary() != -1)
            bounds.append(finder.position());
        const auto firstCodePoint = [&](qsizetype character) { return part.mid(bounds[character], 2).toUcs4().value(0); };
        const qsizetype characters = bounds.size() - 1;
        qsizetype i = 0;
        while (i < characters) {
            if (!isLetterCharacter(firstCodePoint(i))) {
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            // Digits continue a word but cannot start one: "b2b" is one word, while "3rd" counts
            // from the "r".
            while (end < characters && (isLetterCharacter(firstCodePoint(end)) || QChar::isNumber(firstCodePoint(end))))
                ++end;
            if (const int count = lead(int(end - i)); count > 0)
                ranges.append({run.start + bounds[i], run.start + bounds[i + count], run.intents, run.link});
            i = end;
        }
    }
    if (ranges.isEmpty())
        return;

    // The ranges are in text order and each lies within one run, so a single index serves all
    // runs. "Hello world" in one run has the ranges 0-2 and 6-8 and becomes runs of length 2, 4, 2
    // and 3.
    QList<InlineText::Run> runs;
    qsizetype next = 0;
    for (const InlineText::Run& run : std::as_const(text.runs)) {
        qsizetype position = run.start;
        const qsizetype runEnd = run.start + run.length;
        for (; next < ranges.size() && ranges[next].start < runEnd; ++next) {
            const EmphasisRange& range = ranges[next];
            if (range.start > position)
                runs.append({position, range.start - position, run.intents, run.link});
            runs.append({range.start, range.end - range.start, range.intents | InlineText::stronglyEmphasized, range.link});
            position = range.end;
        }
        if (position < runEnd)
            runs.append({position, runEnd - position, run.intents, run.link});
    }
    text.runs = std::move(runs);
}

} // namespace mirovanti
