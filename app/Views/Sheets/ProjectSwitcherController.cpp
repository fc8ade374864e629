/*
 * Shows the project switcher in a panel and carries out the choice made there. Depending on the
 * platform the panel is a window of its own or a layer over the main window's central widget, and
 * most of SwitcherPanel's code turns on whether it has a parent. Escape, a click elsewhere and
 * loss of activation lead through the cancel callback to close(). The controller keeps the current
 * panel in m_panel, and present() replaces an open one.
 */
#include "app/Views/Sheets/ProjectSwitcherController.h"

#include "app/Models/AppSettings.h"
#include "app/Widgets/AppWindows.h"
#include "app/Store/ProjectStore.h"
#include "app/System/AppSection.h"
#include "app/Views/Sheets/ProjectSwitcher.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

SwitcherPanel::SwitcherPanel(ProjectSwitcher* content, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_content(content)
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("project-switcher"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The panel becomes the owner, so deleting it deletes the switcher too.
    m_content->setParent(this);
    m_content->installEventFilter(this);
    if (parent)
        parent->installEventFilter(this);
    fitContent();
}

void SwitcherPanel::fitContent()
{
    const QSize size = m_content->sizeHint();
    if (!parentWidget()) {
        resize(size);
        m_content->setGeometry(QRect(QPoint(), size));
        // Without a compositor the corners outside the card would be black.
        QPainterPath card;
        card.addRoundedRect(
            QRectF(QPointF(), QSizeF(size)), ProjectSwitcher::cornerRadius, ProjectSwitcher::cornerRadius);
        setMask(QRegion(card.toFillPolygon().toPolygon()));
        // Keeps the centre on the anchor as the height changes. A 620 by 435 switcher anchored at
        // (960, 540) moves to (650, 323).
        if (anchor)
            move(*anchor - QPoint(size.width() / 2, size.height() / 2));
        return;
    }
    // Over the main window: the panel covers it and the switcher sits at its centre.
    setGeometry(parentWidget()->rect());
    m_content->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

bool SwitcherPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Follows the switcher when its result count changes its height, and the main window's area
    // when that is resized. The events are only observed and go on to their receivers.
    if ((watched == m_content && event->type() == QEvent::LayoutRequest)
        || (watched == parentWidget() && event->type() == QEvent::Resize))
        fitContent();
    return QWidget::eventFilter(watched, event);
}

bool SwitcherPanel::event(QEvent* event)
{
    // Another window took the keyboard: a click elsewhere, another
    // application. Over the main window, the main window's deactivation.
    if (event->type() == QEvent::WindowDeactivate)
        m_onCancel();
    return QWidget::event(event);
}

void SwitcherPanel::paintEvent(QPaintEvent*)
{
    // Over the main window the switcher floats on a soft shadow, as a panel would.
    if (!parentWidget())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(m_content->geometry()).translated(0, 8);
    // Twelve faint layers, each 2 wider on every side, overlap most near the card and fade out 24
    // beyond it.
    for (int step = 1; step <= 12; ++step) {
        const qreal spread = step * 2.0;
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), 16 + spread, 16 + spread);
    }
}

void SwitcherPanel::keyPressEvent(QKeyEvent* event)
{
    // Serves Escape when the focus is outside the search field, which consumes its own.
    if (event->key() == Qt::Key_Escape) {
        m_onCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SwitcherPanel::mousePressEvent(QMouseEvent* event)
{
    // Over the main window, a click beside the switcher is a click elsewhere.
    if (parentWidget() && !m_content->geometry().contains(event->position().toPoint())) {
        m_onCancel();
        return;
    }
    QWidget::mousePressEvent(event);
}

ProjectSwitcherController& ProjectSwitcherController::shared()
{
    static ProjectSwitcherController controller;
    return controller;
}

// Only X11 gets a window of its own; elsewhere present() needs the main window.
bool ProjectSwitcherController::floatsAsWindow()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The pointer's screen goes before the active window's, and the primary one is the last resort.
// The result may be null, which present() checks.
QScreen* ProjectSwitcherController::activeScreen()
{
    if (QScreen* underPointer = QGuiApplication::screenAt(QCursor::pos()))
        return underPointer;
    if (QWidget* key = QApplication::activeWindow(); key && key->screen())
        return key->screen();
    return QGuiApplication::primaryScreen();
}

void ProjectSwitcherController::present()
{
    ProjectStore* store = ProjectStore::current();
    if (!store)
        return;
    close();
    auto* switcher = new ProjectSwitcher(
        *store, [this, store](const Project& project) { open(project, *store); }, [this] { close(); });
    QWidget* host = nullptr;
    if (!floatsAsWindow()) {
        QMainWindow* main = AppWindows::shared().mainWindow();
        host = main ? main->centralWidget() : nullptr;
        if (!host) {
            // Nothing owns the switcher until a panel takes it, so it must be deleted by hand
            // here.
            delete switcher;
            return;
        }
    }
    auto* panel = new SwitcherPanel(
        switcher, [this] { close(); }, host);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    if (!host) {
        if (QScreen* screen = activeScreen()) {
            // The constructor fitted the panel before an anchor was set, so it takes a second fit
            // to place it.
            panel->anchor = screen->availableGeometry().center();
            panel->fitContent();
        }
    }
    // Set before showing, so that a deactivation during the steps below can already close this
    // panel.
    m_panel = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
    switcher->setFocus();
    // Centred again once the content has its size.
    QTimer::singleShot(0, panel, [panel] { panel->fitContent(); });
}

void ProjectSwitcherController::close()
{
    if (SwitcherPanel* panel = m_panel) {
        // Cleared before hiding, because hiding can deactivate the panel and call close() again,
        // which then finds nothing to do.
        m_panel = nullptr;
        panel->hide();
        // Deletion waits for the event loop, since the call often comes from an event handler of
        // the panel or the switcher.
        panel->deleteLater();
    }
}

void ProjectSwitcherController::open(const Project& project, ProjectStore& store)
{
    // Copied first: the project may lie in the switcher's m_shown, which a refresh on the
    // selection change would replace.
    const QUuid id = project.id;
    close();
    AppSection::select(AppSection::work(), AppSettings::shared());
    store.setSelectedProjectID(id);
    if (QMainWindow* main = AppWindows::shared().mainWindow())
        AppWindows::activate(*main);
}

} // namespace mirovanti
