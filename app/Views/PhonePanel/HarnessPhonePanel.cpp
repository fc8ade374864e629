/*
 * Builds a side panel that shows a PhoneStage's page in a drawn phone, with controls for its
 * development server, and keeps it current. build() runs once, from the constructor, and picks one
 * of two forms: the small card or the full panel. In the full form PhoneStage::changed leads to
 * refresh(), which brings the header, the frame, its placement and the log strip up to the stage's
 * state, while a timer drives pass(). Buttons and menu entries call the stage, its server or the
 * bindings. The stage is held through a QPointer, so code that runs later checks it first.
 */
#include "app/Views/PhonePanel/HarnessPhonePanel.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Phone/PhoneStage.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/PhonePanel/PhoneFrameView.h"
#include "app/Views/PhonePanel/PhoneScreen.h"
#include "app/Widgets/Spinner.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Web/WebController.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Host/HostFutures.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace mirovanti {

namespace {

using PhoneServerKind = DevServer::State::Kind;

// The header's status dot: a 6-point circle.
class PhoneStatusDot : public QWidget {
public:
    explicit PhoneStatusDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(6, 6);
    }
    // Changing the colour does not repaint by itself; refresh() calls update() after setting it.
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(rect()));
    }
};

// The device picker's face: the device's name and a small chevron.
class PhoneDevicePicker : public QAbstractButton {
public:
    explicit PhoneDevicePicker(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::ArrowCursor);
        setToolTip(QStringLiteral("The device the page is laid out for"));
        setFont(systemFont(10.5));
    }
    QSize sizeHint() const override
    {
        // The width is the text, a gap of 4, the 7-point chevron and 2 to spare: a name 60 wide
        // gives 73 by 20. paintEvent places the chevron with the same 4 and 7, so the two must
        // change together.
        return {QFontMetrics(font()).horizontalAdvance(text()) + 4 + 7 + 2, 20};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor secondary = labelColor(LabelLevel::secondary, palette());
        painter.setPen(secondary);
        painter.setFont(font());
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        painter.drawText(QRect(0, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        painter.drawPixmap(QPointF(textWidth + 4, (height() - 7) / 2.0),
                           symbolPixmap(QStringLiteral("chevron.down"), withOpacity(secondary, 0.65), 7,
                                        devicePixelRatioF()));
    }
};

// The log strip, inset 10 points at the sides and 6 above and below.
class PhoneLogList : public QListWidget {
public:
    explicit PhoneLogList(QWidget* parent)
        : QListWidget(parent)
    {
        // setViewportMargins is protected in Qt, which is why the strip needs a class of its own.
        setViewportMargins(10, 6, 10, 6);
    }
};

QString phoneDeviceEntry(const PhoneDevice& device)
{
    // Sizes are rounded to whole points, so a device 392.7 wide and 852 high reads "393×852" after
    // its name.
    return device.name + QStringLiteral("  \u00B7  ") + QString::number(qRound(device.width)) + QStringLiteral("\u00D7")
        + QString::number(qRound(device.height));
}

} // namespace

// The stage must exist when the panel is made, but it may go away before the panel does. Both
// bindings are read in build() and not again, so a panel does not change its form when they
// change; it has to be built anew.
HarnessPhonePanel::HarnessPhonePanel(const Project& project, PanelBinding isExpanded, PanelBinding isWide,
                                     PhoneStage& stage, std::function<QWidget*()> makeCard,
                                     std::function<void(const QString&)> openBrowser, QWidget* parent)
    : QWidget(parent)
    , m_project(project)
    , m_isExpanded(std::move(isExpanded))
    , m_isWide(std::move(isWide))
    , m_stage(&stage)
    , m_makeCard(std::move(makeCard))
    , m_openBrowser(std::move(openBrowser))
{
    setAccessibleName(QStringLiteral("Phone"));
    m_passes.setInterval(passInterval);
    connect(&m_passes, &QTimer::timeout, this, &HarnessPhonePanel::pass);
    build();
}

