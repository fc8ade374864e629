#include "app/Views/Brain/BrainWindowHost.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Views/Brain/BrainPresentation.h"
#include "app/Views/Brain/MirovantiBrain.h"
#include "app/Widgets/SpringAnimation.h"
#include "app/Widgets/WorkingRing.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace mirovanti {

namespace {

constexpr qreal brainSpringResponse = 0.42;
constexpr qreal brainSpringDamping = 0.86;

} // namespace

// While the window moves it is drawn from pictures: what lay behind, and the
// brain window scaled about the anchor.
class BrainWindowTransition::Cover : public QWidget {
public:
    explicit Cover(BrainWindowTransition* transition) : QWidget(transition), m_transition(transition) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_transition->paintCover(painter);
    }

private:
    BrainWindowTransition* m_transition;
};

BrainWindowTransition::BrainWindowTransition(const QUuid& projectID, QPointF anchor,
                                             std::function<void(const QString&)> accounts,
                                             std::function<void()> dismissed, QPixmap behind, QWidget* parent)
    : QWidget(parent),
      m_projectID(projectID),
      m_anchor(anchor),
      m_dismissed(std::move(dismissed)),
      m_behind(std::move(behind)),
      m_brain(new MirovantiBrain(projectID, [this] { requestClose(); }, std::move(accounts), this)),
      m_cover(new Cover(this)),
      m_open(new SpringAnimation(brainSpringResponse, brainSpringDamping, this)),
      m_close(new QVariantAnimation(this)),
      m_reduceMotion(reduceMotion())
{
    // The brain, or while it moves the cover, paints all of it: a repaint of what lies under it, a caret's
    // blink or a turning spinner, need not paint there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Over the main window the brain stands on a dark stage, whatever the desktop's scheme; the
    // program's accent tints its controls, as it does every other panel's.
    QPalette stage = appPalette(ColorScheme::dark);
    stage.setColor(QPalette::Highlight, Brand::accent);
    stage.setColor(QPalette::HighlightedText, Brand::onAccent);
    setPalette(stage);
    setAccessibleName(QStringLiteral("Mirovanti Brain"));
    m_brain->setGeometry(rect());
    m_cover->setGeometry(rect());
    m_open->setStartValue(0.0);
    m_open->setEndValue(1.0);
    m_close->setEndValue(0.0);
    m_close->setDuration(m_reduceMotion ? 100 : 250);
    m_close->setEasingCurve(m_reduceMotion ? QEasingCurve::Linear : QEasingCurve::InOutQuad);
    for (QVariantAnimation* animation : {m_open, m_close})
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toReal();
            m_cover->update();
        });
    connect(m_open, &QVariantAnimation::finished, this, [this] {
        m_cover->hide();
        // The live window shows now; the pictures of the way in are not needed again.
        m_behind = QPixmap();
        m_snapshot = QPixmap();
        Diagnostics::note(QStringLiteral("brainWindow"), QStringLiteral("open"));
    });
    QTimer::singleShot(0, this, &BrainWindowTransition::start);
}

void BrainWindowTransition::start()
{
    if (m_closing)
        return;
    m_snapshot = m_brain->grab();
    m_cover->raise();
    m_cover->show();
    m_open->start();
}

void BrainWindowTransition::requestClose()
{
    if (m_closing)
        return;
    m_closing = true;
    m_open->stop();
    m_snapshot = m_brain->grab();
    // What lies behind now, without the window itself.
    if (QWidget* frame = parentWidget()) {
        hide();
        m_behind = frame->grab();
        show();
    }
    m_cover->raise();
    m_cover->show();
    m_close->setStartValue(m_progress);
    m_close->start();
    // Just after the animation ends.
    QTimer::singleShot(closeDelay(), this, [this] {
        if (m_dismissed)
            m_dismissed();
    });
}

qreal BrainWindowTransition::presentedScale() const
{
    return m_reduceMotion ? 1.0 : startScale + (1 - startScale) * m_progress;
}

qreal BrainWindowTransition::presentedOpacity() const
{
    return std::clamp<qreal>(m_progress, 0, 1);
}

void BrainWindowTransition::paintCover(QPainter& painter) const
{
    painter.drawPixmap(0, 0, m_behind);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF origin(m_anchor.x() * width(), m_anchor.y() * height());
    painter.setOpacity(presentedOpacity());
    painter.translate(origin);
    painter.scale(presentedScale(), presentedScale());
    painter.translate(-origin);
    painter.drawPixmap(0, 0, m_snapshot);
}

void BrainWindowTransition::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_brain->setGeometry(rect());
    m_cover->setGeometry(rect());
}

BrainWindowHost::BrainWindowHost(BrainPresentation& presentation, QWidget& anchor,
                                 std::function<void(const QString&)> accounts, QObject* parent)
    : QObject(parent), m_presentation(presentation), m_anchor(anchor), m_accounts(std::move(accounts))
{
    connect(&m_presentation, &BrainPresentation::changed, this, &BrainWindowHost::update);
}

BrainWindowHost::~BrainWindowHost()
{
    removeOverlay();
}

void BrainWindowHost::update()
{
    const std::optional<QUuid> id = m_presentation.projectID();
    if (!id) {
        removeOverlay();
        return;
    }
    if (m_currentID == id)
        return;
    QWidget* window = m_anchor.window();
    // The window's content, below its menu bar, as every sheet of the window lies: the menus stay in reach.
    auto* main = qobject_cast<QMainWindow*>(window);
    QWidget* frame = main && main->centralWidget() ? main->centralWidget() : window;
    removeOverlay();
    m_currentID = id;
    m_previousFocus = QApplication::focusWidget();
    // A window opened from no control grows out of the bottom-left corner.
    const QRect source = m_presentation.source;
    const QPointF centre = QRectF(source).center() - frame->mapTo(window, QPoint(0, 0));
    const QPointF anchor = source.isNull()
        ? QPointF(0, 1)
        : QPointF(centre.x() / std::max(1, frame->width()), centre.y() / std::max(1, frame->height()));
    const QPixmap behind = frame->grab();
    QPointer<BrainWindowHost> self(this);
    QPointer<BrainPresentation> presentation(&m_presentation);
    m_overlay = new BrainWindowTransition(*id, anchor, m_accounts, [self, presentation] {
        if (self)
            self->removeOverlay();
        if (presentation)
            presentation->setProjectID(std::nullopt);
    }, behind, frame);
    m_overlay->setGeometry(frame->rect());
    m_frame = frame;
    frame->installEventFilter(this);
    m_overlay->raise();
    m_overlay->show();
    m_overlay->brain()->setFocus(Qt::OtherFocusReason);
}

void BrainWindowHost::removeOverlay()
{
    if (m_overlay) {
        BrainWindowTransition* overlay = m_overlay;
        m_overlay = nullptr;
        overlay->hide();
        // The close may be running inside the overlay's own timer.
        overlay->deleteLater();
        if (m_previousFocus)
            m_previousFocus->setFocus(Qt::OtherFocusReason);
    }
    if (m_currentID)
        Diagnostics::note(QStringLiteral("brainWindow"), QStringLiteral("none"));
    if (m_frame)
        m_frame->removeEventFilter(this);
    m_frame = nullptr;
    m_currentID.reset();
}

bool BrainWindowHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame && m_overlay && event->type() == QEvent::Resize)
        m_overlay->setGeometry(m_frame->rect());
    return QObject::eventFilter(watched, event);
}

} // namespace mirovanti
