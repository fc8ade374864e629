#pragma once

// Markers of pasted text in a draft: when text qualifies as an import, how
// the markers (and the older placeholder form) are expanded, and which paths
// of dropped images a draft holds.

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirovanti::HarnessPastedText {

// The short marker a draft holds: "[Pasted text #<number>]".
QString marker(int number);
// Lines of a text: one more than its line breaks, a CR LF pair counting once.
int lineCount(const QString& text);
// "[Pasted text #<number> +<lines> lines]" for text of 3 or more lines or
// 200 or more characters; none for shorter text.
std::optional<QString> placeholder(const QString& text, int number);
// Replaces every marker or placeholder that is a key of `values` by its value,
// in one pass: a value that itself holds a marker is not expanded again.
QString expand(const QString& text, const QMap<QString, QString>& values);
// Paths of image files directly inside `folder` that the text names, in order.
QStringList temporaryImagePaths(const QString& text, const QString& folder);

} // namespace mirovanti::HarnessPastedText
