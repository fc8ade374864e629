/*
 * Shows host daemon updates in three places, all fed from outside state. The status view displays
 * whatever setStatus() was last given. The dialog and the overlay read HostUpdates and
 * HostRegistry afresh in their refresh() each time either one signals a change. Their buttons only
 * call into HostUpdates, so a press shows its effect through the next refresh. The overlay creates
 * the dialog when a host becomes selected and takes it down when none is.
 */
#include "app/Views/Settings/HostUpdateViews.h"

#include "app/Host/HostRegistry.h"
#include "app/Host/HostUpdates.h"
#include "app/Style/Material.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/SymbolButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Falls back to the id when the registry has no such host, so the text still names something.
QString hostUpdateHostName(const HostRegistry& registry, const QString& id)
{
    const HostRecord* record = registry.host(id);
    return record ? record->displayName : id;
}

// Changes the text role in a copy of the label's palette and leaves its other roles as they were.
void setHostUpdateTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel* hostUpdateLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(13));
    return label;
}

// The banner: a rounded bar on the translucent material.
class HostUpdateBanner : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A 1-wide pen is centred on its path, so the half-point inset puts the stroke between 0
        // and 1, inside the widget. On the bare rect half of it would be cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, regularMaterial(palette()));
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.12), 1));
        painter.drawPath(shape);
    }
};

} // namespace

// ---- The status line of a host row

HostUpdateStatusView::HostUpdateStatusView(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    m_version = hostUpdateLabel({}, this);
    m_message = hostUpdateLabel({}, this);
    m_message->setFont(systemFont(11));
    m_message->setWordWrap(true);
    lines->addWidget(m_version);
    lines->addWidget(m_message);
    row->addLayout(lines, 1);
    m_update = new ActionButton(QStringLiteral("Update Host\u2026"), ActionButton::Size::small, this);
    row->addWidget(m_update, 0, Qt::AlignVCenter);
    // Connected once for the view's life. The action is looked up in m_status at the click, so
    // setStatus() can replace it without connecting again, and an empty one does nothing.
    connect(m_update, &QAbstractButton::clicked, this, [this] {
        if (m_status.action)
            m_status.action();
    });
    // An empty status hides the version and the button, so a view that has not been given one
    // offers nothing to press.
    setStatus({});
}

void HostUpdateStatusView::setStatus(HostUpdateStatus status)
{
    m_status = std::move(status);
    m_version->setVisible(m_status.version.has_value());
    m_version->setText(QStringLiteral("Hostd ") + m_status.version.value_or(QString()));
    m_message->setText(m_status.message);
    // Coloured here as well as on a palette change, so the label also suits the palette in force
    // when a status arrives.
    setHostUpdateTextColor(m_message, labelColor(LabelLevel::secondary, palette()));
    m_update->setVisible(m_status.canUpdate);
}

void HostUpdateStatusView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // This recolours the child label, not the view, so the view gets no new PaletteChange from it
    // and needs no guard.
    if (event->type() == QEvent::PaletteChange)
        setHostUpdateTextColor(m_message, labelColor(LabelLevel::secondary, palette()));
}

// ---- The update dialog

