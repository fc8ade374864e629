/*
 * Draws a workspace's placeholder views and the banner of an ended session, sharing one
 * hand-painted button class. EmptyPane and NoSessionsView pass the kind of session chosen to their
 * onCreate callback, and ExitedBanner calls onRestart; what follows is up to those callbacks. The
 * views compute their symbol colour from the palette and repeat that in changeEvent(), while
 * buttons and banner read the palette each time they paint.
 */
#include "Views/WorkspacePaneViews.h"

#include "Shell/AppFonts.h"
#include "Shell/Symbols.h"
#include "Shell/SystemStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractButton>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// A button with a symbol before its title: filled with the tint (prominent)
// or bordered, small or regular.
class WorkspaceActionButton : public QAbstractButton {
public:
    // QAbstractButton supplies the clicks, the down state and the keyboard handling; this class
    // adds only size and looks. An empty symbol leaves just the title, and no tint selects the
    // bordered style.
    WorkspaceActionButton(const QString& title, const QString& symbol, bool small, std::optional<TintColor> tint,
                          QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
        , m_small(small)
        , m_tint(tint)
    {
        setText(title);
        setFont(systemFont(small ? 11 : 13, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        // The button takes the focus by Tab but not by a click, so clicking it leaves the keyboard
        // focus where it was.
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint when the pointer enters or leaves, which paintEvent() needs because it
        // reads underMouse().
        setAttribute(Qt::WA_Hover);
    }

    // Adds symbol, a gap of 5 and padding to the title. A title 40 wide with a symbol gives 40 +
    // 16 + 18 = 74 by 22 when small, and 40 + 18 + 26 = 84 by 28 when regular.
    QSize sizeHint() const override
    {
        const int symbolWidth = m_symbol.isEmpty() ? 0 : symbolSize() + 5;
        return {fontMetrics().horizontalAdvance(text()) + symbolWidth + (m_small ? 18 : 26), m_small ? 22 : 28};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the one pixel border on pixel centres, where it is sharp and
        // not cut off at the widget's edge.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        QColor ink = primary;
        if (m_tint) {
            QColor fill = systemColor(*m_tint, palette());
            painter.setPen(Qt::NoPen);
            // Down is tested before hover, since the pointer is usually over a button while it is
            // pressed.
            painter.setBrush(isDown() ? fill.darker(115) : underMouse() ? fill.lighter(108) : fill);
            ink = Qt::white;
        } else {
            painter.setPen(QPen(withOpacity(primary, 0.14), 1));
            painter.setBrush(withOpacity(primary, isDown() ? 0.12 : underMouse() ? 0.08 : 0.04));
        }
        painter.drawRoundedRect(frame, 6, 6);
        // Being disabled fades only the symbol and the title; fill and border are already drawn by
        // now.
        if (!isEnabled())
            ink = withOpacity(ink, 0.4);

        const int textWidth = fontMetrics().horizontalAdvance(text());
        // Must count the symbol as sizeHint() does, or the content would sit off centre. For the
        // small 74 wide button, x starts at (74 - 40 - 16) / 2 = 9 and the title at 25.
        const int symbolWidth = m_symbol.isEmpty() ? 0 : symbolSize() + 5;
        int x = (width() - textWidth - symbolWidth) / 2;
        if (!m_symbol.isEmpty()) {
            painter.drawPixmap(x, (height() - symbolSize()) / 2,
                               symbolPixmap(m_symbol, ink, symbolSize(), devicePixelRatioF()));
            x += symbolWidth;
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, this->text());
    }

private:
    // Measuring and painting both use this, so the reserved space and the drawn symbol stay equal.
    int symbolSize() const { return m_small ? 11 : 13; }

    QString m_symbol;
    bool m_small;
    std::optional<TintColor> m_tint;
};

} // namespace

// ---- EmptyPane --------------------------------------------------------------------------

EmptyPane::EmptyPane(TintColor tint, std::function<void(const SessionSpec::Kind&)> onCreate, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(QStringLiteral("plus.rectangle.on.rectangle"), 22, this))
    , m_claude(new WorkspaceActionButton(QStringLiteral("Claude"), QStringLiteral("sparkle"), true, tint, this))
    , m_shell(new WorkspaceActionButton(QStringLiteral("Shell"), QStringLiteral("terminal"), true, std::nullopt, this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch();
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_claude);
    buttons->addWidget(m_shell);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
    // The lambdas call their copies of onCreate without a check, so the caller has to pass a
    // callable.
    connect(m_claude, &QAbstractButton::clicked, this, [onCreate] { onCreate(SessionSpec::Kind::claude()); });
    connect(m_shell, &QAbstractButton::clicked, this, [onCreate] { onCreate(SessionSpec::Kind::shell()); });
    refreshColours();
}

void EmptyPane::mousePressEvent(QMouseEvent* event)
{
    // onClick is optional and may be left unset. Left presses on the two buttons are accepted by
    // them and do not reach this handler.
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
    QWidget::mousePressEvent(event);
}

void EmptyPane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The symbol stores the colour it was given, so a new palette has to be applied to it by hand.
    if (event->type() == QEvent::PaletteChange)
        refreshColours();
}

void EmptyPane::refreshColours()
{
    m_symbol->setTint(labelColor(LabelLevel::tertiary, palette()));
}

// ---- NoSessionsView ---------------------------------------------------------------------

NoSessionsView::NoSessionsView(TintColor tint, std::function<void(const SessionSpec::Kind&)> onCreate, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(QStringLiteral("terminal"), 34, this))
    , m_claude(new WorkspaceActionButton(QStringLiteral("Start Claude Code"), QStringLiteral("sparkle"), false, tint, this))
    , m_shell(new WorkspaceActionButton(QStringLiteral("Open Shell"), QStringLiteral("terminal"), false, std::nullopt, this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addStretch();
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("No sessions open"), this);
    title->setFont(systemFont(15, QFont::Medium));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    buttons->addWidget(m_claude);
    buttons->addWidget(m_shell);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
    // Both buttons use the same callback and differ only in the kind they pass.
    connect(m_claude, &QAbstractButton::clicked, this, [onCreate] { onCreate(SessionSpec::Kind::claude()); });
    connect(m_shell, &QAbstractButton::clicked, this, [onCreate] { onCreate(SessionSpec::Kind::shell()); });
    refreshColours();
}

void NoSessionsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColours();
}

