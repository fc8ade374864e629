#pragma once

// Text rules shared by the transcript, wire and question code. "White space"
// is the Unicode space separators and the tab, without line breaks;
// QString::trimmed() removes white space and line breaks. Lengths in
// characters count user-perceived characters (extended grapheme clusters).

#include <QString>

namespace mirovanti::text {

bool isWhiteSpace(QChar c);
// Trims white space only: line breaks at the ends stay.
QString trimmedWhiteSpace(QStringView text);
// Trims spaces and tabs only.
QString trimmedSpacesAndTabs(QStringView text);

qsizetype characterCount(QStringView text);
// The first `count` characters (the whole text when it is shorter).
QString leadingCharacters(const QString& text, qsizetype count);
// The text with every line longer than `longest` code units cut there and
// ended with "…", without looking past the cut: what a view may lay out at
// once, whatever an agent or a hand-edited file put in it.
QString withLongLinesCut(const QString& text, qsizetype longest);
// What eliding a one-line text in `mode` need measure of it: the ends that
// elision keeps, `longest` code units at most, with "…" where the rest was.
// Eliding measures all it is given, whatever an agent put in it.
QString cutForEliding(const QString& text, Qt::TextElideMode mode, qsizetype longest);
// The last `count` characters (the whole text when it is shorter).
QString trailingCharacters(const QString& text, qsizetype count);
// The longest run of whole leading characters that takes at most `bytes`
// bytes in UTF-8 (nothing marks the cut).
QString leadingUtf8Bytes(const QString& text, qsizetype bytes);
// Size of the text in UTF-8.
qsizetype utf8Size(QStringView text);
// Each word's first letter in upper case and its other letters in lower case;
// words are parted by white space and line breaks.
QString capitalisedWords(const QString& text);

} // namespace mirovanti::text