// A running server is blue when it is external and green when it is the stage's own. Idle leaves
// the switch and gets the dimmed label colour, which depends on the palette, so the dot has to be
// refreshed when that changes.
QColor HarnessPhonePanel::statusColour(const PhoneStage& stage, const QPalette& palette)
{
    const DevServer& server = stage.server();
    switch (server.state().kind) {
    case PhoneServerKind::running:
        return systemColor(server.isExternal() ? TintColor::blue : TintColor::green, palette);
    case PhoneServerKind::starting:
        return systemColor(TintColor::orange, palette);
    case PhoneServerKind::failed:
        return systemColor(TintColor::red, palette);
    case PhoneServerKind::idle:
        break;
    }
    return withOpacity(labelColor(LabelLevel::secondary, palette), 0.65);
}

// What state.text means depends on the kind: the address while running, the message to show after
// a failure. Starting and idle name the command instead, and both have a wording for when there is
// none.
QString HarnessPhonePanel::statusHelp(const PhoneStage& stage)
{
    const DevServer& server = stage.server();
    const DevServer::State state = server.state();
    const std::optional<DevCommand> command = server.command();
    switch (state.kind) {
    case PhoneServerKind::running:
        return (server.isExternal() ? QStringLiteral("Using the server already on ") : QStringLiteral("Serving "))
            + state.text;
    case PhoneServerKind::starting:
        return QStringLiteral("Starting ") + (command ? command->label : QStringLiteral("the dev server"))
            + QStringLiteral("…");
    case PhoneServerKind::failed:
        return state.text;
    case PhoneServerKind::idle:
        break;
    }
    return command ? QStringLiteral("Not started — ") + command->label
                   : QStringLiteral("Nothing in this project starts a web app");
}

