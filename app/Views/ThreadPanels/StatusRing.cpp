/*
 * Shows a thread's state as a centre dot with two animated marks laid around it. setThread reads
 * the session, shows or hides the halo and the spinner, and stores which dot applies; paintEvent
 * then draws only the dot, in the colour dotColor picks. The two marks are independent, so a
 * thread that is busy and asking shows both.
 */
#include "app/Views/ThreadPanels/StatusRing.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/WorkingRing.h"

#include <QPainter>

namespace mirovanti {

StatusRing::StatusRing(QColor tint, bool selected, QWidget* parent)
    : QWidget(parent)
    , m_tint(std::move(tint))
    , m_selected(selected)
    , m_halo(new ActivityMarkView(this))
    , m_spinner(new ActivityMarkView(this))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (ActivityMarkView* mark : {m_halo, m_spinner}) {
        // Integer division makes the offset (14 - 13) / 2 = 0, so both marks start at the top left
        // corner.
        mark->setGeometry((side - 13) / 2, (side - 13) / 2, 13, 13);
        mark->hide();
    }
}

void StatusRing::setThread(const HarnessSession& thread)
{
    const bool question = thread.question().has_value();
    // The mark is set only as it goes from hidden to shown, so repeated calls leave a showing one
    // alone. isHidden tells of the mark's own flag and, unlike isVisible, doesn't depend on
    // whether the parents are on screen.
    if (question && m_halo->isHidden())
        m_halo->setMark(withOpacity(systemColor(TintColor::orange, palette()), 0.55), 1.2, 1.0,
                        ActivityPulse {1.1, {0.2, 0.9}, {0.85, 1.15}, true, false});
    m_halo->setVisible(question);
    const bool busy = thread.isBusy();
    if (busy && m_spinner->isHidden())
        m_spinner->setMark(withOpacity(m_tint, 0.7), 1.4, 0.7, ActivityRotation {1.1});
    m_spinner->setVisible(busy);
    const ThreadCardModel::Dot dot = ThreadCardModel::dot(thread, m_selected);
    if (dot != m_dot) {
        m_dot = dot;
        update();
    }
}

QColor StatusRing::dotColor() const
{
    using Dot = ThreadCardModel::Dot;
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    switch (m_dot) {
    case Dot::tint:
        return m_tint;
    case Dot::question:
        return systemColor(TintColor::orange, palette());
    case Dot::unseen:
        return secondary;
    case Dot::running:
        return withOpacity(m_tint, 0.65);
    case Dot::rest:
        break;
    }
    // The resting dot is the faintest, at 0.65 * 0.45, about 0.29 opacity.
    return withOpacity(secondary, 0.65 * 0.45);
}

void StatusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(QRectF(side / 2.0 - 3, side / 2.0 - 3, 6, 6));
}

} // namespace mirovanti
