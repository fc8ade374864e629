/*
 * Lays out a notice for one phase, fixed at construction: a progress mark while loading, or a
 * symbol, the phase's message and a Retry button after a failure. Its colours are derived from the
 * palette, first at construction and again when the palette changes. Showing, hiding, moving and
 * resizing each lead to a diagnostics note of what the full-size notice says.
 */
#include "app/Views/SessionPane/RemoteSessionsLoadingView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/WorkingRing.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

RemoteSessionsLoadingView::RemoteSessionsLoadingView(const QString& hostName, const RemoteSessionLoading::Phase& phase,
                                                     bool compact, std::function<void()> retry, QWidget* parent)
    : QWidget(parent)
    , m_compact(compact)
{
    // Every kind but failed gets the loading form. The choice also decides which of the symbol,
    // progress mark and Retry button exist; the others stay null, so later code tests them before
    // use.
    const bool failed = phase.kind == RemoteSessionLoading::Phase::Kind::failed;
    setSizePolicy(QSizePolicy::Expanding, compact ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    const int padding = compact ? 22 : 36;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(compact ? 10 : 16);
    // Together with the stretch at the end this centres the column vertically. The compact form
    // has neither and keeps to its preferred height.
    if (!compact)
        column->addStretch(1);

    if (failed) {
        m_symbol = new SymbolView(QStringLiteral("wifi.exclamationmark"), compact ? 22 : 30, this);
        column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    } else {
        // An indeterminate progress indicator of the small or regular size.
        auto* holder = new QWidget(this);
        const int side = compact ? 16 : 32;
        holder->setFixedSize(side, side);
        m_progress = new ActivityMarkView(holder);
        // Inset by one on every side: a holder of 16 gives a mark of 14 by 14, one of 32 gives 30
        // by 30. The holder has a fixed size, so it needs no layout.
        m_progress->setGeometry(1, 1, side - 2, side - 2);
        column->addWidget(holder, 0, Qt::AlignHCenter);
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    m_headline = new QLabel(failed ? QStringLiteral("Couldn’t load sessions from %1").arg(hostName)
                                   : QStringLiteral("Loading sessions from %1…").arg(hostName),
                            this);
    m_headline->setFont(systemFont(compact ? 12 : 15, QFont::Medium));
    m_headline->setAlignment(Qt::AlignCenter);
    m_headline->setWordWrap(true);
    texts->addWidget(m_headline);
    m_detail = new QLabel(failed ? phase.message : QStringLiteral("Your conversation will open as soon as it’s ready."),
                          this);
    // The message comes from the phase; as plain text, anything in it that looks like markup is
    // shown literally.
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_detail->setFont(systemFont(compact ? 11 : 12));
    // Height to spare goes below the text, which stays under its title.
    m_detail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_detail->setWordWrap(true);
    // At most three lines.
    m_detail->setMaximumHeight(QFontMetrics(m_detail->font()).lineSpacing() * 3);
    texts->addWidget(m_detail);
    column->addLayout(texts);

    if (failed) {
        m_retry = new QPushButton(QStringLiteral("Retry"), this);
        // The button's handler takes over the callback, which may be empty; a click then does
        // nothing.
        connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] {
            if (retry)
                retry();
        });
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
    }
    if (!compact)
        column->addStretch(1);
    // One element for assistive tools, as it reads.
    setAccessibleName(m_headline->text());
    setAccessibleDescription(m_detail->text());
    // Must come after the labels and the symbol or mark are made, since it dereferences the detail
    // label and tints whichever of the other two exists.
    applyColours();
}

void RemoteSessionsLoadingView::applyColours()
{
    // The palette's own window colour tells the appearance; the surface is drawn over it.
    m_surface = appSurface(colorScheme(palette()));
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    // Starts from the label's own palette so that only the text colour changes. The label gets the
    // resulting change event, not this view, so changeEvent() does not call back into here.
    QPalette ink = m_detail->palette();
    ink.setColor(QPalette::WindowText, secondary);
    m_detail->setPalette(ink);
    if (m_progress)
        m_progress->setMark(secondary, 2, 0.7, ActivityRotation {1});
    if (m_symbol)
        m_symbol->setTint(secondary);
    // paintEvent() fills with the stored surface colour, so a new one shows only after a repaint.
    update();
}

void RemoteSessionsLoadingView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_surface);
}

void RemoteSessionsLoadingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A view made under one appearance may be shown under the other.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
}

void RemoteSessionsLoadingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Queued so that the note is taken after the current event is handled. With this view as
    // context, the call is dropped if the view is destroyed first, and a view hidden meanwhile is
    // noted as "none".
    QMetaObject::invokeMethod(this, [this] { noteShown(); }, Qt::QueuedConnection);
}

void RemoteSessionsLoadingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // At once: a hidden notice is about to go.
    noteShown();
}

void RemoteSessionsLoadingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QMetaObject::invokeMethod(this, [this] { noteShown(); }, Qt::QueuedConnection);
}

void RemoteSessionsLoadingView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move leaves the text alone but shifts the Retry button, so the control is noted again.
    QMetaObject::invokeMethod(this, [this] { noteShown(); }, Qt::QueuedConnection);
}

void RemoteSessionsLoadingView::noteShown()
{
    // For drivers from outside; the picker's compact notice is not the pane's.
    if (m_compact)
        return;
    // Read when the note is taken, not when it was requested, so a late queued call still tells
    // the current state.
    const bool shown = isVisible();
    Diagnostics::note(QStringLiteral("remoteNotice"),
                      shown ? headline() + QStringLiteral(" | ") + detail() : QStringLiteral("none"));
    // The button is null in the loading form too, so a visible notice without Retry notes the same
    // null control as a hidden one.
    Diagnostics::noteControl(QStringLiteral("remoteNoticeRetry"), shown ? m_retry : nullptr);
}

QString RemoteSessionsLoadingView::headline() const
{
    return m_headline->text();
}

QString RemoteSessionsLoadingView::detail() const
{
    return m_detail->text();
}

} // namespace mirovanti