void HarnessPhonePanel::build()
{
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // The card form ends here: m_side stays null, nothing listens to the stage and the timer is
    // never started. refresh() and setShowsLog() test m_side for this reason, and the lines below
    // may use *m_stage because a missing stage also returns here.
    if (!m_isExpanded.get() || !m_stage) {
        m_card = m_makeCard();
        m_card->setParent(this);
        stack->setContentsMargins(9, 9, 9, 9);
        stack->addWidget(m_card, 0, 0, Qt::AlignRight | Qt::AlignTop);
        return;
    }
    m_side = new SideCardFrame(this);
    stack->addWidget(m_side, 0, 0);
    QHBoxLayout* header = m_side->header();
    header->setContentsMargins(10, 3, 6, 3);
    QWidget* row = m_side->headerWidget();
    header->addWidget(new SymbolView(QStringLiteral("iphone"), 10, row));
    auto* title = new QLabel(QStringLiteral("Phone"), row);
    title->setFont(systemFont(11.5, QFont::DemiBold));
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    header->addWidget(title);
    m_devicePicker = new PhoneDevicePicker(row);
    connect(m_devicePicker, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = makeDeviceMenu();
        // popup() returns at once, and the menu deletes itself when it closes, so nothing here
        // keeps or frees it.
        menu->popup(m_devicePicker->mapToGlobal(QPoint(0, m_devicePicker->height())));
    });
    header->addWidget(m_devicePicker);
    m_dot = new PhoneStatusDot(row);
    header->addWidget(m_dot);
    m_side->addGap();
    auto* spinnerBox = new QWidget(row);
    spinnerBox->setFixedWidth(14);
    auto* spinnerRow = new QHBoxLayout(spinnerBox);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(9, spinnerBox);
    spinnerRow->addWidget(m_spinner, 0, Qt::AlignCenter);
    header->addWidget(spinnerBox);
    m_reload = m_side->addGlyphButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload the page"), [this] {
        if (m_stage)
            m_stage->reload();
    }, 10);
    m_more = m_side->addGlyphButton(QStringLiteral("ellipsis"), QStringLiteral("More"), [this] {
        QMenu* menu = makeMoreMenu();
        menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    }, 10);
    // Read once for the symbol, the tooltip and the action: the button asks for the opposite of
    // the width the panel was built with. The fold button exists only in the narrow form, so
    // m_fold stays null while wide.
    const bool wide = m_isWide.get();
    m_wide = m_side->addGlyphButton(
        wide ? QStringLiteral("arrow.down.right.and.arrow.up.left") : QStringLiteral("arrow.up.left.and.arrow.down.right"),
        wide ? QStringLiteral("Give the width back to the conversation")
             : QStringLiteral("Give the phone most of the pane — life size, if it fits"),
        [set = m_isWide.set, wide] { set(!wide); }, 10);
    if (wide)
        m_wide->setTint(systemColor(m_project.tint, palette()));
    else
        m_fold = m_side->addFoldButton(QStringLiteral("Fold away"), [this] {
            // Folded, the passes end.
            m_passes.stop();
            m_isExpanded.set(false);
        });

    m_well = new QWidget(m_side);
    m_well->setAutoFillBackground(true);
    QPalette well = m_well->palette();
    well.setColor(QPalette::Window, QColor(0, 0, 0, 41));
    m_well->setPalette(well);
    // The frame is not in a layout but placed by hand in the well, so the panel has to watch the
    // well's resizes itself.
    m_well->installEventFilter(this);
    // Made without a parent; the PhoneFrameView on the next line takes it as its child and sizes
    // it.
    m_screen = new PhoneScreen(*m_stage, m_typedAddress);
    m_frame = new PhoneFrameView(m_screen, m_well);
    m_side->body()->addWidget(m_well, 1);
    m_logDivider = new PanelDivider(0.45, m_side);
    m_logDivider->hide();
    m_side->body()->addWidget(m_logDivider);

    // Connected only once the widgets exist, because refresh() uses the picker, dot, spinner and
    // frame without testing them. The direct call then fills in the first state.
    connect(m_stage, &PhoneStage::changed, this, &HarnessPhonePanel::refresh);
    refresh();

    // The start-up task: an idle Expo server starts once, then the passes run while the panel stays open.
    QTimer::singleShot(0, this, [this] {
        // This runs from the event loop, after the constructor has returned, so the stage may
        // already be gone.
        if (!m_stage)
            return;
        // The search of the project's files answers later; its answer decides.
        m_stage->server().resolveCommand().then(this, [this](QFuture<std::optional<DevCommand>> resolved) {
            std::optional<DevCommand> command;
            try {
                command = awaitHostResult(resolved);
            } catch (const std::exception&) {
                return; // the host went away: nothing to start
            }
            // Time has passed since the search began, so the stage is checked again and the
            // server's state is read now. A server that has meanwhile left idle is not started a
            // second time.
            if (!m_stage)
                return;
            DevServer& server = m_stage->server();
            if (command && command->isExpo && server.state().kind == PhoneServerKind::idle)
                server.start();
        });
        // The first pass does not wait for the command search, and it is made by hand because the
        // timer fires for the first time only after a full interval of 2000 ms.
        pass();
        m_passes.start();
    });
}

// Meant to be repeated: it reads the server's state afresh each time. The address is followed only
// while the server runs, since in other states the text is not an address; the background is
// sampled in either case.
void HarnessPhonePanel::pass()
{
    if (!m_stage)
        return;
    const DevServer::State state = m_stage->server().state();
    if (state.kind == PhoneServerKind::running)
        m_stage->follow(state.text);
    m_stage->sampleBackground();
}

