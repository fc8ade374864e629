/*
 * Lays out the browser agent's header row and keeps its title and session count current. follow()
 * binds the row to the current session and refresh() writes the texts; a change of the current
 * session leads to the first, a change in the entries or in the session itself to the second. A
 * click on the title toggles a popover holding a new picker, and the popover's hide callback is
 * what marks it closed again, however it was dismissed. The sessions object is used by reference
 * and must outlive the header.
 */
#include "app/Views/BrowserSection/BrowserAgentHeader.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AgentLibrary.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserSection/BrowserSessionPicker.h"
#include "app/Views/BrowserSkills/BrowserSkillsButton.h"
#include "app/Views/Launcher/AppLauncherButton.h"
#include "app/Web/BrowserSkillSettings.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SymbolButton.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

namespace {

constexpr int headerChevronGap = 5;
constexpr qreal headerChevronSize = 8;
// Also half the arrow's width at its base: the arrow runs from 7 pixels left of its tip to 7
// pixels right of it.
constexpr int popoverArrowHeight = 7;

// The session's title on one line, then a small chevron: it opens the picker.
class HeaderTitleButton : public QAbstractButton {
public:
    explicit HeaderTitleButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFont(systemFont(12, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The text is set first, since both the size hint and the tooltip measure it.
    void setTitle(const QString& title)
    {
        setText(title);
        setAccessibleName(title);
        updateGeometry();
        refreshTooltip();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // A title 100 pixels wide asks for 100 + 5 + 8 + 1 = 114; textWidth() then gives 101, one
        // pixel to spare before the title is shortened.
        return { metrics.horizontalAdvance(text()) + headerChevronGap + int(headerChevronSize) + 1,
            metrics.height() + 4 };
    }
    QSize minimumSizeHint() const override
    {
        // Leaves 24 pixels for text, so a narrow header shortens a long title instead of being
        // held open by it.
        return { headerChevronGap + int(headerChevronSize) + 24, QFontMetrics(font()).height() + 4 };
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractButton::resizeEvent(event);
        // The same title may fit at one width and be cut at another, so the tooltip is decided
        // again here.
        refreshTooltip();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        painter.setPen(isDown() ? withOpacity(primary, 0.7) : primary);
        painter.setFont(font());
        const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textWidth());
        const QRect textRect(0, 0, textWidth(), height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        // The chevron follows the text as shown, not the button's right edge. The cap matters when
        // even the ellipsis is wider than the room left, as it would push the chevron out of the
        // button.
        const int advance = std::min(QFontMetrics(font()).horizontalAdvance(shown), textWidth());
        painter.drawPixmap(QPointF(advance + headerChevronGap, (height() - headerChevronSize) / 2),
            symbolPixmap(QStringLiteral("chevron.down"), labelColor(LabelLevel::secondary, palette()),
                headerChevronSize, devicePixelRatioF()));
    }

private:
    int textWidth() const { return std::max(0, width() - headerChevronGap - int(headerChevronSize)); }

    void refreshTooltip()
    {
        // Measures the full title against the same width paintEvent() shortens it to, so the
        // tooltip appears when part of the title is hidden.
        const bool elided = QFontMetrics(font()).horizontalAdvance(text()) > textWidth();
        setToolTip(elided ? plainTooltip(text()) : QString());
    }
};

// The number of stored sessions on a faint capsule.
class HeaderCountCapsule : public QLabel {
public:
    explicit HeaderCountCapsule(QWidget* parent)
        : QLabel(parent)
    {
        setFont(monospacedFont(9));
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The text is drawn centred, so the extra 10 pixels leave 5 on either side.
        return { metrics.horizontalAdvance(text()) + 10, metrics.height() + 2 };
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The popover that holds the picker: a rounded panel below the title, its
// arrow on the title's bottom edge; a click outside or Escape closes it.
class SessionPickerPopover : public QWidget {
public:
    SessionPickerPopover(QWidget* content, QWidget* anchor, std::function<void()> onClose)
        : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
        , m_anchor(anchor)
        , m_onClose(std::move(onClose))
    {
        // Closing deletes the popover, and the picker with it, since the layout makes the picker
        // its child.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_TranslucentBackground);
        // The press on the title that closes the popover does not open it again.
        setAttribute(Qt::WA_NoMouseReplay);
        auto* layout = new QVBoxLayout(this);
        // The top margin keeps the content below the arrow; the further pixel on each side leaves
        // room for the outline.
        layout->setContentsMargins(1, popoverArrowHeight + 1, 1, 1);
        // The panel takes the size of what it shows now.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(content);
    }

    void present()
    {
        // The size comes first because place() uses the width to keep the panel on the screen and
        // to limit the arrow.
        adjustSize();
        place();
        show();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The panel resizes with its content while open, and its place and arrow depend on the
        // width. Before it is shown, present() does the placing.
        if (isVisible())
            place();
    }

    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        // Hiding covers a click outside, Escape and close() alike. The callback is taken out
        // before it is called, so it runs once even if the popover is hidden again.
        if (auto close = std::exchange(m_onClose, nullptr))
            close();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half pixel puts the one-pixel outline on whole pixels and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, popoverArrowHeight + 0.5, -0.5, -0.5);
        QPainterPath panel;
        panel.addRoundedRect(box, 10, 10);
        QPainterPath arrow;
        // The arrow's base lies one pixel inside the box so the two shapes overlap; united, they
        // get one outline with no line across the base.
        arrow.moveTo(m_arrowX - popoverArrowHeight, box.top() + 1);
        arrow.lineTo(m_arrowX, 0.5);
        arrow.lineTo(m_arrowX + popoverArrowHeight, box.top() + 1);
        arrow.closeSubpath();
        const QPainterPath shape = panel.united(arrow);
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.12), 1));
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawPath(shape);
        // The picker's own faint ground over the window colour.
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.035));
        painter.drawPath(shape);
    }

