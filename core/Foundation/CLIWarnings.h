#pragma once

// A command-line program's warnings about itself ("WARNING: proceeding, even
// though …", Node's deprecation notices), printed before or among the lines
// that answer what it was asked.

#include <QString>
#include <QStringList>

namespace mirovanti::CLIWarnings {

struct Output {
    QStringList answer;   // the other lines that are not blank, in order
    QStringList warnings; // the warning lines, trimmed, in order
};

// "WARNING: …", "warning: …", "[warn] …", Node's "(node:1234) …Warning: …"
// and its "(Use `node --trace-…` …)" hint.
bool isWarning(QStringView line);

// The output's lines, cut at every line break (CR, LF, CRLF, VT, FF, NEL,
// U+2028, U+2029), sorted into the answer and the warnings.
Output split(const QString& output);

} // namespace mirovanti::CLIWarnings
