/*
 * Finds out whether a widget's window is composed by OpenGL on the processor, and thins out a
 * readout's samples there. The window's surface type is checked first; only a window that is not a
 * raster one leads to the question for the renderer, whose answer is kept for the whole process.
 */
#include "app/Widgets/SoftwareComposition.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWidget>
#include <QWindow>

namespace mirovanti {

namespace {

// The renderer the window's composition would use, asked of a context of
// its own once; the context current before is current again after.
bool rendererDrawsInSoftware()
{
    // Runs on the first call only. If no context can be made, the answer stays false and nothing
    // is slowed down.
    static const bool software = [] {
        QOpenGLContext* previous = QOpenGLContext::currentContext();
        QSurface* previousSurface = previous ? previous->surface() : nullptr;
        QOpenGLContext context;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        bool found = false;
        if (context.create() && context.makeCurrent(&surface)) {
            found = isSoftwareRenderer(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
            context.doneCurrent();
        }
        if (previous && previousSurface)
            previous->makeCurrent(previousSurface);
        return found;
    }();
    return software;
}

} // namespace

bool isSoftwareRenderer(QByteArrayView rendererName)
{
    const QByteArray name = rendererName.toByteArray().toLower();
    for (const char* software : { "llvmpipe", "softpipe", "swrast", "software rasterizer" })
        if (name.contains(software))
            return true;
    return false;
}

bool composesInSoftware(const QWidget* widget)
{
    // A window without a native handle yet counts as not composed in software.
    const QWindow* handle = widget ? widget->window()->windowHandle() : nullptr;
    return handle && handle->surfaceType() != QSurface::RasterSurface && rendererDrawsInSoftware();
}

bool SamplePace::takes(const QWidget* widget)
{
    // A refused sample does not restart the timer: with one every 3 s, the sample shown at 0 s is
    // followed by the one at 12 s.
    if (m_taken.isValid() && !m_taken.hasExpired(besidePageMs) && composesInSoftware(widget))
        return false;
    m_taken.start();
    return true;
}

} // namespace mirovanti