HostUpdateSheet::HostUpdateSheet(HostUpdates& updates, HostRegistry& registry, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_registry(registry)
{
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    auto* title = hostUpdateLabel(QStringLiteral("Update Host"), this);
    title->setFont(systemFont(13, QFont::Bold));
    column->addWidget(title);
    m_versions = hostUpdateLabel({}, this);
    column->addWidget(m_versions);
    auto* warning = hostUpdateLabel(
        QStringLiteral("The host service will restart. All sessions on this host will disconnect briefly."), this);
    warning->setWordWrap(true);
    column->addWidget(warning);
    m_working = hostUpdateLabel({}, this);
    column->addWidget(m_working);
    m_unknown = hostUpdateLabel(QStringLiteral("This host's version cannot report which sessions are working. Any that "
                                               "are will be interrupted."),
                                this);
    m_unknown->setWordWrap(true);
    column->addWidget(m_unknown);

    m_progress = new QWidget(this);
    auto* progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(m_progress);
    // A range of 0 to 0 makes QProgressBar a busy indicator, as the check has no measurable
    // progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(60, 6);
    progressRow->addWidget(bar);
    progressRow->addWidget(hostUpdateLabel(QStringLiteral("Checking sessions\u2026"), m_progress));
    progressRow->addStretch();
    column->addWidget(m_progress);

    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_log->setFont(monospacedFont(10));
    m_log->setFixedHeight(220);
    // A permanent scroll bar keeps the text width the same when the log outgrows its fixed height,
    // so wrapped lines do not shift.
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(m_log);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_close = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::regular, this);
    auto* update = new ActionButton(QStringLiteral("Update and Restart"), ActionButton::Size::regular, this);
    update->setAccent();
    m_update = update;
    buttons->addWidget(m_close);
    buttons->addWidget(m_update);
    column->addLayout(buttons);

    // The sheet does not close itself. It goes when the overlay finds no host selected in its
    // refresh().
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_updates.close(); });
    connect(m_update, &QAbstractButton::clicked, this, [this] { m_updates.update(); });
    connect(&m_updates, &HostUpdates::changed, this, &HostUpdateSheet::refresh);
    connect(&m_registry, &HostRegistry::connectionChanged, this, &HostUpdateSheet::refresh);
    refresh();
}

// Sets every changing part from m_updates on each call, so it may run at any time and in any order
// with other changes. Only the log's scroll position carries over from one call to the next.
void HostUpdateSheet::refresh()
{
    const HostUpdates& u = m_updates;
    m_versions->setVisible(u.selected.has_value());
    if (u.selected)
        m_versions->setText(QStringLiteral("%1: %2 \u2192 %3")
                                .arg(hostUpdateHostName(m_registry, *u.selected), u.fromVersion, u.targetVersion));
    m_working->setVisible(u.workingCount.has_value());
    // A count of 0 is still shown, in the secondary colour; 1 or more turns orange. No count hides
    // the line, which is different from a count of 0.
    if (u.workingCount) {
        m_working->setText(QStringLiteral("%1 working sessions will be interrupted.").arg(*u.workingCount));
        setHostUpdateTextColor(m_working, *u.workingCount < 1 ? labelColor(LabelLevel::secondary, palette())
                                                              : systemColor(TintColor::orange, palette()));
    }
    m_unknown->setVisible(u.workingUnknown);
    setHostUpdateTextColor(m_unknown, systemColor(TintColor::orange, palette()));
    m_progress->setVisible(u.preparing);

    m_log->setVisible(!u.log.isEmpty());
    // setPlainText() drops the selection and the scroll position, so it runs only when the log
    // differs. Whether the view stood at the end is read before the text is replaced: a reader at
    // the bottom keeps following new output, as the maximum is read again after the change.
    if (m_log->toPlainText() != u.log) {
        const bool atEnd = m_log->verticalScrollBar()->value() == m_log->verticalScrollBar()->maximum();
        m_log->setPlainText(u.log);
        if (atEnd)
            m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
    }

    m_close->setText(u.finished ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    m_close->setEnabled(!u.running);
    m_update->setVisible(!u.finished);
    m_update->setText(u.running ? QStringLiteral("Updating\u2026") : QStringLiteral("Update and Restart"));
    // The update can start only once the session check has an outcome, either a count (0 included)
    // or the finding that the host cannot tell. With neither, the button stays disabled even when
    // nothing is being prepared.
    m_update->setEnabled(!u.running && !u.preparing && (u.workingCount || u.workingUnknown));
    // Lines and the log come and go above, so the height has to be worked out again after all
    // visibility changes.
    adjustSize();
    updateGeometry();
}

void HostUpdateSheet::paintEvent(QPaintEvent*) { paintPanelCard(*this); }

void HostUpdateSheet::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The colours set in refresh() are fixed values taken from the palette, so they must be
    // resolved again when it changes.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// ---- The banner and the dialog over the window

HostUpdateOverlay::HostUpdateOverlay(HostUpdates& updates, HostRegistry& registry, QWidget* host)
    : QObject(host)
    , m_updates(updates)
    , m_registry(registry)
    , m_host(host)
{
    // A child of the host widget that this class puts in no layout of the host: it floats over the
    // content, and placeBanner() alone gives it its place.
    m_banner = new HostUpdateBanner(host);
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    m_text = hostUpdateLabel({}, m_banner);
    row->addWidget(m_text);
    m_bannerUpdate = new ActionButton(QStringLiteral("Update Host\u2026"), ActionButton::Size::small, m_banner);
    row->addWidget(m_bannerUpdate);
    m_bannerClose = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), 20, 10, m_banner);
    row->addWidget(m_bannerClose);
    m_banner->hide();

    // Both buttons read m_bannerHost at the click, so they act on the host the banner names at
    // that moment.
    connect(m_bannerUpdate, &QAbstractButton::clicked, this, [this] { m_updates.prepare(m_bannerHost); });
    connect(m_bannerClose, &QAbstractButton::clicked, this, [this] { m_updates.dismissNotice(m_bannerHost); });
    connect(&m_updates, &HostUpdates::changed, this, &HostUpdateOverlay::refresh);
    connect(&m_registry, &HostRegistry::connectionChanged, this, &HostUpdateOverlay::refresh);
    host->installEventFilter(this);
    refresh();
}

