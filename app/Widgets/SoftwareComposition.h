#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>

class QWidget;

namespace mirovanti {

// Whether an OpenGL renderer, by its name, draws on the processor.
bool isSoftwareRenderer(QByteArrayView rendererName);

// Whether the window `widget` is in composes every repaint whole through an
// OpenGL renderer that draws on the processor (a machine without GPU help:
// virtual machines, remote desktops, CI machines). There a frame of motion
// costs the whole window's pixels, however small the change.
bool composesInSoftware(const QWidget* widget);

// The pace of a readout that shows each sample of a monitor: each one, but
// where its window composes in software (beside a web page), where every
// repaint costs a composite of the whole window, one every `besidePageMs`.
class SamplePace {
public:
    static constexpr int besidePageMs = 10000;
    // Whether the readout in `widget` shows the sample that came now.
    bool takes(const QWidget* widget);

private:
    QElapsedTimer m_taken;
};

} // namespace mirovanti
