/*
 * Recognises and replaces the bracketed markers that stand for pasted text in a draft. marker()
 * and placeholder() write the two forms, and expand() finds both with one pattern, so a change to
 * either wording has to be made in that pattern as well. The functions keep no state; the caller
 * supplies the numbers and the values.
 */
#include "app/Harness/Parts/HarnessPastedText.h"

#include "core/Harness/HarnessText.h"

#include <QRegularExpression>

namespace mirovanti::HarnessPastedText {

namespace {

bool isLineBreak(QChar c)
{
    // The range covers line feed, vertical tab, form feed and carriage return; the others are next
    // line, line separator and paragraph separator.
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

QString marker(int number)
{
    return QStringLiteral("[Pasted text #%1]").arg(number);
}

int lineCount(const QString& text)
{
    int lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        // The CR was already counted, so "a\r\nb" has 2 lines, while "a\n\rb" has 3.
        if (text[i] == QLatin1Char('\n') && i > 0 && text[i - 1] == QLatin1Char('\r'))
            continue;
        ++lines;
    }
    return lines;
}

std::optional<QString> placeholder(const QString& text, int number)
{
    const int lines = lineCount(text);
    // size() counts UTF-16 units and is the cheap test, so the characters are counted only for
    // texts of one or two lines with 200 units or more.
    if (lines <= 2 && (text.size() < 200 || mirovanti::text::characterCount(text) < 200))
        return std::nullopt;
    return QStringLiteral("[Pasted text #%1 +%2 lines]").arg(number).arg(lines);
}

QString expand(const QString& text, const QMap<QString, QString>& values)
{
    if (values.isEmpty())
        return text;
    static const QRegularExpression pattern(QStringLiteral("\\[Pasted text #[0-9]+(?: \\+[0-9]+ lines)?\\]"));
    QString out;
    qsizetype copied = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto value = values.constFind(match.captured());
        // An unknown marker is skipped without moving `copied`, so it stays in the output as
        // ordinary text with the next piece.
        if (value == values.cend())
            continue;
        out += QStringView(text).mid(copied, match.capturedStart() - copied);
        out += *value;
        // For "a [Pasted text #1] b" the match spans 2 to 18: "a " and the value are appended, and
        // copying resumes at 18 with " b".
        copied = match.capturedEnd();
    }
    out += QStringView(text).mid(copied);
    return out;
}

QStringList temporaryImagePaths(const QString& text, const QString& folder)
{
    const QString prefix = folder + QLatin1Char('/');
    // An empty folder would make the prefix a bare "/", which would match files directly under the
    // root.
    if (folder.isEmpty() || !text.contains(prefix))
        return {};
    // Only names directly inside the folder: no further separator, so no way out of it.
    const QRegularExpression pattern(QRegularExpression::escape(prefix)
                                         + QStringLiteral("[^\\n/]*?\\.(?:png|jpe?g|tiff?|heic|gif)"),
                                     QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        out << it.next().captured();
    return out;
}

} // namespace mirovanti::HarnessPastedText
