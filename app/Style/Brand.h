#pragma once

#include <QColor>

namespace mirovanti {

// The brand palette: one opaque sRGB value per colour, the same in light and
// dark appearance. Views use these in place of literal colours.
namespace Brand {

inline const QColor accent {52, 211, 153};
inline const QColor accentSoft {167, 243, 208}; // lighter, softer accent
inline const QColor accentHover {110, 231, 183}; // the accent hovered
inline const QColor onAccent {9, 43, 34}; // text and symbols on an accent fill
inline const QColor base {26, 27, 29}; // base background
inline const QColor surface {36, 38, 40}; // raised surfaces
inline const QColor line {54, 56, 59}; // separators and outlines
inline const QColor textSecondary {156, 163, 175};

} // namespace Brand
} // namespace mirovanti