private:
    // Below the anchor from a little before its leading edge, the arrow
    // under its middle, kept on the screen.
    void place()
    {
        // With the title's left edge at 800, its width 120, a panel 300 wide and a screen from 0
        // to 1000 (right edge), the panel would start at 786 but is held at 700. The title's
        // middle is at 860, so the arrow goes to 160 and still points at it.
        const QPoint bottom = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height()));
        QPoint at(m_anchor->mapToGlobal(QPoint()).x() - 14, bottom.y() + 2);
        if (const QScreen* screen = m_anchor->screen()) {
            const QRect area = screen->availableGeometry();
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp does not allow; a panel wider than the screen starts at its left edge.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        }
        // The arrow stays at least 16 pixels from both ends, away from the rounded corners, even
        // if the title's middle lies further out.
        m_arrowX = std::clamp(bottom.x() - at.x(), 16, std::max(16, width() - 16));
        move(at);
        update();
    }

    QWidget* m_anchor;
    std::function<void()> m_onClose;
    int m_arrowX = 40;
};

} // namespace

// Needs a current session already: its project path is read here and follow() connects to it.
BrowserAgentHeader::BrowserAgentHeader(BrowserAgentSessions& sessions, bool refreshAccounts, QWidget* parent)
    : QWidget(parent)
    , m_sessions(sessions)
    , m_refreshAccounts(refreshAccounts)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    m_launcher = new AppLauncherButton(26, AppSettings::shared(), false, this);
    row->addWidget(m_launcher);
    auto* title = new HeaderTitleButton(this);
    m_title = title;
    connect(title, &QAbstractButton::clicked, this, [this] { setShowingSessions(!showingSessions()); });
    row->addWidget(title);
    row->addStretch(1);
    m_count = new HeaderCountCapsule(this);
    row->addWidget(m_count);
    // Every browser agent session works in the store's folder: one library serves them all.
    m_skills = new BrowserSkillsButton(
        AgentLibrary::library(sessions.current()->projectPath), BrowserSkillSettings::shared(), this);
    row->addWidget(m_skills);
    const QString shortcut = QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText);
    m_new = new SymbolButton(QStringLiteral("plus"), QStringLiteral("New session ") + shortcut, 24, 12, this);
    m_new->setAccessibleName(QStringLiteral("New session"));
    connect(m_new, &QAbstractButton::clicked, this, [this] { m_sessions.newSession(); });
    row->addWidget(m_new);
    // A shortcut's default context is the window, so the keys work while focus is elsewhere in the
    // header's window, such as in a text field that does not take them itself.
    m_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    connect(m_shortcut, &QShortcut::activated, this, [this] { m_sessions.newSession(); });

    connect(&sessions, &BrowserAgentSessions::entriesChanged, this, &BrowserAgentHeader::refresh);
    connect(&sessions, &BrowserAgentSessions::currentChanged, this, &BrowserAgentHeader::follow);
    follow();
}

