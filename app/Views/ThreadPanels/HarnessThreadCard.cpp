/*
 * Draws one clickable card for a thread and keeps its parts in step with it. The constructor
 * builds the parts once; the thread's change signal only marks the title, engine, model and agent
 * as stale, and the next refresh() reads them again, while the ring, status line, tooltip and
 * buttons are brought up to date at each refresh. Entering or leaving with the pointer switches
 * the buttons and the fill. The hand-off button opens a popover whose picker is built from the
 * thread, the project and the team. The thread is not owned and may be destroyed before the card,
 * so refresh() and the hand-off methods check for it first.
 */
#include "app/Views/ThreadPanels/HarnessThreadCard.h"

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Threads/ThreadCardModel.h"
#include "app/Harness/Threads/ThreadStatusLine.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ProviderChipLogoView.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Views/ThreadPanels/ElidedLabel.h"
#include "app/Views/ThreadPanels/StatusRing.h"
#include "app/Views/ThreadPanels/ThreadActivityStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The agent's name on a capsule of its colour.
class AgentChipLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Colour of the capsule. refresh() sets it together with the text colour whenever the thread
    // has an agent.
    QColor tint;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tint, 0.14));
        const QRectF pill = QRectF(rect());
        // Half the height as radius makes the ends full half circles at whatever height the font
        // gives.
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        // The base class opens its own painter on this widget to draw the text, and a widget takes
        // only one active painter at a time, so this one has to end first.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

