#include "app/Web/WebContainerView.h"

#include "app/Diagnostics/Diagnostics.h"

#include <QExposeEvent>
#include <QHideEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>

namespace mirovanti {

namespace {

// Reaches QWidget's own making and ending of a window's native window.
struct NativeWindowAccess : QWidget {
    using QWidget::create;
    using QWidget::destroy;
};

// How the window's repaints reach the screen, for whoever reads the notes:
// "gl" composes the whole window through OpenGL, "raster" flushes what changed.
void noteWindowDrawing(const QWidget* window)
{
    if (const QWindow* handle = window->windowHandle())
        Diagnostics::note(QStringLiteral("windowDrawing"),
                          handle->surfaceType() == QSurface::RasterSurface ? QStringLiteral("raster")
                                                                           : QStringLiteral("gl"));
}

// A window made anew without its web views still counts as having held one:
// what an expose (a closed tooltip or popup, on a display without a
// compositor) uncovers is handed to a composition the plain window cannot
// draw, and the closed popup stays on screen. The uncovered area is painted
// again instead.
class ExposedAreaRepaint : public QObject {
public:
    explicit ExposedAreaRepaint(QWidget& window)
        : QObject(window.windowHandle())
        , m_window(&window)
    {
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_window) {
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            const QRegion uncovered = static_cast<QExposeEvent*>(event)->region();
            QT_WARNING_POP
            m_window->update(uncovered);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
};

// A window made anew is a new window to the window system, which gives it
// the keys no more: the person's next click would only bring it back to the
// front. One that was active is asked to be active again.
void keepActive(QWidget* window, bool wasActive)
{
    if (wasActive && !window->isActiveWindow())
        window->activateWindow();
}

// A window that once held a web view keeps composing every later repaint of
// its own through OpenGL, a blinking caret's too, until its native window is
// made anew, as Qt itself does when the first web view joins. Once the last
// web view has left, it is made anew.
void drawPlainlyOnceFree(QWidget* window)
{
    QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] {
        if (!window || !window->isWindow() || !window->windowHandle())
            return;
        if (window->windowHandle()->surfaceType() != QSurface::RasterSurface
            && window->findChildren<QWebEngineView*>().isEmpty()) {
            const bool shown = window->isVisible();
            const QRect geometry = window->geometry();
            const Qt::WindowStates state = window->windowState();
            const QPointer<QWidget> focus = window->focusWidget();
            const bool active = window->isActiveWindow();
            (window->*&NativeWindowAccess::destroy)(true, true);
            (window->*&NativeWindowAccess::create)(0, true, true);
            new ExposedAreaRepaint(*window);
            window->setGeometry(geometry);
            if (shown) {
                window->setWindowState(state);
                window->show();
            }
            if (focus)
                focus->setFocus();
            keepActive(window, active);
        }
        noteWindowDrawing(window);
    });
}

} // namespace

WebContainerView::WebContainerView(QWidget* parent)
    : QWidget(parent)
{
}

WebContainerView::~WebContainerView()
{
    // The controller owns the view; it must not go with this container.
    release(m_hosted);
}

void WebContainerView::release(QWidget* view)
{
    if (!view || view->parentWidget() != this)
        return;
    QWidget* window = this->window();
    view->hide();
    view->setParent(nullptr);
    drawPlainlyOnceFree(window);
}

void WebContainerView::embed(QWidget* view)
{
    if (!view || (view == m_hosted && view->parentWidget() == this))
        return;
    if (m_hosted != view)
        release(m_hosted);
    // The first web view in a window has Qt make the window anew, drawn through OpenGL.
    const bool active = window()->isActiveWindow();
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    m_hosted = view;
    QTimer::singleShot(0, this, [this, active] {
        keepActive(window(), active);
        noteWindowDrawing(window());
    });
}

void WebContainerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_hosted && window()->isVisible() && isVisible())
        embed(m_hosted);
}

// A web view anywhere in a window, hidden too, has every repaint of that window
// composed whole through OpenGL, a whole-window software composite on a
// machine without GPU help; a page out of sight leaves, so a window with no
// page on screen draws plainly. A window minimised or closed keeps it.
void WebContainerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && window()->isVisible())
        release(m_hosted);
}

void WebContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_hosted && m_hosted->parentWidget() == this)
        m_hosted->setGeometry(rect());
}

} // namespace mirovanti
