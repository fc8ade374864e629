/*
 * Derives quick answers from a reply's closing question, and tests whether a reply closes on a
 * mere offer of help. options tries its sources in a fixed order and returns at the first hit: a
 * list just above the question, a list inside it, an English offer, a spelled-out yes/no, then a
 * closed question. isSmallTalk works apart from it and shares only the small text helpers. Nothing
 * is kept between calls except constant patterns and word lists.
 */
#include "core/Harness/QuestionOptions.h"

#include "core/Harness/HarnessText.h"

#include <QRegularExpression>

namespace mirovanti::QuestionOptions {

namespace {

// ICU's \s and \w are Unicode-aware; PCRE2 needs the option for the same.
QRegularExpression pattern(const QString& source)
{
    return QRegularExpression(source, QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& listMarker()
{
    // One bullet, digit 1-9 or letter A-D, then whitespace: "2) Retry" matches, while "10. Retry"
    // and "-5" don't.
    static const QRegularExpression marker = pattern(QStringLiteral("^(?:[-*•]|[1-9][.)]|[A-Da-d][.)])\\s+"));
    return marker;
}

bool isLineBreak(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

QStringList lines(const QString& text)
{
    QStringList out;
    QString current;
    for (const char32_t c : text.toUcs4()) {
        if (isLineBreak(c)) {
            out << current;
            current.clear();
        } else {
            current += QString::fromUcs4(&c, 1);
        }
    }
    out << current;
    return out;
}

// Words: runs of code points that `keep` accepts.
template <typename Keep>
QStringList words(const QString& text, Keep keep)
{
    QStringList out;
    QString current;
    for (const char32_t c : text.toUcs4()) {
        if (keep(c)) {
            current += QString::fromUcs4(&c, 1);
        } else if (!current.isEmpty()) {
            out << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

const QStringList yesNo = {QStringLiteral("Yes"), QStringLiteral("No")};
const QStringList kiAra = {QStringLiteral("კი"), QStringLiteral("არა")};

bool isClosedQuestion(const QString& lower)
{
    // Only the last line with text is judged, so wording on earlier lines can't rule the question
    // out.
    QString last;
    for (const QString& line : lines(lower))
        if (const QString trimmed = text::trimmedSpacesAndTabs(line); !trimmed.isEmpty())
            last = trimmed;
    if (last.isEmpty() || !last.endsWith(QLatin1Char('?')))
        return false;
    static const QStringList openMarks = {
        QStringLiteral(" or "), QStringLiteral(" ან "), QStringLiteral(" თუ "), QStringLiteral("/"),
        QStringLiteral("what"), QStringLiteral("which"), QStringLiteral("where"), QStringLiteral("when"),
        QStringLiteral("why"), QStringLiteral("how"), QStringLiteral("who"),
    };
    // These are looked for anywhere in the line, also inside longer words; the spaces around " or
    // " keep "for" from counting.
    for (const QString& mark : openMarks)
        if (last.contains(mark))
            return false;
    static const QStringList questionWords = {
        QStringLiteral("რა"), QStringLiteral("რას"), QStringLiteral("რაზე"), QStringLiteral("რაში"),
        QStringLiteral("რით"), QStringLiteral("რის"), QStringLiteral("რისი"), QStringLiteral("რისთვის"),
        QStringLiteral("რაზეც"), QStringLiteral("რატომ"), QStringLiteral("როდის"), QStringLiteral("როდემდე"),
        QStringLiteral("ვინ"), QStringLiteral("ვის"), QStringLiteral("ვისი"), QStringLiteral("ვისთან"),
        QStringLiteral("ვისთვის"), QStringLiteral("სად"), QStringLiteral("საიდან"), QStringLiteral("სადამდე"),
    };
    static const QStringList questionStems = {QStringLiteral("რომელ"), QStringLiteral("როგორ"), QStringLiteral("რამდენ")};
    // Georgian question words are compared whole because short ones occur inside others: "რა" is
    // part of "არა". The stems match by prefix so that their inflected forms count too.
    for (const QString& word : words(last, [](char32_t c) { return QChar::isLetter(c); })) {
        if (questionWords.contains(word))
            return false;
        for (const QString& stem : questionStems)
            if (word.startsWith(stem))
                return false;
    }
    return true;
}

} // namespace

QStringList options(const QString& question, const QString& response)
{
    QStringList kept;
    for (const QString& line : lines(response))
        if (const QString trimmed = text::trimmedSpacesAndTabs(line); !trimmed.isEmpty())
            kept << trimmed;
    // When the question is the reply's last line, its list may stand just above. The walk up stops
    // at the first unmarked line, and prepending restores the order. The inner call gets an empty
    // reply, so its kept list is empty and it can't recurse again.
    if (!kept.isEmpty() && kept.last() == question) {
        QStringList block;
        for (qsizetype i = kept.size() - 2; i >= 0 && listMarker().match(kept[i]).hasMatch(); --i)
            block.prepend(kept[i]);
        if (const QStringList listed = options(block.join(QLatin1Char('\n')), QString()); !listed.isEmpty())
            return listed;
    }

    QStringList items;
    for (const QString& line : lines(question)) {
        const QString trimmed = text::trimmedSpacesAndTabs(line);
        const QRegularExpressionMatch match = listMarker().match(trimmed);
        if (!match.hasMatch())
            continue;
        if (const QString item = text::trimmedSpacesAndTabs(QStringView(trimmed).mid(match.capturedEnd())); !item.isEmpty())
            items << item;
    }
    // With one item or more than four, the list is dropped and the yes/no tests below still run.
    if (items.size() >= 2 && items.size() <= 4)
        return items;

    const QString lower = question.toLower();
    static const QRegularExpression offer
        = pattern(QStringLiteral("^(may i|should i|can i|shall i|do you want me to|would you like me to)\\s"));
    if (lower.endsWith(QLatin1Char('?')) && !lower.contains(QLatin1String(" or ")) && offer.match(lower).hasMatch())
        return yesNo;
    // These phrases contain " or " or "/", which the closed-question test refuses, so they must be
    // recognised first; no final question mark is needed.
    for (const char* phrase : {"yes/no", "yes or no", "yes / no"})
        if (lower.contains(QLatin1String(phrase)))
            return yesNo;
    for (const QString& phrase : {QStringLiteral("კი/არა"), QStringLiteral("კი ან არა"), QStringLiteral("კი / არა")})
        if (lower.contains(phrase))
            return kiAra;
    if (isClosedQuestion(lower)) {
        static const QRegularExpression georgian = pattern(QStringLiteral("\\p{Georgian}"));
        return georgian.match(lower).hasMatch() ? kiAra : yesNo;
    }
    return {};
}

bool isSmallTalk(const QString& text)
{
    QString last;
    // The piece after a closing mark is blank, so the last piece with content wins: "Done.
    // Anything else?" leaves " anything else".
    for (const QString& piece : text.toLower().split(QRegularExpression(QStringLiteral("[.!?…\\n]"))))
        if (!piece.trimmed().isEmpty())
            last = piece;
    if (last.isEmpty())
        return false;
    // Rejoining the words with single spaces drops punctuation and turns "you'd" into "you d", the
    // form the patterns below spell.
    const QString sentence
        = words(last, [](char32_t c) { return QChar::isLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit; })
              .join(QLatin1Char(' '));
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list;
        // Every pattern is anchored at both ends, so the whole last sentence must be an offer:
        // "need anything else" matches, "need anything else from the log" doesn't. Two patterns
        // end in ".*" and take any tail.
        for (const char* source : {
                 "^(აბა )?(რაში|რით|როგორ)( შემიძლია| შემიძლია დღეს)? (დაგეხმარო|დაგეხმარები|გიშველო|გემსახურო)( დღეს| ახლა)?$",
                 "^(აბა )?კიდევ (რამე|რაიმე|რამით დაგეხმარო|რაში დაგეხმარო)( დაგეხმარო| გჭირდება| გინდა| გსურს)?$",
                 "^(აბა )?რა (გნებავს|გსურს|გინდა|გჭირდება)( ახლა| დღეს)?$",
                 "^რა დაგეხმარება$",
                 "^(so |and |now )?(how|what) (can|could|may|should) i (help|assist)( you)?( with)?( today| now)?$",
                 "^(so |and |now )?what can i do for you( today| now)?$",
                 "^(so |and |now )?what (would you like|do you want|shall we do|should we do)( me)?( to)?( do| work on| build| tackle)?( next| today| now| first)?$",
                 "^(is there )?anything (else|more)( i can| you( would| d)? like| you need| you want)?.*$",
                 "^is there anything i can (help|assist|do)( you)?( with| for you)?$",
                 "^(let me know|tell me|just say) (if|what|when) you .*$",
                 "^(do you )?(need|want) (any|some) (more |other |further )?(help|assistance)( with anything)?$",
                 "^need anything( else)?$",
             })
            list << pattern(QString::fromUtf8(source));
        return list;
    }();
    for (const QRegularExpression& smallTalk : patterns)
        if (smallTalk.match(sentence).hasMatch())
            return true;
    return false;
}

} // namespace mirovanti::QuestionOptions
