/*
 * Keeps at most one current update panel, a frameless tool window around an UpdateCard, and fades
 * it in and out. present() creates the panel and slides it to its resting corner, or raises the
 * current one. close() gives up the pointer first and lets the fade end in the widget's own close,
 * which deletes it. The relaunch action is held apart from the panel, so it can be set before a
 * panel exists and outlives it.
 */
#include "app/Views/UpdatePanel/UpdateWindow.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Views/UpdatePanel/UpdateCard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr int edgeInset = 18;
constexpr int rise = 14;
constexpr int fadeInMs = 220;
constexpr int fadeOutMs = 150;

// A floating window that never brings the program's other windows forward
// and moves when dragged by its background.
class UpdatePanel : public QWidget {
public:
    UpdatePanel()
        : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("updatePanel"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new UpdateCard(this));
        setFixedSize(UpdateCard::width, UpdateCard::height);
    }

protected:
    void moveEvent(QMoveEvent*) override
    {
        if (auto* card = findChild<UpdateCard*>())
            card->noteButtons();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The grab is the pointer's offset from the window's corner: a press at (510, 320) on a
        // panel at (500, 300) stores (10, 20), and a drag to (610, 420) then moves the panel to
        // (600, 400).
        if (event->button() == Qt::LeftButton)
            m_grab = event->globalPosition().toPoint() - pos();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            move(event->globalPosition().toPoint() - m_grab);
    }

private:
    QPoint m_grab;
};

// A QPointer, so it turns null by itself if the panel is destroyed without going through close()
// below.
QPointer<QWidget> current;
std::function<void()> relaunchAction;

// Where the panel rests: 18 in from the right and bottom of the visible area
// of the active window's screen, else the primary one.
QPoint restingOrigin()
{
    QScreen* screen = QApplication::activeWindow() ? QApplication::activeWindow()->screen() : QApplication::primaryScreen();
    if (!screen)
        return {100, 100};
    const QRect area = screen->availableGeometry();
    // QRect::right() is left + width - 1, so the + 1 gives the true edge: an area 1920 wide from 0
    // has right() 1919, and the panel ends at 1902.
    return {area.right() + 1 - UpdateCard::width - edgeInset, area.bottom() + 1 - UpdateCard::height - edgeInset};
}

} // namespace

namespace UpdateWindow {

QWidget* panel() { return current; }

void present()
{
    if (current) {
        current->raise();
        return;
    }
    auto* shown = new UpdatePanel;
    current = shown;
    const QPoint origin = restingOrigin();
    // Position and opacity are set before show() because the animations below have no start value:
    // each begins from what its property holds when it starts, here 14 lower and fully
    // transparent.
    shown->move(origin + QPoint(0, rise));
    shown->setWindowOpacity(0);
    shown->show();
    auto* fade = new QParallelAnimationGroup(shown);
    auto* opacity = new QPropertyAnimation(shown, "windowOpacity", fade);
    opacity->setDuration(fadeInMs);
    opacity->setEndValue(1.0);
    opacity->setEasingCurve(QEasingCurve::OutCubic);
    auto* position = new QPropertyAnimation(shown, "pos", fade);
    position->setDuration(fadeInMs);
    position->setEndValue(origin);
    position->setEasingCurve(QEasingCurve::OutCubic);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void close()
{
    if (!current)
        return;
    QWidget* leaving = current;
    // Cleared before the fade, so during those 150 ms a second close() does nothing and present()
    // builds a new panel rather than raising the one that is leaving.
    current = nullptr;
    Diagnostics::note(QStringLiteral("updatePanel"), QStringLiteral("off"));
    auto* fade = new QPropertyAnimation(leaving, "windowOpacity", leaving);
    fade->setDuration(fadeOutMs);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QAbstractAnimation::finished, leaving, &QWidget::close);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void setRelaunch(std::function<void()> relaunch) { relaunchAction = std::move(relaunch); }

void relaunch()
{
    if (relaunchAction)
        relaunchAction();
}

} // namespace UpdateWindow
} // namespace mirovanti
