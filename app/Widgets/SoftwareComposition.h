#pragma once

#include <QByteArrayView>

class QWidget;

namespace mirovanti {

// Whether an OpenGL renderer, by its name, draws on the processor.
bool isSoftwareRenderer(QByteArrayView rendererName);

// Whether the window `widget` is in composes every repaint whole through an
// OpenGL renderer that draws on the processor (a machine without GPU help:
// virtual machines, remote desktops, CI machines). There a frame of motion
// costs the whole window's pixels, however small the change.
bool composesInSoftware(const QWidget* widget);

} // namespace mirovanti