// Reads everything from the stage again instead of tracking what changed, so it can be called at
// any time once the full panel is built. In the card form it does nothing.
void HarnessPhonePanel::refresh()
{
    if (!m_stage || !m_side)
        return;
    const DevServer& server = m_stage->server();
    m_devicePicker->setText(m_stage->device().name);
    m_devicePicker->updateGeometry();
    // The member is a plain QWidget because the dot's class is local to this source file; build()
    // puts nothing else there.
    auto* dot = static_cast<PhoneStatusDot*>(m_dot);
    dot->colour = statusColour(*m_stage, palette());
    dot->setToolTip(statusHelp(*m_stage));
    dot->update();
    Diagnostics::note(QStringLiteral("phonePanel"), m_stage->device().name + QStringLiteral(" · ") + dot->toolTip());
    // Hiding the box rather than the spinner also gives up its 14 points in the header.
    m_spinner->parentWidget()->setVisible(server.state().kind == PhoneServerKind::starting);
    // The old scale goes in with the new device for a moment; placeFrame() then works out the
    // scale that fits that device in the well. The order of the values follows the fields of Look.
    m_frame->setLook({m_stage->device(), m_frame->look().scale, m_stage->showsChrome(), m_stage->topTint(),
                      m_stage->bottomTint()});
    placeFrame();
    refreshLog();
}

// Needed after either the well's size or the device changes. It fits the scale to the well, sets
// it on the frame, and only then asks for sizeHint(), which depends on that scale, to centre the
// phone. A frame 300 wide in a well of 340 starts at 20.
void HarnessPhonePanel::placeFrame()
{
    // The well's event filter is installed before the frame is made, so a resize could arrive
    // without one.
    if (!m_frame || !m_stage)
        return;
    const double scale = PhoneFrame::fitScale(QSizeF(m_well->size()), m_stage->device());
    PhoneFrame::Look look = m_frame->look();
    look.scale = scale;
    m_frame->setLook(look);
    const QSize size = m_frame->sizeHint();
    m_frame->setGeometry(QRect(QPoint((m_well->width() - size.width()) / 2, (m_well->height() - size.height()) / 2), size));
    // The page zooms with the drawn phone, so it lays out at the device's width.
    m_stage->zoom(scale);
}

void HarnessPhonePanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The dot's colour and the log's ink are computed from the palette and stored, so they do not
    // follow a switch between light and dark by themselves.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// Only watches: the event goes on to the base class and is not consumed here.
bool HarnessPhonePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_well && event->type() == QEvent::Resize)
        placeFrame();
    return QWidget::eventFilter(watched, event);
}

QMenu* HarnessPhonePanel::makeDeviceMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const PhoneDevice& device : PhoneDevice::all()) {
        const bool current = m_stage && device.id == m_stage->device().id;
        const QString symbol = current ? QStringLiteral("checkmark") : QStringLiteral("iphone");
        QAction* entry = menu->addAction(symbolIcon(symbol), phoneDeviceEntry(device));
        // Keeps the symbol's name with the entry, since the icon alone does not tell which one was
        // used.
        entry->setData(symbol);
        // The device is captured by value, because the loop's reference is gone by the time an
        // entry is chosen.
        connect(entry, &QAction::triggered, this, [stage = m_stage, device] {
            if (stage)
                stage->setDevice(device);
        });
    }
    return menu;
}