void NoSessionsView::refreshColours()
{
    m_symbol->setTint(labelColor(LabelLevel::tertiary, palette()));
}

// ---- ExitedBanner -----------------------------------------------------------------------

ExitedBanner::ExitedBanner(std::function<void()> onRestart, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(QStringLiteral("stop.circle.fill"), 14, this))
    , m_label(new QLabel(this))
    , m_restart(new WorkspaceActionButton(QStringLiteral("Restart"), QString(), true, std::nullopt, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    row->addWidget(m_symbol);
    m_label->setFont(systemFont(12));
    row->addWidget(m_label);
    row->addWidget(m_restart);
    connect(m_restart, &QAbstractButton::clicked, this, [onRestart] { onRestart(); });
    // Gives the label its text and the banner its first size. It comes after the font and the
    // layout are set, because adjustSize() measures with both.
    setExitCode(std::nullopt);
    refreshColours();
}

// Tests whether a code is present, not its value, so a code of 0 still reads "Session ended (exit
// 0)".
QString ExitedBanner::text(const std::optional<qint32>& code)
{
    return code ? QStringLiteral("Session ended (exit %1)").arg(*code) : QStringLiteral("Session ended");
}

QString ExitedBanner::text() const
{
    return m_label->text();
}

void ExitedBanner::setExitCode(const std::optional<qint32>& code)
{
    m_label->setText(text(code));
    // The text changes length with the code, so the banner is fitted to it again; its position is
    // left to the owner.
    adjustSize();
}

void ExitedBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColours();
}

void ExitedBanner::refreshColours()
{
    m_symbol->setTint(systemColor(TintColor::orange, palette()));
}

void ExitedBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius turns the ends into semicircles at whatever size the layout gives;
    // the corners outside them stay unpainted.
    const qreal radius = capsule.height() / 2;
    painter.setBrush(appSurface(colorScheme(palette())));
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.1), 1));
    painter.drawRoundedRect(capsule, radius, radius);
}

} // namespace mirovanti
