/*
 * Finds out which language the person writes in and words an instruction to answer in it.
 * detected() goes through the user rows from the newest back, cleans each with spokenWords() and
 * recognisableText(), and settles on the first that the Georgian script test or CLD2 can name.
 * context() wraps a language name into text for the engine. LanguageFingerprint records how far
 * the rows were scanned, so a caller can tell whether an earlier answer still holds without going
 * through all of them again.
 */
#include "core/Session/ReplyLanguage.h"

#include "core/Harness/HarnessItem.h"

#include <QLocale>
#include <cstdio> // the CLD2 header uses FILE without including it
#include <cld2/public/compact_lang_det.h>

namespace mirovanti::ReplyLanguage {

namespace {

bool isGeorgianLetter(char32_t scalar)
{
    // The ranges hold the modern Mkhedruli letters and their Mtavruli capitals.
    return (scalar >= 0x10D0 && scalar <= 0x10FF) || (scalar >= 0x1C90 && scalar <= 0x1CBF);
}

// Georgian is told by its script: short Georgian texts are what statistical
// recognisers get wrong most often.
bool isGeorgian(const QString& words)
{
    qsizetype letters = 0;
    for (const QChar character : words)
        if (character.isLetter())
            ++letters;
    qsizetype georgian = 0;
    for (const char32_t scalar : words.toUcs4())
        if (isGeorgianLetter(scalar))
            ++georgian;
    // Four Georgian letters are enough in a text of any length; one to three must make up at least
    // half of the letters. So 2 of 4 pass (4 >= 4) and 2 of 5 do not (4 < 5).
    return georgian > 3 || (georgian >= 1 && 2 * georgian >= letters);
}

// The words without paths, options and file names, which say nothing of
// the person's language.
QString recognisableText(const QString& words)
{
    // "fix src/main.cpp --fast in main.cpp" leaves "fix in".
    QStringList kept;
    for (const QString& piece : words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (!piece.contains(QLatin1Char('/')) && !piece.startsWith(QLatin1Char('-')) && !looksLikeFileName(piece))
            kept << piece;
    return kept.join(QLatin1Char(' '));
}

qsizetype letterCount(const QString& text)
{
    return std::count_if(text.begin(), text.end(), [](QChar character) { return character.isLetter(); });
}

// CLD2's answer when it is sure enough: reliable, and at least 60 % of the
// text in the dominant language. Its scores differ from other recognisers'.
std::optional<QString> recognised(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    CLD2::Language languages[3];
    int percents[3];
    double scores[3];
    int textBytes = 0;
    bool reliable = false;
    int validPrefix = 0;
    const CLD2::Language dominant = CLD2::ExtDetectLanguageSummaryCheckUTF8(
        utf8.constData(), int(utf8.size()), true, nullptr, 0, languages, percents, scores, nullptr, &textBytes,
        &reliable, &validPrefix);
    // percents[0] belongs to languages[0], so it says something about the dominant language only
    // when the two are the same.
    if (dominant == CLD2::UNKNOWN_LANGUAGE || !reliable || languages[0] != dominant || percents[0] < 60)
        return std::nullopt;
    const QString code = QString::fromLatin1(CLD2::LanguageCode(dominant));
    const QLocale locale(code);
    if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage)
        return QLocale::languageToString(locale.language());
    // A language Qt does not know keeps CLD2's name, capitalised as a word.
    const QString name = QString::fromLatin1(CLD2::LanguageName(dominant)).toLower();
    return name.left(1).toUpper() + name.mid(1);
}

} // namespace

QString context(const std::optional<QString>& language)
{
    if (!language)
        return {};
    return QStringLiteral("\n\n<reply-language>The person is writing in %1. Reply in %1 in every message — the final "
                          "reply and also the short notes before and between tool calls, including right after long "
                          "English tool output, code or thread reports. Code, paths, identifiers and commands stay as "
                          "they are.</reply-language>\n\n")
        .arg(*language);
}

bool isInjected(const QString& text)
{
    static const QStringList prefixes = {
        QStringLiteral("<thread-message"),   QStringLiteral("<task-notification"),
        QStringLiteral("<system-reminder"),  QStringLiteral("<local-command"),
        QStringLiteral("<command-name"),     QStringLiteral("<command-message"),
        QStringLiteral("[Request interrupted"), QStringLiteral("Caveat: The messages below"),
    };
    // The harness context is stripped first, since it could stand before a prefix and hide it from
    // startsWith().
    const QString cleaned = HarnessItem::strippingHarnessContext(text).trimmed();
    for (const QString& prefix : prefixes)
        if (cleaned.startsWith(prefix))
            return true;
    return false;
}

std::optional<QString> detected(const std::vector<HarnessItem>& rows)
{
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (row->kind() != HarnessItem::Kind::user)
            continue;
        const QString words = spokenWords(*row);
        if (words.isEmpty() || words.startsWith(QLatin1Char('<')) || isInjected(words))
            continue;
        if (isGeorgian(words))
            return QStringLiteral("Georgian");
        const QString text = recognisableText(words);
        // Short texts are passed over in favour of an older message: "ok thanks" has 8 letters.
        // The Georgian test above comes first, so it is not bound by this limit.
        if (letterCount(text) < 12)
            continue;
        if (const auto language = recognised(text))
            return language;
    }
    return std::nullopt;
}

