#pragma once

// Board identifiers and texts are compared as Unicode text: canonically
// equivalent spellings (a precomposed "é" and "e" with a combining accent) are
// the same identifier, wherever they were typed.

#include <QString>

namespace mirovanti::TaskText {

// The text in its canonically composed form: the key under which identifiers
// are collected, so equivalent spellings meet.
QString key(const QString& text);
// Whether the two texts are canonically equivalent.
bool same(const QString& a, const QString& b);
// Orders by the code points of the composed forms (byte order for ASCII).
int compare(const QString& a, const QString& b);

// That order, for sorting and ordered containers.
struct Less {
    bool operator()(const QString& a, const QString& b) const { return compare(a, b) < 0; }
};

} // namespace mirovanti::TaskText