// Shows the state at the moment of opening. Wording, address and the chrome value are fixed then,
// so "Hide the status bar" hides it even if the stage changed while the menu was open. Without a
// stage the menu is empty.
QMenu* HarnessPhonePanel::makeMoreMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_stage)
        return menu;
    const bool chrome = m_stage->showsChrome();
    connect(menu->addAction(chrome ? QStringLiteral("Hide the status bar") : QStringLiteral("Show the status bar")),
            &QAction::triggered, this, [stage = m_stage, chrome] {
                if (stage)
                    stage->setShowsChrome(!chrome);
            });
    connect(menu->addAction(m_showsLog ? QStringLiteral("Hide the server log") : QStringLiteral("Show the server log")),
            &QAction::triggered, this, [this] { setShowsLog(!m_showsLog); });
    menu->addSeparator();
    DevServer& server = m_stage->server();
    const DevServer::State state = server.state();
    if (state.kind == PhoneServerKind::running) {
        const QString address = state.text;
        connect(menu->addAction(QStringLiteral("Open in the browser")), &QAction::triggered, this, [this, address] {
            if (m_openBrowser)
                m_openBrowser(address);
        });
        connect(menu->addAction(QStringLiteral("Copy the address")), &QAction::triggered, this, [address] {
            QClipboard* clipboard = QApplication::clipboard();
            clipboard->clear();
            clipboard->setText(address);
        });
    }
    // When the server is not running the two separators meet, and QMenu by default draws
    // neighbouring ones as one.
    menu->addSeparator();
    // The menu can stay open longer than the server lives, so the actions hold a weak pointer and
    // do nothing once it is gone.
    QPointer<DevServer> target(&server);
    // Restart and stop are offered only for a server that is running and not external.
    if (state.kind == PhoneServerKind::running && !server.isExternal()) {
        connect(menu->addAction(QStringLiteral("Restart the server")), &QAction::triggered, this, [target] {
            if (target)
                target->restart();
        });
        connect(menu->addAction(QStringLiteral("Stop the server")), &QAction::triggered, this, [target] {
            if (target)
                target->stop();
        });
    } else if (server.command()) {
        connect(menu->addAction(QStringLiteral("Start the server")), &QAction::triggered, this, [target] {
            if (target)
                target->start();
        });
    }
    return menu;
}

// The strip is created and deleted rather than hidden, so a null m_log means that no log is shown
// and refreshLog() has nothing to do.
void HarnessPhonePanel::setShowsLog(bool shows)
{
    if (shows == m_showsLog || !m_side)
        return;
    m_showsLog = shows;
    m_logDivider->setVisible(shows);
    if (shows) {
        m_log = new PhoneLogList(m_side);
        m_log->setFixedHeight(96);
        m_log->setFrameShape(QFrame::NoFrame);
        m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_log->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_log->setSpacing(0);
        m_log->setFont(monospacedFont(9.5));
        m_side->body()->addWidget(m_log);
        // No log has -1 lines, so the refresh below always counts as a new length and scrolls to
        // the end, even if the log has not grown since the strip was last open.
        m_loggedCount = -1;
        refreshLog();
    } else {
        delete m_log;
        m_log = nullptr;
    }
}

// Rebuilds the whole strip from the last logLines lines. With 300 lines in the log, mid(180) gives
// the last 120; with 50 lines the start is held at 0 and all are shown.
void HarnessPhonePanel::refreshLog()
{
    if (!m_log || !m_stage)
        return;
    const QStringList log = m_stage->server().log();
    const QStringList tail = log.mid(std::max<qsizetype>(0, log.size() - logLines));
    m_log->clear();
    QPalette ink = m_log->palette();
    ink.setColor(QPalette::Text, labelColor(LabelLevel::secondary, palette()));
    ink.setColor(QPalette::Base, Qt::transparent);
    m_log->setPalette(ink);
    for (qsizetype position = 0; position < tail.size(); ++position) {
        // Constructing the item with the list as parent also appends it, and the list owns it, so
        // clear() frees it.
        auto* line = new QListWidgetItem(tail[position], m_log);
        line->setData(Qt::UserRole, int(position));
        line->setSizeHint(QSize(0, QFontMetrics(m_log->font()).lineSpacing() + 1));
    }
    // A new line count scrolls the newest line to the bottom; a changed text alone does not.
    if (log.size() != m_loggedCount) {
        m_loggedCount = int(log.size());
        // The newest row is the last of the tail: index 119 for 300 lines, 49 for 50. An empty log
        // gives -1, for which item() returns null, and nothing scrolls.
        if (QListWidgetItem* last = m_log->item(int(std::min<qsizetype>(log.size(), logLines)) - 1))
            m_log->scrollToItem(last, QAbstractItemView::PositionAtBottom);
    }
}

void HarnessPhonePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Where the open panel stands, for the end-to-end runs.
    if (!m_card)
        Diagnostics::notePlace(QStringLiteral("place.phonePanel"), *this);
}

} // namespace mirovanti