HarnessThreadCard::HarnessThreadCard(HarnessSession& thread, QColor tint, std::optional<Project> project,
                                     Actions actions, QWidget* parent)
    : QAbstractButton(parent)
    , m_thread(&thread)
    , m_tint(std::move(tint))
    , m_project(std::move(project))
    , m_provider(thread.provider())
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The signal only sets the flag. The labels keep their old text until the owner calls
    // refresh(), which also brings the activity that the status line needs.
    connect(&thread, &HarnessSession::changed, this, [this] { m_identityStale = true; });
    connect(this, &QAbstractButton::clicked, this, [select = std::move(actions.onSelect)] {
        if (select)
            select();
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 8, 9, 8);
    row->setSpacing(7);
    m_ring = new StatusRing(m_tint, false, this);
    row->addWidget(m_ring, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new ElidedLabel(Qt::ElideRight, this);
    m_title->setFont(systemFont(11, QFont::Medium));
    // Mouse events over the title fall through to the card, so a press on the text still counts as
    // a click on the card. The model and agent labels do the same.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_title);

    m_identity = new QWidget(this);
    auto* identity = new QHBoxLayout(m_identity);
    identity->setContentsMargins(0, 0, 0, 0);
    identity->setSpacing(3);
    m_logo = new ProviderChipLogoView(m_provider, 10, m_identity);
    m_logo->setToolTip(label(m_provider));
    identity->addWidget(m_logo);
    m_model = new QLabel(m_identity);
    m_model->setFont(monospacedFont(9));
    m_model->setAttribute(Qt::WA_TransparentForMouseEvents);
    identity->addWidget(m_model);
    m_questionMark = new SymbolView(QStringLiteral("questionmark.bubble.fill"), 8, m_identity);
    identity->addWidget(m_questionMark);
    auto* agent = new AgentChipLabel(m_identity);
    agent->setFont(monospacedFont(8.5));
    agent->setContentsMargins(3, 0, 3, 0);
    agent->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_agent = agent;
    identity->addWidget(m_agent);
    identity->addStretch(1);
    column->addWidget(m_identity);

    m_status = new ThreadActivityStatus(this);
    column->addWidget(m_status);
    row->addLayout(column, 1);

    m_handoff = new SymbolButton(QStringLiteral("arrowshape.turn.up.right"), QStringLiteral("Hand off to teammate…"),
                                 13, 8, this);
    m_handoff->setToolTip(QStringLiteral("Hand off to teammate…"));
    // Both buttons start hidden, as the pointer is not yet known to be over the card;
    // showButtons() brings them up.
    m_handoff->hide();
    connect(m_handoff, &QAbstractButton::clicked, this, &HarnessThreadCard::pickRecipient);
    row->addWidget(m_handoff, 0, Qt::AlignTop);
    m_close = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Close"), 13, 7, this);
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->hide();
    connect(m_close, &QAbstractButton::clicked, this, [close = std::move(actions.onClose)] {
        if (close)
            close();
    });
    row->addWidget(m_close, 0, Qt::AlignTop);
    // Comes last because it colours the model label and the question mark, which must exist by
    // then.
    recolor();
}

void HarnessThreadCard::refresh(const ThreadActivity& activity)
{
    if (!m_thread)
        return;
    const HarnessSession& thread = *m_thread;
    // What names the thread changes only with the thread; its status also with the jobs and the registry.
    if (std::exchange(m_identityStale, false)) {
        const QString title = thread.title();
        m_title->setFullText(title);
        setAccessibleName(title);
        if (thread.provider() != m_provider) {
            m_provider = thread.provider();
            // The logo is made for one provider, so a change of provider swaps the widget. The new
            // one takes the old one's place in the row before the old one is deleted, which keeps
            // the logo ahead of the model name.
            auto* logo = new ProviderChipLogoView(m_provider, 10, m_identity);
            logo->setToolTip(label(m_provider));
            m_identity->layout()->replaceWidget(m_logo, logo);
            delete m_logo;
            m_logo = logo;
        }
        m_model->setText(ThreadCardModel::modelName(thread));
        m_questionMark->setVisible(thread.question().has_value());
        if (thread.agent) {
            static_cast<AgentChipLabel*>(m_agent)->tint = systemColor(thread.agent->tint, palette());
            QPalette pal = m_agent->palette();
            pal.setColor(QPalette::WindowText, systemColor(thread.agent->tint, palette()));
            m_agent->setPalette(pal);
            m_agent->setText(thread.agent->name);
        }
        // Without an agent the chip keeps its last text and colours but is hidden, so they are not
        // seen.
        m_agent->setVisible(thread.agent.has_value());
    }
    // From here on everything is read at each refresh, since the jobs behind the activity can
    // change without a signal from the thread.
    m_ring->setThread(thread);
    const ThreadStatusLine line = ThreadStatusLine::of(thread, activity);
    m_status->setLine(line);
    // A reason the card's width cuts is read whole in the tooltip.
    setToolTip(line.reason ? thread.title() + u'\n' + line.detail : thread.title());
    Diagnostics::note(QStringLiteral("thread status ") + thread.title(), line.headline);
    showButtons();
    // background() follows the fill and border() follows the question, so these two values decide
    // the card's own look apart from the palette. If the pair is the same as last time, no repaint
    // is asked for; the child widgets take care of their own.
    const std::pair<ThreadCardModel::Fill, bool> face {ThreadCardModel::fill(thread, m_hovering),
                                                       thread.question().has_value()};
    if (face != m_face) {
        m_face = face;
        update();
    }
}

std::optional<QString> HarnessThreadCard::handoffTeam() const
{
    if (!m_thread)
        return std::nullopt;
    // The sign-in state is read at each call, so signing in or out shows in the button at the next
    // refresh or change of hovering.
    return ThreadCardModel::handoffTeam(*m_thread, m_project, BrisentaCloud::shared().isSignedIn());
}

void HarnessThreadCard::pickRecipient()
{
    // Asked again on the click, because the team may have gone since the button was last shown.
    const std::optional<QString> team = handoffTeam();
    if (!team)
        return;
    m_picker.update(
        [this, team = *team](std::function<void()> close) -> QWidget* {
            // The builder may run after the thread was destroyed, and it must still return a
            // widget, so an empty one takes the picker's place.
            if (!m_thread)
                return new QWidget;
            return new HandoffRecipientPicker(*m_thread, *m_project, team, std::move(close), handoffServices);
        },
        m_thread->id);
    m_picker.toggle(m_handoff);
}

HandoffRecipientPicker* HarnessThreadCard::recipientPicker() const
{
    QWidget* popover = m_picker.popover();
    if (!popover || !m_picker.isShown())
        return nullptr;
    // The picker is looked up inside the popover instead of being kept in a field, so no pointer
    // here can outlive it. The result is also null when the popover holds the empty widget.
    return popover->findChild<HandoffRecipientPicker*>();
}

void HarnessThreadCard::showButtons()
{
    // Hovering is tested first, so a card that is not under the pointer skips the search for a
    // team.
    m_handoff->setVisible(m_hovering && handoffTeam().has_value());
    m_close->setVisible(m_hovering);
    if (m_thread)
        Diagnostics::noteControl(QStringLiteral("thread close ") + m_thread->title(), m_close);
}

void HarnessThreadCard::setHovering(bool hovering)
{
    // A repeated state returns early, which spares the card a needless repaint and another pass
    // over the buttons.
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    showButtons();
    update();
}

void HarnessThreadCard::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void HarnessThreadCard::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void HarnessThreadCard::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // recolor() sets palettes on child widgets and not on the card itself, so it does not bring
    // this event back to the card.
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void HarnessThreadCard::recolor()
{
    // Only colours stored in the children are renewed here; background() and border() read the
    // palette afresh each time the card is painted.
    const QPalette& pal = palette();
    QPalette dim = m_model->palette();
    dim.setColor(QPalette::WindowText, withOpacity(labelColor(LabelLevel::secondary, pal), 0.65));
    m_model->setPalette(dim);
    m_questionMark->setTint(systemColor(TintColor::orange, pal));
}

QColor HarnessThreadCard::background() const
{
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // With the thread gone the card falls back to the same fill as at rest.
    if (!m_thread)
        return withOpacity(primary, 0.035);
    switch (ThreadCardModel::fill(*m_thread, m_hovering)) {
    case ThreadCardModel::Fill::question:
        return withOpacity(systemColor(TintColor::orange, palette()), 0.13);
    case ThreadCardModel::Fill::hovered:
        return withOpacity(primary, 0.07);
    case ThreadCardModel::Fill::rest:
        break;
    }
    return withOpacity(primary, 0.035);
}

QColor HarnessThreadCard::border() const
{
    // The border tests the question itself and not the fill, so hovering has no influence on it:
    // an opacity of 0.5 in orange with a question, 0.05 in the primary colour without.
    if (m_thread && m_thread->question())
        return withOpacity(systemColor(TintColor::orange, palette()), 0.5);
    return withOpacity(labelColor(LabelLevel::primary, palette()), 0.05);
}

QSize HarnessThreadCard::sizeHint() const
{
    // The vertical size policy is fixed, so the layout's height is the height the card gets. The
    // width is only a preference, and the card may shrink to the 120 of minimumSizeHint().
    return {240, layout()->sizeHint().height()};
}

QSize HarnessThreadCard::minimumSizeHint() const
{
    return {120, layout()->sizeHint().height()};
}

void HarnessThreadCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A line one unit wide is centred on its path, so the half-unit inset keeps the whole edge
    // inside the widget: at a width of 240 the path runs from 0.5 to 239.5 and the line covers 0
    // to 240.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    painter.fillPath(shape, background());
    QPen edge(border(), 1);
    // A cosmetic pen keeps its width whatever transform the painter has.
    edge.setCosmetic(true);
    painter.setPen(edge);
    painter.drawPath(shape);
    // Where the card is, for drivers from outside the program; noted as drawn, so it follows every move.
    const QPoint centre = mapTo(window(), rect().center());
    Diagnostics::note(QStringLiteral("thread card ") + m_thread->title(), QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y()));
}

HarnessSession* HarnessThreadCard::thread() const
{
    // Null once the session has been destroyed, so callers have to check.
    return m_thread;
}

} // namespace mirovanti
