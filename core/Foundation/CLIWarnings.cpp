/*
 * Cuts a program's output into lines and sends each line that is not blank to the warnings or the
 * answer by one pattern test.
 */
#include "core/Foundation/CLIWarnings.h"

#include <QRegularExpression>

namespace mirovanti::CLIWarnings {

bool isWarning(QStringView line)
{
    static const QRegularExpression warning(
        QStringLiteral(R"(^\s*(?:(?:warning|warn)\s*:|\[(?:warning|warn)\]|\(node:\d+\) (?:\[\w+\] )?\w*Warning:|\(Use `node --trace-))"),
        QRegularExpression::CaseInsensitiveOption);
    return warning.match(line).hasMatch();
}

Output split(const QString& output)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\v\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    Output out;
    for (const QString& line : output.split(lineBreak, Qt::SkipEmptyParts)) {
        // Answer lines keep their indentation; lines of nothing but spaces survive SkipEmptyParts
        // and are dropped here.
        if (isWarning(line))
            out.warnings << line.trimmed();
        else if (!line.trimmed().isEmpty())
            out.answer << line;
    }
    return out;
}

} // namespace mirovanti::CLIWarnings
