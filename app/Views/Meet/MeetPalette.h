#pragma once

#include <QColor>
#include <QPalette>

namespace mirovanti {

// The meeting screens' fixed colours, the same in light and dark.
namespace MeetPalette {
inline const QColor stage = QColor::fromRgbF(0.055f, 0.06f, 0.065f);
inline const QColor g900 = QColor::fromRgbF(0.085f, 0.09f, 0.095f);
inline const QColor g600 = QColor::fromRgbF(0.24f, 0.25f, 0.26f);
inline const QColor g500 = QColor::fromRgbF(0.36f, 0.38f, 0.39f);
inline const QColor g400 = QColor::fromRgbF(0.52f, 0.54f, 0.56f);
inline const QColor g100 = QColor::fromRgbF(0.9f, 0.91f, 0.92f);
inline const QColor g50 = QColor::fromRgbF(0.96f, 0.965f, 0.97f);
inline const QColor pointer = QColor::fromRgbF(0.88f, 0.54f, 0.42f);

// Accent text on the palette's surfaces: #6EE7B7 in dark, #059669 in light.
QColor accentTextAdaptive(const QPalette& palette);
} // namespace MeetPalette

} // namespace mirovanti