bool HostUpdateOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Only a resize matters, as the banner is placed relative to the host widget. The event is
    // passed on, so the widget still handles it itself.
    if (watched == m_host && event->type() == QEvent::Resize)
        placeBanner();
    return QObject::eventFilter(watched, event);
}

void HostUpdateOverlay::placeBanner()
{
    if (!m_host)
        return;
    // Keeps at least 16 points free on each side. In a host 800 wide, a hint of 300 gives x = (800
    // - 300) / 2 = 250; in one 320 wide, a hint of 400 is cut to 288 and x is 16. The max() keeps
    // the limit from going negative in a host narrower than 32.
    const QSize size = m_banner->sizeHint().boundedTo(QSize(std::max(0, m_host->width() - 32), 200));
    m_banner->setGeometry((m_host->width() - size.width()) / 2, 16, size.width(), size.height());
}

void HostUpdateOverlay::refresh()
{
    // Only the first notice is looked at; the others wait their turn.
    const QString first = m_updates.notices.value(0);
    // All three must hold: there is a notice, its host is connected, and a release is on offer for
    // it. If the first notice fails this, the banner hides even when a later one would pass.
    const bool shown = !first.isEmpty()
                       && m_registry.states.value(first).kind == HostConnectionState::Kind::connected
                       && m_updates.available.contains(first);
    m_bannerHost = shown ? first : QString();
    if (shown) {
        m_text->setText(QStringLiteral("%1: hostd %2 is available")
                            .arg(hostUpdateHostName(m_registry, first), m_updates.available.value(first).version));
        // The text has to be set before this, since the banner's size hint, and so its centring,
        // depends on it.
        m_banner->adjustSize();
        placeBanner();
        m_banner->raise();
    }
    m_banner->setVisible(shown);
    // The dialog's dimmed surface stays above the banner.
    if (m_surface)
        m_surface->raise();

    // This can run inside a click on one of the dialog's own buttons, by way of close() and the
    // changed signal, so the surface is deleted later and not at once.
    if (!m_updates.selected) {
        if (m_surface)
            m_surface->deleteLater();
        // Cleared now and not when the deletion happens, so a host selected in between gets a new
        // dialog instead of meeting the old one.
        m_surface = nullptr;
        m_sheet = nullptr;
        return;
    }
    // A dialog already up is left alone, because it listens to the same signals and refreshes
    // itself.
    if (m_surface || !m_host)
        return;
    m_sheet = new HostUpdateSheet(m_updates, m_registry);
    HostUpdateSheet* sheet = m_sheet;
    SettingsModalSurface::Panel panel;
    // The height is asked of the sheet on each call, so the panel can grow when the log appears;
    // the width stays fixed.
    panel.size = [sheet](QSize) { return QSize(HostUpdateSheet::sheetWidth, sheet->sizeHint().height()); };
    // Escape or a click beside it dismisses the dialog, except while it runs.
    m_surface = new SettingsModalSurface(sheet, [updates = &m_updates] { updates->close(); }, m_host, panel);
    m_surface->show();
    m_surface->raise();
}

} // namespace mirovanti