QString spokenWords(const HarnessItem& row)
{
    QStringList lines = row.spokenText().split(QLatin1Char('\n'));
    // The attachment list the message text ends with: "Attached:" and its "- " lines.
    qsizetype index = lines.size() - 1;
    while (index >= 0 && (lines[index].startsWith(QLatin1String("- ")) || lines[index].isEmpty()))
        --index;
    // Cut only if the lines really follow "Attached:", so a message that ends in a list of its own
    // keeps it. The lines "Look", "Attached:", "- a.png" become "Look".
    if (index >= 0 && index < lines.size() - 1 && lines[index] == QLatin1String("Attached:"))
        lines.erase(lines.begin() + index, lines.end());
    return lines.join(QLatin1Char('\n')).trimmed();
}

bool looksLikeFileName(const QString& word)
{
    const qsizetype dot = word.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    QString extension = word.mid(dot + 1);
    extension.remove(QLatin1Char('?')).remove(QLatin1Char(',')).remove(QLatin1Char(')'));
    // "main.cpp," passes as cpp, while "v1.2" fails on the digit and "end." on the empty
    // extension.
    return !extension.isEmpty() && extension.size() <= 5
        && std::all_of(extension.begin(), extension.end(), [](QChar character) { return character.isLetter(); });
}

LanguageFingerprint LanguageFingerprint::of(const std::vector<HarnessItem>& rows)
{
    LanguageFingerprint print;
    print.scannedCount = qsizetype(rows.size());
    for (qsizetype index = print.scannedCount - 1; index >= 0; --index)
        if (rows[index].kind() == HarnessItem::Kind::user) {
            print.lastUserIndex = index;
            print.lastUserID = rows[index].id();
            print.lastUserLength = rows[index].text().toUtf8().size();
            break;
        }
    return print;
}

// Gives a fingerprint for the grown list, or none when the language has to be detected again: the
// list got shorter, the last user row changed, or a new user row came. From 10 scanned rows, three
// more assistant rows give a count of 13.
std::optional<LanguageFingerprint> LanguageFingerprint::advanced(const std::vector<HarnessItem>& rows) const
{
    const qsizetype count = qsizetype(rows.size());
    if (count < scannedCount)
        return std::nullopt;
    if (lastUserIndex >= 0) {
        // In range, as of() sets lastUserIndex below scannedCount and the list was just found to
        // be no shorter than that.
        const HarnessItem& last = rows[lastUserIndex];
        if (last.kind() != HarnessItem::Kind::user || last.id() != lastUserID
            || last.text().toUtf8().size() != lastUserLength)
            return std::nullopt;
    }
    for (qsizetype index = scannedCount; index < count; ++index)
        if (rows[index].kind() == HarnessItem::Kind::user)
            return std::nullopt;
    LanguageFingerprint kept = *this;
    kept.scannedCount = count;
    return kept;
}

} // namespace mirovanti::ReplyLanguage
