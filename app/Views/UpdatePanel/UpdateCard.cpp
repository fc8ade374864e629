/*
 * Builds the update panel's card and keeps it matched to the phase of the shared AppUpdater. The
 * constructor lays out a header, a stack of three bodies (waiting, text, progress) and two footer
 * buttons, then connects phaseChanged to refresh, which picks the body, wording and buttons for
 * the phase. Clicks go back to the updater or to UpdateWindow, and the card keeps no phase of its
 * own. Each refresh also notes the title, body text, address and button positions through
 * Diagnostics, and an event filter on the buttons renews the positions when layout moves or shows
 * them.
 */
#include "app/Views/UpdatePanel/UpdateCard.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/BrandMarks.h"
#include "app/Views/UpdatePanel/UpdateWindow.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/Spinner.h"
#include "app/Widgets/SymbolButton.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Makes a label in the card's secondary text style. The size is applied as pixels, and the colour
// is a palette role rather than a fixed value, so it follows palette changes.
QLabel* cardText(int points, QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(points);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// Counts in decimal megabytes, so 48,200,000 bytes gives "48.2 MB". The C locale keeps the decimal
// point the same whatever the user's region.
QString UpdateCard::sizeText(qint64 bytes)
{
    return QLocale::c().toString(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

// The cast cuts the fraction off rather than rounding, so 0.999 shows 99% and 100% appears only
// once the fraction reaches 1.
QString UpdateCard::progressLine(double fraction, qint64 size)
{
    return QStringLiteral("%1% of %2").arg(int(fraction * 100)).arg(sizeText(size));
}

// The switch has no default and names each phase it handles; failed breaks out to the return
// below, which also gives the function a value on every path. refresh uses the same text for the
// label and for the diagnostic note.
QString UpdateCard::title(const AppUpdater::Phase& phase)
{
    switch (phase.kind) {
    case AppUpdater::Phase::idle:
    case AppUpdater::Phase::upToDate: return QStringLiteral("Mirovanti is up to date");
    case AppUpdater::Phase::checking: return QStringLiteral("Checking for updates");
    case AppUpdater::Phase::available: return QStringLiteral("Update available");
    case AppUpdater::Phase::downloading: return QStringLiteral("Downloading update");
    case AppUpdater::Phase::verifying: return QStringLiteral("Checking the download");
    case AppUpdater::Phase::readyToRelaunch: return QStringLiteral("Ready to install");
    case AppUpdater::Phase::failed: break;
    }
    return QStringLiteral("Update didn't finish");
}

QString UpdateCard::subtitle(const AppUpdater::Phase& phase)
{
    // The three values go into one arg call, which fills all the places in a single pass, so a
    // percent sign inside a version string is not taken for a place marker.
    if (phase.kind == AppUpdater::Phase::available)
        return QStringLiteral("Mirovanti %1 · %2 — you have %3")
            .arg(phase.release.version, sizeText(phase.release.size), AppUpdater::currentVersion());
    return QStringLiteral("Version ") + AppUpdater::currentVersion();
}

UpdateCard::UpdateCard(QWidget* parent)
    : QWidget(parent)
{
    // These are the class's own constants, which hide QWidget's width() and height(). refresh
    // relies on the fixed width when it shortens the address.
    setFixedSize(width, height);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 13, 16, 13);
    header->setSpacing(11);
    header->addWidget(new BrandMark(34, this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_subtitle = cardText(11, this);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto* closeButton = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Close"), 18, 9, this);
    connect(closeButton, &QAbstractButton::clicked, this, [] { UpdateWindow::close(); });
    header->addWidget(closeButton, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* divider = new SettingsLine(Qt::Horizontal, 0.1, this);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(16, 0, 16, 0);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);

    auto* bodyFrame = new QWidget(this);
    auto* bodyPadding = new QVBoxLayout(bodyFrame);
    bodyPadding->setContentsMargins(16, 11, 16, 0);
    auto* bodyHolder = new QWidget(bodyFrame);
    bodyPadding->addWidget(bodyHolder);
    // Shows one body at a time; refresh chooses it with setCurrentWidget. The stack sits in a
    // holder of its own because the frame around it already has a layout for the padding.
    m_bodies = new QStackedLayout(bodyHolder);

    m_waitBody = new QWidget(bodyHolder);
    auto* waitRow = new QHBoxLayout(m_waitBody);
    waitRow->setContentsMargins(0, 0, 0, 0);
    waitRow->setSpacing(8);
    waitRow->addWidget(new Spinner(14, m_waitBody));
    m_waitText = cardText(12, m_waitBody);
    waitRow->addWidget(m_waitText, 1);
    waitRow->setAlignment(Qt::AlignTop);
    m_bodies->addWidget(m_waitBody);

    auto* textContent = new QWidget;
    auto* textColumn = new QVBoxLayout(textContent);
    textColumn->setContentsMargins(0, 0, 0, 0);
    m_text = cardText(12, textContent);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    textColumn->addWidget(m_text);
    m_where = cardText(12, textContent);
    m_where->setTextFormat(Qt::RichText);
    m_where->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link's href is only a fixed word, so the target is read from m_releaseURL at the moment
    // of the click. refresh must keep that field in step with the label.
    connect(m_where, &QLabel::linkActivated, this, [this] { QDesktopServices::openUrl(m_releaseURL); });
    textColumn->addWidget(m_where, 0, Qt::AlignLeading);
    textColumn->addStretch();
    m_textBody = bareScrollArea(textContent, bodyHolder);
    m_bodies->addWidget(m_textBody);

    m_progressBody = new QWidget(bodyHolder);
    auto* progressColumn = new QVBoxLayout(m_progressBody);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(7);
    m_progress = new QProgressBar(m_progressBody);
    // Thousandths, so the bar moves in finer steps than the percentage beside it: a fraction of
    // 0.4256 sets 425 here while the text reads 42%.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    QPalette bar = m_progress->palette();
    bar.setColor(QPalette::Highlight, Brand::accent);
    m_progress->setPalette(bar);
    m_progressText = cardText(11, m_progressBody);
    progressColumn->addWidget(m_progress);
    progressColumn->addWidget(m_progressText);
    progressColumn->addStretch();
    m_bodies->addWidget(m_progressBody);
    column->addWidget(bodyFrame, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 9, 16, 13);
    footer->setSpacing(8);
    footer->addStretch();
    m_secondary = new ActionButton(QString(), ActionButton::Size::regular, this);
    m_primary = new ActionButton(QString(), ActionButton::Size::regular, this);
    m_primary->setAccent();
    footer->addWidget(m_secondary);
    footer->addWidget(m_primary);
    // Layout places the buttons after refresh has set their text, so their final positions are
    // learned from their own Move and Show events.
    m_secondary->installEventFilter(this);
    m_primary->installEventFilter(this);
    column->addLayout(footer);

    // "Later" and "Close" both dismiss; the phase stays as it is.
    connect(m_secondary, &QAbstractButton::clicked, this, [] { UpdateWindow::close(); });
    // The phase is read at the click, not captured when the button was labelled. It is copied, so
    // the release handed to install stays the same even if the updater's phase changes meanwhile.
    // The three phases handled here are the ones in which refresh can give this button a label.
    connect(m_primary, &QAbstractButton::clicked, this, [] {
        AppUpdater& updater = AppUpdater::shared();
        const AppUpdater::Phase phase = updater.phase();
        if (phase.kind == AppUpdater::Phase::available) {
            updater.install(phase.release);
        } else if (phase.kind == AppUpdater::Phase::failed) {
            updater.check(false);
        } else if (phase.kind == AppUpdater::Phase::readyToRelaunch) {
            UpdateWindow::relaunch();
        }
    });
    // The card is the receiver, so Qt drops the connection when the card is destroyed, even though
    // the updater is shared. The first refresh comes last because it touches every widget made
    // above.
    connect(&AppUpdater::shared(), &AppUpdater::phaseChanged, this, &UpdateCard::refresh);
    refresh();
}

void UpdateCard::refresh()
{
    const AppUpdater::Phase phase = AppUpdater::shared().phase();
    m_title->setText(title(phase));
    m_subtitle->setText(subtitle(phase));
    // An empty label means the button is hidden, so checking, verifying and downloading, which set
    // neither, show no buttons.
    QString secondary;
    QString primary;
    QUrl where;
    switch (phase.kind) {
    case AppUpdater::Phase::idle:
    case AppUpdater::Phase::upToDate:
        m_text->setText(QStringLiteral("You're running the latest version."));
        m_bodies->setCurrentWidget(m_textBody);
        secondary = QStringLiteral("Close");
        break;
    case AppUpdater::Phase::checking:
    case AppUpdater::Phase::verifying:
        m_waitText->setText(phase.kind == AppUpdater::Phase::checking ? QStringLiteral("Looking for a newer build…")
                                                                      : QStringLiteral("Verifying…"));
        m_bodies->setCurrentWidget(m_waitBody);
        break;
    case AppUpdater::Phase::available:
        m_text->setText(phase.release.notes.isEmpty() ? QStringLiteral("No release notes.") : phase.release.notes);
        m_bodies->setCurrentWidget(m_textBody);
        secondary = QStringLiteral("Later");
        // One or the other: an Update button where the updater can install, otherwise the
        // release's address for fetching it by hand. In the second case only "Later" remains in
        // the footer.
        if (AppUpdater::shared().canInstall())
            primary = QStringLiteral("Update");
        else
            where = phase.release.url;
        break;
    case AppUpdater::Phase::downloading:
        m_progress->setValue(int(phase.fraction * 1000));
        // The total size comes from the release the updater is installing, not from the phase,
        // which supplies only the fraction here.
        m_progressText->setText(progressLine(phase.fraction, AppUpdater::shared().installing().size));
        m_bodies->setCurrentWidget(m_progressBody);
        break;
    case AppUpdater::Phase::readyToRelaunch:
        m_text->setText(QStringLiteral("Mirovanti will quit, swap itself for the new build and start back up. "
                                       "Terminal sessions end when it quits."));
        m_bodies->setCurrentWidget(m_textBody);
        secondary = QStringLiteral("Later");
        primary = QStringLiteral("Relaunch");
        break;
    case AppUpdater::Phase::failed:
        m_text->setText(phase.message);
        m_bodies->setCurrentWidget(m_textBody);
        secondary = QStringLiteral("Close");
        primary = QStringLiteral("Try Again");
        break;
    }
    // Release notes and failure messages arrive from elsewhere, so markup in them is shown as
    // written instead of being detected as rich text.
    m_text->setTextFormat(Qt::PlainText);
    // Assigned in every phase, so an address left from an earlier one is cleared and its label
    // hidden.
    m_releaseURL = where;
    m_where->setVisible(where.isValid());
    if (where.isValid()) {
        const QString address = where.toDisplayString();
        const QString lead = QStringLiteral("Get it at ");
        const QFontMetrics metrics = m_where->fontMetrics();
        // Room for the address is the card's width less the 16 pixel margins on both sides, the
        // lead text and 4 spare pixels: with a lead 60 wide, 380 - 32 - 60 - 4 = 284. Cutting the
        // middle keeps the host and the end of the path readable.
        const QString shown
            = metrics.elidedText(address, Qt::ElideMiddle, width - 2 * 16 - metrics.horizontalAdvance(lead) - 4);
        // Escaping comes after shortening, so an entity such as that for an ampersand is never cut
        // in half.
        m_where->setText(lead
            + QStringLiteral("<a href=\"release\" style=\"color:%1;text-decoration:none\">%2</a>")
                  .arg(palette().color(QPalette::Link).name(), shown.toHtmlEscaped()));
        m_where->setToolTip(address);
    }
    m_secondary->setText(secondary);
    m_secondary->setVisible(!secondary.isEmpty());
    m_primary->setText(primary);
    m_primary->setVisible(!primary.isEmpty());
    update();
    // What the panel shows, for a driver from outside.
    Diagnostics::note(QStringLiteral("updatePanel"), title(phase));
    // Notes the text of whichever body is on top; the address has its own note, as it is in a
    // separate label.
    Diagnostics::note(QStringLiteral("updatePanel.body"), m_bodies->currentWidget() == m_textBody ? m_text->text()
                                                          : m_bodies->currentWidget() == m_waitBody ? m_waitText->text()
                                                                                                   : m_progressText->text());
    Diagnostics::note(QStringLiteral("updatePanel.address"), m_releaseURL.toString());
    noteButtons();
}

bool UpdateCard::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only watches: the event goes on to the button unchanged.
    if (event->type() == QEvent::Move || event->type() == QEvent::Show)
        noteButtons();
    return QWidget::eventFilter(watched, event);
}

void UpdateCard::noteButtons() const
{
    // Screen points: the panel is a window of its own.
    for (const ActionButton* button : {m_secondary, m_primary}) {
        // Also true of both buttons during the constructor's refresh, when nothing is on screen
        // yet; the frame is still noted then.
        if (!button->isVisible())
            continue;
        const QPoint centre = button->mapToGlobal(button->rect().center());
        // The key includes the button's current label, so "Later" and "Close" are noted under
        // different names though they are the same button.
        Diagnostics::note(QStringLiteral("updatePanel.") + button->text(),
                          QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
    }
    const QRect frame(mapToGlobal(QPoint(0, 0)), size());
    Diagnostics::note(QStringLiteral("updatePanel.frame"),
                      QStringLiteral("%1,%2,%3,%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

void UpdateCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset centres the one pixel outline on the outermost pixels; without it, half
    // the line would fall outside the widget and be clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, appSurface(colorScheme(palette())));
    // The edge is the text colour at 14% opacity, so it contrasts with the surface in light and
    // dark palettes alike.
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.14);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
}

} // namespace mirovanti
