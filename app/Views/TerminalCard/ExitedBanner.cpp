/*
 * Draws a capsule with a symbol, a line telling how a session ended and a Restart button that
 * calls the given callback. setExitCode() rewrites the line through the static text() and resizes
 * the widget to fit it. The capsule reads its colours from the palette at each paint, whereas the
 * symbol's tint is stored and has to be set again when the palette changes.
 */
#include "app/Views/TerminalCard/ExitedBanner.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace mirovanti {

ExitedBanner::ExitedBanner(std::function<void()> onRestart, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(QStringLiteral("stop.circle.fill"), 14, this))
    , m_label(new QLabel(this))
    , m_restart(new ActionButton(QStringLiteral("Restart"), ActionButton::Size::small, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    row->addWidget(m_symbol);
    m_label->setFont(systemFont(12));
    row->addWidget(m_label);
    row->addWidget(m_restart);
    connect(m_restart, &QAbstractButton::clicked, this, [onRestart] { onRestart(); });
    setExitCode(std::nullopt);
    refreshColours();
}

// Code 3 gives "Session ended (exit 3)"; code -15 and no code at all both give "Session ended".
QString ExitedBanner::text(const std::optional<qint32>& code)
{
    // A negative status is the signal a stopped session was sent: no exit to tell.
    return code && *code >= 0 ? QStringLiteral("Session ended (exit %1)").arg(*code) : QStringLiteral("Session ended");
}

QString ExitedBanner::text() const
{
    return m_label->text();
}

void ExitedBanner::setExitCode(const std::optional<qint32>& code)
{
    m_label->setText(text(code));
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
    // The half-pixel inset keeps the 1-wide outline inside the widget: at height 30 the capsule is
    // 29 high and its radius 14.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setBrush(appSurface(colorScheme(palette())));
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.1), 1));
    painter.drawRoundedRect(capsule, radius, radius);
}

} // namespace mirovanti