HarnessSession* BrowserAgentHeader::session() const
{
    return m_session.data();
}

// Drops the connections from the former session first, or its later changes would go on refreshing
// a header that shows another one. On the first call there is none to drop.
void BrowserAgentHeader::follow()
{
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = m_sessions.current();
    connect(m_session, &HarnessSession::changed, this, &BrowserAgentHeader::refresh);
    refresh();
}

void BrowserAgentHeader::refresh()
{
    // The constructor puts a HeaderTitleButton in m_title, which is what makes this cast valid.
    static_cast<HeaderTitleButton*>(m_title)->setTitle(m_session ? m_session->title() : QString());
    m_count->setText(QString::number(m_sessions.entries().size()));
    // Going from 9 to 10 sessions needs room for another digit, so the layout has to ask for the
    // size again.
    m_count->updateGeometry();
    Diagnostics::note(QStringLiteral("browserAgentHeader"), m_title->text() + QStringLiteral(" · ") + m_count->text());
}

// Opens or closes the picker; asking for the state it is already in does nothing. Closing leaves
// the flag alone here: close() hides the popover, and its callback resets the flag and the picker
// pointer.
void BrowserAgentHeader::setShowingSessions(bool showing)
{
    if (showing == showingSessions())
        return;
    if (!showing) {
        if (m_popover)
            m_popover->close();
        return;
    }
    // Made afresh at each opening: nothing of an unfinished rename or delete survives.
    auto* picker = new BrowserSessionPicker(m_sessions, [this] { setShowingSessions(false); });
    auto* popover = new SessionPickerPopover(picker, m_title, [this] {
        m_showingSessions = false;
        Diagnostics::note(QStringLiteral("browserAgentPicker"), QStringLiteral("closed"));
        m_picker = nullptr;
    });
    m_popover = popover;
    m_picker = picker;
    // Set before present(), so that a popover hidden straight away ends as closed and is not
    // marked open afterwards.
    m_showingSessions = true;
    Diagnostics::note(QStringLiteral("browserAgentPicker"), QStringLiteral("open"));
    popover->present();
}

void BrowserAgentHeader::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

void BrowserAgentHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can move or widen the title, so its noted place is renewed here as well as on show.
    Diagnostics::noteControl(QStringLiteral("control.browserAgentTitle"), m_title);
}

void BrowserAgentHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Diagnostics::noteControl(QStringLiteral("control.browserAgentTitle"), m_title);
    // Spontaneous shows come from the window system, as when a minimised window is restored; they
    // do not start the sign-in checks again.
    if (event->spontaneous() || !m_refreshAccounts)
        return;
    ClaudeProfiles::shared().checkAllSignInStates();
    CodexProfiles::shared().checkAllSignInStates();
    GeminiProfiles::shared().checkAllSignInStates();
}

} // namespace mirovanti
