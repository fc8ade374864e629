/*
 * Draws the bar above a conversation and keeps it in step with the session it is given.
 * setSession() stores the navigation and follows the session's changed signal; each change runs
 * refresh(), which works out the title and badge anew. The New button and the conversations in the
 * popup menu act through the navigation's callbacks, then switch the shared tab setting to chat.
 */
#include "Views/HarnessPaneHeader.h"

#include "Harness/HarnessSession.h"
#include "Shell/Symbols.h"
#include "Shell/SystemStyle.h"
#include "Views/HarnessPaneTab.h"
#include "Views/PaneChip.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

// ---- PaneChipButton -----------------------------------------------------------------------------

PaneChipButton::PaneChipButton(const QString& symbol, const QString& label, QColor tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_chip(new PaneChip(symbol, label, tint, false, this))
    , m_tint(std::move(tint))
{
    // m_chip is declared before m_tint, so the chip gets its tint before the parameter is moved
    // from.
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The chip covers the whole button, so clicks and hovering must pass through it.
    m_chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chip->move(0, 0);
    m_chip->resize(m_chip->sizeHint());
}

QSize PaneChipButton::sizeHint() const
{
    return m_chip->sizeHint();
}

// Qt paints children after their parent, so the chip lands on top of this capsule.
void PaneChipButton::paintEvent(QPaintEvent*)
{
    m_chip->resize(size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // A pen one pixel wide straddles its path; the half-pixel inset puts it on whole pixels inside
    // the button. At 80 by 24 the capsule is 79 by 23, with radius 11.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    QColor fill = m_chip->isOn() ? withOpacity(m_tint, 0.12) : appSurface(colorScheme(palette()));
    painter.setBrush(fill);
    painter.setPen(QPen(m_chip->isOn() ? withOpacity(m_tint, 0.35) : withOpacity(primary, 0.12), 1));
    painter.drawRoundedRect(capsule, radius, radius);
    if (m_hovered || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary, isDown() ? 0.08 : 0.04));
        painter.drawRoundedRect(capsule, radius, radius);
    }
}

void PaneChipButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void PaneChipButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

// ---- HarnessPaneHeader ---------------------------------------------------------------------------

HarnessPaneHeader::HarnessPaneHeader(const Project& project, QWidget* parent)
    : QWidget(parent)
    , m_project(project)
{
    const QColor tint = systemColor(project.tint, palette());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 9, 12, 9);
    row->setSpacing(8);
    m_symbol = new SymbolView(QStringLiteral("sparkles"), 14, this);
    m_symbol->setTint(tint);
    row->addWidget(m_symbol);
    m_title = new QLabel(this);
    m_title->setFont(systemFont(13, QFont::DemiBold));
    m_title->setMinimumWidth(60);
    // Ignored keeps the text's length out of the layout, so a long title cannot widen the pane; it
    // takes the space left and is elided to fit.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    m_badge = new QLabel(this);
    m_badge->setFont(systemFont(9.5, QFont::Bold));
    m_badge->setContentsMargins(7, 1, 7, 1);
    m_badge->setAutoFillBackground(false);
    row->addWidget(m_badge);
    row->addSpacing(8);

    m_sessions = new PaneChipButton(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Sessions"), tint, this);
    m_sessions->setToolTip(QStringLiteral("The conversations of this project"));
    connect(m_sessions, &QAbstractButton::clicked, this, &HarnessPaneHeader::showSessionMenu);
    row->addWidget(m_sessions);
    m_new = new PaneChipButton(QStringLiteral("square.and.pencil"), QStringLiteral("New"), tint, this);
    m_new->setToolTip(QStringLiteral("New session (%1)")
                          .arg(QKeySequence(Qt::CTRL | Qt::Key_T).toString(QKeySequence::NativeText)));
    // The menu's New Session entry comes through here as well, by clicking this button. Without a
    // callback the tab is left alone.
    connect(m_new, &QAbstractButton::clicked, this, [this] {
        if (!m_navigation.newSession)
            return;
        m_navigation.newSession();
        HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::chat);
    });
    row->addWidget(m_new);
}

// The navigation is replaced on every call, but the signal is connected only for a different
// session, since repeated connects would run refresh() several times per change. Disconnecting the
// former session keeps its changes from refreshing this bar.
void HarnessPaneHeader::setSession(HarnessSession& session, HarnessNavigation navigation)
{
    m_navigation = std::move(navigation);
    if (m_session != &session) {
        if (m_session)
            m_session->disconnect(this);
        m_session = &session;
        connect(&session, &HarnessSession::changed, this, &HarnessPaneHeader::refresh);
    }
    refresh();
}

QString HarnessPaneHeader::title() const
{
    // A session without items counts as new, whatever its own title says.
    if (!m_session || m_session->items().empty())
        return QStringLiteral("New session");
    return m_session->title();
}

QString HarnessPaneHeader::badgeText() const
{
    if (!m_session || !m_session->isRunning())
        return {};
    return m_session->isBusy() ? QStringLiteral("working") : QStringLiteral("live");
}

void HarnessPaneHeader::refresh()
{
    m_titleText = title();
    elideTitle();
    const QString badge = badgeText();
    m_badge->setText(badge);
    m_badge->setVisible(!badge.isEmpty());
    QPalette ink = m_badge->palette();
    ink.setColor(QPalette::WindowText, systemColor(m_project.tint, palette()));
    m_badge->setPalette(ink);
    // The badge's capsule is painted by the bar, not by the label, so the bar must repaint too.
    update();
}

void HarnessPaneHeader::elideTitle()
{
    // Eliding starts from the full text in m_titleText; starting from the label's shortened text
    // could not bring letters back when the bar widens.
    m_title->setText(m_title->fontMetrics().elidedText(m_titleText, Qt::ElideMiddle, m_title->width()));
    m_title->setToolTip(m_titleText);
}

void HarnessPaneHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideTitle();
}

void HarnessPaneHeader::paintEvent(QPaintEvent*)
{
    // The badge's capsule, in the tint.
    if (!m_badge->isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule is trimmed by 2 at top and bottom: a badge 20 high gets one 16 high, with radius
    // 8.
    const QRectF capsule = QRectF(m_badge->geometry()).adjusted(0, 2, 0, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(systemColor(m_project.tint, palette()), 0.15));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

void HarnessPaneHeader::showSessionMenu()
{
    // m_menu is a QPointer, so it is null once a closed menu has deleted itself, and deleting null
    // does nothing.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    for (HarnessSession* session : m_navigation.sessions) {
        QAction* action = m_menu->addAction(session->items().empty() ? QStringLiteral("New session") : session->title());
        action->setCheckable(true);
        action->setChecked(session == m_navigation.current);
        // The id is captured, not the pointer, because the session may be gone when the entry is
        // chosen.
        connect(action, &QAction::triggered, this, [this, id = session->id] {
            if (m_navigation.select)
                m_navigation.select(id);
            HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::chat);
        });
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("New Session")), &QAction::triggered, m_new, &QAbstractButton::click);
    m_menu->popup(m_sessions->mapToGlobal(QPoint(0, m_sessions->height() + 4)));
}

} // namespace mirovanti
