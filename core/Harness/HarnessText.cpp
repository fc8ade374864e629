/*
 * Trims, counts, cuts and recases text for display and for size limits. Three units of length are
 * in play: code units in the cuts made for views, grapheme clusters in the leading and trailing
 * cuts, and UTF-8 bytes in the byte limit, so a number in one unit must not be passed as another.
 * The functions share no state and can be called in any order.
 */
#include "core/Harness/HarnessText.h"

#include <QTextBoundaryFinder>

namespace mirovanti::text {

bool isWhiteSpace(QChar c)
{
    // The category takes in the no-break space, but not the line feed or U+2028, so line breaks
    // survive the trimming.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

namespace {
template <typename Pred>
QString trimmedBy(QStringView text, Pred drop)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && drop(text[start]))
        ++start;
    while (end > start && drop(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}
} // namespace

QString trimmedWhiteSpace(QStringView text)
{
    return trimmedBy(text, isWhiteSpace);
}

QString trimmedSpacesAndTabs(QStringView text)
{
    return trimmedBy(text, [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}

qsizetype characterCount(QStringView text)
{
    // Plain ASCII without CR LF pairs has one character per code unit.
    bool simple = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80 || c == QLatin1Char('\r')) {
            simple = false;
            break;
        }
    if (simple)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    // The finder starts at 0 and stops at each later boundary, the end included: "e" with a
    // combining accent and then "x" stops at 2 and 3, which counts 2 characters.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString withLongLinesCut(const QString& text, qsizetype longest)
{
    QString shown;
    bool cutAny = false;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        qsizetype length = end - start;
        const bool cut = length > longest;
        if (cut) {
            length = longest;
            // Not between the halves of a surrogate pair.
            if (length > 0 && text.at(start + length - 1).isHighSurrogate())
                --length;
            // Nothing is copied until a line is too long; then the lines before it are taken over
            // whole. With `longest` 4, "ab\nabcdef\nx" becomes "ab\nabcd…\nx".
            if (!cutAny)
                shown = text.left(start);
            cutAny = true;
        }
        if (cutAny) {
            shown += QStringView(text).mid(start, length);
            if (cut)
                shown += u'\u2026';
            if (end < text.size())
                shown += u'\n';
        }
        start = end + 1;
    }
    return cutAny ? shown : text;
}

QString cutForEliding(const QString& text, Qt::TextElideMode mode, qsizetype longest)
{
    if (text.size() <= longest)
        return text;
    // In the middle mode the tail gets the odd unit: `longest` 5 keeps 2 units in front and 3
    // behind. Modes other than left and middle keep only the front.
    qsizetype head = mode == Qt::ElideLeft ? 0 : mode == Qt::ElideMiddle ? longest / 2 : longest;
    qsizetype tail = longest - head;
    // Neither end between the halves of a surrogate pair.
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + u'\u2026' + text.right(tail);
}

QString leadingCharacters(const QString& text, qsizetype count)
{
    // A character takes at least one code unit, so a text of at most `count` units needs no search
    // for boundaries.
    if (text.size() <= count)
        return text;
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

QString trailingCharacters(const QString& text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (qsizetype seen = 0; seen < count; ++seen) {
        const qsizetype previous = finder.toPreviousBoundary();
        // Arriving at the start within `count` steps means the text has no more characters than
        // were asked for.
        if (previous <= 0)
            return text;
        position = previous;
    }
    return text.mid(position);
}

qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            size += 1;
        else if (c < 0x800)
            size += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A surrogate pair is one code point of four bytes, so its low half is skipped. An
            // unpaired half falls to the three-byte branch.
            size += 4;
            ++i;
        } else
            size += 3;
    }
    return size;
}

QString leadingUtf8Bytes(const QString& text, qsizetype bytes)
{
    if (bytes < 1)
        return {};
    if (utf8Size(text) <= bytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype used = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        // `kept` counts code units and `used` counts bytes. With a limit of 3, "a" costs 1 and "e"
        // with a combining accent costs 3 more, so only "a" stays.
        used += utf8Size(QStringView(text).mid(kept, next - kept));
        if (used > bytes)
            break;
        kept = next;
    }
    return text.left(kept);
}

QString capitalisedWords(const QString& text)
{
    // Lowering everything first removes capitals inside words: "hELLO wORLD" becomes "Hello
    // World".
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

} // namespace mirovanti::text
