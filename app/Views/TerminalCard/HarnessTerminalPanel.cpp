/*
 * Shows one project's terminal sessions as a list of cards, or one of them as a live terminal,
 * under a header that changes with it. Almost everything runs through refresh(): signals from the
 * store and the registry, and the panel's own actions, end there, and it reads the state afresh
 * and picks the page. Text keys for header and list tell it when the widgets on show still match,
 * so that they are rebuilt only on a change. m_openSession is the card's own choice and may differ
 * from the store's selection.
 */
#include "app/Views/TerminalCard/HarnessTerminalPanel.h"

#include "core/Foundation/Json.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/TerminalCard/CommandPromptSheet.h"
#include "app/Views/TerminalCard/ExitedBanner.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Views/TerminalCard/TerminalHostView.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/SymbolButton.h"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// A small round status mark.
class TerminalCardDot : public QWidget {
public:
    TerminalCardDot(int side, QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// One session of the list: a faint rounded card that opens the session on a
// click and shows its close button while the pointer is over it.
class TerminalSessionCard : public QWidget {
public:
    // Both callbacks may be left empty; the handlers check before calling.
    std::function<void()> onOpen;
    std::function<void(bool)> onHover;

    explicit TerminalSessionCard(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor faint = withOpacity(labelColor(LabelLevel::primary, palette()), 0.05);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, faint);
        painter.setPen(QPen(faint, 1));
        painter.drawPath(shape);
    }
    void enterEvent(QEnterEvent* event) override
    {
        if (onHover)
            onHover(true);
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        if (onHover)
            onHover(false);
        QWidget::leaveEvent(event);
    }
    // QWidget ignores a press by default, which would pass it to the parent and the release with
    // it. Accepting it brings the release to this card.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A click counts on release, so dragging off the card before letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen)
            onOpen();
    }
};

// The open session's title, shortened in the middle to the width it gets.
class TerminalCardTitle : public QLabel {
public:
    TerminalCardTitle(const QString& text, QWidget* parent)
        : QLabel(parent)
        , m_full(text)
    {
        setToolTip(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setText(text);
    }
    // A label normally asks for the width of its whole text. The small minimum lets the header
    // squeeze the title, which is then shortened.
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Shortened from m_full each time, not from the text on show, so a title cut in a narrow
        // card comes back when the card widens.
        setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(0, width())));
    }

private:
    QString m_full;
};

// Serves as the label on a card and also as a part of the header and list keys, so a change of
// state changes the keys.
QString runningText(bool running)
{
    return running ? QStringLiteral("running") : QStringLiteral("ended");
}

} // namespace

HarnessTerminalPanel::HarnessTerminalPanel(ProjectStore& store, TerminalRegistry& registry, AppSettings& settings,
                                           const Project& project, std::function<void()> fold, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_registry(registry)
    , m_settings(settings)
    , m_projectID(project.id)
    , m_fold(std::move(fold))
    , m_appearance(TerminalHostView::appearanceToken(settings))
    , m_frame(new SideCardFrame(this))
    , m_pages(new QStackedWidget(m_frame))
    , m_menu(new QMenu(this))
    , m_banner(new ExitedBanner(
          [this] {
              // The controller is looked up at the click, as the banner outlives any one session.
              if (TerminalController* live = m_openSession ? m_registry.existingController(*m_openSession) : nullptr)
                  restart(live);
          },
          this))
{
    setAccessibleName(QStringLiteral("Terminal"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_frame);
    m_frame->body()->addWidget(m_pages);
    // The banner is a child of the panel and lies in no layout, so it has to be moved whenever the
    // pages move or change size.
    m_pages->installEventFilter(this);

    const QStringList items {QStringLiteral("Shell"), QStringLiteral("Claude Code"),
                             QStringLiteral("Claude Code · Planning"), QStringLiteral("Run Command…")};
    // The index is all that addFromMenu() gets, so the order of these items must match the cases
    // of its switch.
    for (int item = 0; item < items.size(); ++item)
        m_menu->addAction(items[item], this, [this, item] { addFromMenu(item); });

    // The General project changes apart from the others.
    for (auto signal : {&ProjectStore::projectsChanged, &ProjectStore::generalChanged})
        connect(&store, signal, this, &HarnessTerminalPanel::refresh);
    connect(&store, &ProjectStore::selectedSessionChanged, this, &HarnessTerminalPanel::refresh);
    connect(&registry, &TerminalRegistry::changed, this, &HarnessTerminalPanel::refresh);
    connect(&settings, &AppSettings::changed, this, [this] {
        const QString token = TerminalHostView::appearanceToken(m_settings);
        // The exchange stores the new token and yields the old one in a single step. A settings
        // change that leaves the token alone stops here and does not touch the terminal.
        if (token == std::exchange(m_appearance, token))
            return;
        if (m_host)
            m_host->refresh();
    });
    refresh();
}

// ---- Following the store and the registry ---------------------------------------------------------

void HarnessTerminalPanel::refresh()
{
    // If the store no longer knows the project, the card stays as it was last drawn.
    const std::optional<Project> project = m_store.project(m_projectID);
    if (!project)
        return;
    const std::optional<QUuid> selected = m_store.selectedSessionID(*project);
    // The outer optional is empty until the first look, which sets that apart from "looked, and
    // nothing is selected". Comparing with the last selection seen, not with m_openSession, lets
    // Back hold: with session A selected and the list on show, a later refresh still finds A and
    // changes nothing, while a move to B opens B.
    if (!m_followed || *m_followed != selected) {
        m_followed = selected;
        m_openSession = selected;
    }
    // Points into the local copy of the project, so it must not be kept past this call. It stays
    // null when the open session has left the project, and the list is shown.
    const SessionSpec* opened = nullptr;
    for (const SessionSpec& session : project->sessions)
        if (m_openSession && session.id == *m_openSession)
            opened = &session;
    // An open session may have no controller yet. The header then carries its title while the page
    // below is the list.
    TerminalController* controller = opened ? m_registry.existingController(opened->id) : nullptr;
    rebuildHeader(*project, opened, controller);
    showEnded(controller);

    if (controller) {
        // One host view serves all sessions, and its "sessionID" property records whose terminal
        // it holds. It is made at the first need, handed another controller when the session
        // differs, and left alone when it is the same, so that ordinary refreshes do not pull the
        // keyboard focus.
        if (!m_host) {
            m_host = new TerminalHostView(controller, {}, m_pages);
            m_host->setFontScale(fontScale);
            m_pages->addWidget(m_host);
        } else if (m_host->property("sessionID").toUuid() != opened->id) {
            m_host->setController(controller);
        } else {
            m_pages->setCurrentWidget(m_host);
            return;
        }
        m_host->setProperty("sessionID", opened->id);
        m_pages->setCurrentWidget(m_host);
        m_host->refresh();
        // A real key begins with the tint's number and so is not empty; clearing it makes sure the
        // list is built anew on the way back.
        m_listKey.clear();
        focus(controller);
        Diagnostics::note(QStringLiteral("terminalCard"), QStringLiteral("terminal ") + opened->title);
        return;
    }
    Diagnostics::note(QStringLiteral("terminalCard"),
                      project->sessions.empty() ? QStringLiteral("No terminal here yet") : QStringLiteral("list"));

    if (m_host && !m_host->property("sessionID").isNull()) {
        // Its controller may be gone with its session.
        m_host->setController(nullptr);
        // With the property cleared, opening even the same session again goes through
        // setController().
        m_host->setProperty("sessionID", QVariant());
    }
    // Holds what the cards display: the tint, then id, title and state for each session in order.
    // A session "shell" that starts running turns its last part from "ended" to "running", and the
    // list is rebuilt.
    QStringList key {QString::number(int(project->tint))};
    for (const SessionSpec& session : project->sessions) {
        const TerminalController* live = m_registry.existingController(session.id);
        key << uuidText(session.id) << session.title << runningText(live && live->isRunning());
    }
    const QString joined = key.join(QLatin1Char('\n'));
    if (m_list && joined == m_listKey) {
        m_pages->setCurrentWidget(m_list);
        return;
    }
    m_listKey = joined;
    QWidget* list = makeList(*project);
    m_pages->addWidget(list);
    // The new list is made current before the old one is removed, so the stack has no reason to
    // switch to another page in between.
    m_pages->setCurrentWidget(list);
    if (m_list) {
        // Rebuilt from a click on one of its cards: the old list goes once that returns.
        m_pages->removeWidget(m_list);
        m_list->hide();
        m_list->deleteLater();
    }
    m_list = list;
}

void HarnessTerminalPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Header and list take their colours when they are made.
    if (event->type() == QEvent::PaletteChange) {
        // Empty keys match no real one, so refresh() has to make the header again, and the list
        // now or when it is next shown.
        m_headerKey.clear();
        m_listKey.clear();
        refresh();
    }
}

bool HarnessTerminalPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pages) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            placeBanner();
        return QWidget::eventFilter(watched, event);
    }
    // Besides the pages, the filter is installed on the "Open a shell" button alone, so the
    // watched object here is a widget. Its place is reported and the event goes on its way.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        Diagnostics::notePlace(QStringLiteral("place.openShell"), *static_cast<QWidget*>(watched));
    return QWidget::eventFilter(watched, event);
}

void HarnessTerminalPanel::focus(TerminalController* controller)
{
    // On the next turn, once the terminal sits in its window.
    QTimer::singleShot(0, this, [this, controller = QPointer<AppTerminalView>(controller->termView())] {
        // By now the user may have gone back to the list or the card may be hidden; the focus then
        // stays where it is.
        if (controller && controller->window() && controller->isVisible() && m_host && m_host->isVisible())
            controller->setFocus(Qt::OtherFocusReason);
    });
}

void HarnessTerminalPanel::showEnded(const TerminalController* controller)
{
    if (!controller || controller->isRunning()) {
        m_banner->hide();
        return;
    }
    // The text comes before the placing, since the banner's size depends on it. Raising it puts it
    // above the frame, which is its sibling and holds the terminal.
    m_banner->setExitCode(controller->exitCode());
    placeBanner();
    m_banner->show();
    m_banner->raise();
}

void HarnessTerminalPanel::placeBanner()
{
    // At the foot of the terminal, as in the Terminal tab.
    const QRect pages(m_pages->mapTo(this, QPoint()), m_pages->size());
    // With pages 300 by 400 at (0, 35), the centre is at x 149 and the bottom row at 434. A banner
    // of 200 by 30 then goes to x 149 - 100 = 49 and y 434 - 14 - 30 = 390. It is not let grow
    // larger than the pages.
    const QSize size = m_banner->sizeHint().boundedTo(pages.size());
    m_banner->setGeometry(pages.center().x() - size.width() / 2, pages.bottom() - 14 - size.height(), size.width(),
                          size.height());
}

// ---- Header ---------------------------------------------------------------------------------------

void HarnessTerminalPanel::rebuildHeader(const Project& project, const SessionSpec* opened,
                                         TerminalController* controller)
{
    const bool running = controller && controller->isRunning();
    // Lists what the header depends on. While it stays the same the buttons are kept, so a refresh
    // does not replace one in the middle of a click.
    const QString key = QStringList {opened ? uuidText(opened->id) : QString(), opened ? opened->title : QString(),
                                     controller ? QStringLiteral("live") : QString(), runningText(running),
                                     QString::number(int(project.tint))}
                            .join(QLatin1Char('\n'));
    if (key == m_headerKey)
        return;
    m_headerKey = key;
    m_frame->clearHeader();
    QWidget* parent = m_frame->headerWidget();
    const QColor tint = systemColor(project.tint, palette());
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    QLabel* title = nullptr;
    if (!opened) {
        m_frame->header()->addWidget(new SymbolView(QStringLiteral("terminal"), 10, parent));
        title = new QLabel(QStringLiteral("Terminal"), parent);
    } else {
        auto* back = m_frame->addGlyphButton(QStringLiteral("chevron.left"), QStringLiteral("Back to the terminals"),
                                             [this] {
                                                 // Only the card's own choice is dropped. The store
                                                 // keeps its selection and m_followed still equals
                                                 // it, so refresh() shows the list and does not
                                                 // reopen the session.
                                                 m_openSession.reset();
                                                 refresh();
                                             });
        back->setTint(tint);
        m_frame->header()->addWidget(new TerminalCardDot(
            5, running ? withOpacity(tint, 0.7) : withOpacity(withOpacity(secondary, 0.65), 0.5), parent));
        title = new TerminalCardTitle(opened->title, parent);
    }
    title->setFont(systemFont(11.5, QFont::DemiBold));
    // A session title stretches and is shortened to the width it gets; the plain heading keeps its
    // natural width.
    m_frame->header()->addWidget(title, opened ? 1 : 0);
    m_frame->addGap();
    // A controller implies an opened session, because refresh() looks it up by that session's id;
    // opened is therefore not null in this block.
    if (controller) {
        // The buttons hold the session's id and look the controller up at the click, so a
        // controller that has gone in the meantime is skipped.
        m_frame->addGlyphButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Restart session (Ctrl+R)"),
                                [this, id = opened->id] {
                                    if (TerminalController* live = m_registry.existingController(id))
                                        restart(live);
                                });
        m_frame->addGlyphButton(QStringLiteral("clear"), QStringLiteral("Clear screen (Ctrl+K)"), [this, id = opened->id] {
            // A form feed is what Ctrl+L types. The program in the terminal is asked to clear the
            // screen, as interactive shells do, and the view is not wiped from outside.
            if (TerminalController* live = m_registry.existingController(id))
                live->termView()->send(QStringLiteral("\f"));
        });
    }
    // No action is passed because the handler needs the button itself, to open the menu at its
    // lower left corner; it is connected once the button exists.
    SymbolButton* plus = m_frame->addGlyphButton(QStringLiteral("plus"), QStringLiteral("New terminal session"), {}, 10);
    connect(plus, &QAbstractButton::clicked, this,
            [this, plus] { m_menu->popup(plus->mapToGlobal(QPoint(0, plus->height()))); });
    m_frame->addFoldButton(QStringLiteral("Fold terminal"), [this] { m_fold(); });
}

void HarnessTerminalPanel::restart(TerminalController* controller)
{
    // Waits for the old program before the new one starts in the same view,
    // which takes the keyboard from the button as a new one does.
    controller->restart();
    controller->termView()->update();
    // The session stays the same, so refresh() would return early without giving the terminal the
    // focus.
    focus(controller);
}

// ---- Session list ---------------------------------------------------------------------------------

QWidget* HarnessTerminalPanel::makeList(const Project& project)
{
    // An empty project gets a centred note and a button in place of the scrolling cards.
    if (project.sessions.empty()) {
        auto* empty = new QWidget(m_pages);
        auto* column = new QVBoxLayout(empty);
        column->setSpacing(6);
        column->addStretch();
        auto* text = new QLabel(QStringLiteral("No terminal here yet"), empty);
        text->setFont(systemFont(11, QFont::Medium));
        text->setAlignment(Qt::AlignCenter);
        QPalette shade = text->palette();
        shade.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
        text->setPalette(shade);
        column->addWidget(text);
        auto* button = new QPushButton(QStringLiteral("Open a shell"), empty);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(systemFont(11, QFont::Medium));
        // The colour is written into the style sheet as text and does not follow the palette; a
        // palette change replaces the whole button.
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                                  .arg(systemColor(project.tint, palette()).name()));
        // There is no open() here: the new session appears when the refresh in addSession() finds
        // the store's selection changed.
        connect(button, &QPushButton::clicked, this,
                [this] { addSession(SessionSpec::Kind::shell(), QStringLiteral("shell"), std::nullopt); });
        button->setObjectName(QStringLiteral("openShell"));
        button->installEventFilter(this);
        column->addWidget(button, 0, Qt::AlignHCenter);
        column->addStretch();
        return empty;
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    for (const SessionSpec& session : project.sessions)
        column->addWidget(makeSessionCard(project, session));
    // Takes the spare height, so a few cards stay together at the top.
    column->addStretch();
    return bareScrollArea(content, m_pages);
}

QWidget* HarnessTerminalPanel::makeSessionCard(const Project& project, const SessionSpec& session)
{
    // A session without a controller counts as not running and is labelled "ended".
    const TerminalController* live = m_registry.existingController(session.id);
    const bool running = live && live->isRunning();
    const QColor tint = systemColor(project.tint, palette());
    const QColor secondary = labelColor(LabelLevel::secondary, palette());

    auto* card = new TerminalSessionCard(nullptr);
    card->setAccessibleName(session.title);
    card->setToolTip(session.title);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(9, 8, 9, 8);
    row->setSpacing(7);
    row->addWidget(new TerminalCardDot(
        6, running ? withOpacity(tint, 0.7) : withOpacity(withOpacity(secondary, 0.65), 0.45), card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(session.title, card);
    title->setFont(systemFont(11, QFont::Medium));
    // The title's own width is ignored, so a long one cannot widen the card; the tooltip has it in
    // full.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    auto* state = new QLabel(runningText(running), card);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(9);
    state->setFont(mono);
    QPalette shade = state->palette();
    shade.setColor(QPalette::WindowText, withOpacity(secondary, 0.65));
    state->setPalette(shade);
    texts->addWidget(state);
    row->addLayout(texts, 1);
    auto* close = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Close"), 13, 7, card);
    close->setTint(withOpacity(secondary, 0.65));
    // Present while hidden, so the card keeps its width.
    auto* effect = new QGraphicsOpacityEffect(close);
    // m_hovered outlives the cards, so a list rebuilt under the pointer starts with the right
    // close button showing.
    effect->setOpacity(m_hovered == session.id ? 1 : 0);
    close->setGraphicsEffect(effect);
    connect(close, &QAbstractButton::clicked, this, [this, id = session.id] { closeSession(id); });
    row->addWidget(close);

    // The callbacks copy the session and its id, because the project they come from is a local of
    // refresh() and is gone by the time of a click.
    card->onOpen = [this, spec = session] { open(spec); };
    card->onHover = [this, id = session.id, effect](bool inside) {
        effect->setOpacity(inside ? 1 : 0);
        if (inside)
            setHovered(id);
        else if (m_hovered == id)
            setHovered(std::nullopt);
    };
    return card;
}

void HarnessTerminalPanel::setHovered(const std::optional<QUuid>& sessionID)
{
    // Hover alone redraws nothing but the close button it shows.
    m_hovered = sessionID;
}

void HarnessTerminalPanel::closeSession(const QUuid& sessionID)
{
    // The card is about to go and may send no leave event, so its mark is dropped here. The redraw
    // is left to the store's signals.
    if (m_hovered == sessionID)
        m_hovered.reset();
    m_store.closeSession(sessionID, m_projectID);
}

// ---- Opening and adding sessions ------------------------------------------------------------------

void HarnessTerminalPanel::open(const std::optional<SessionSpec>& session)
{
    // Accepting no session lets callers pass the result of addSession() straight in, even when
    // nothing was added.
    if (!session)
        return;
    m_store.selectSession(session->id, m_projectID);
    // Set here as well because after Back the session may still be the store's selection.
    // Selecting it again is then no change for refresh() to follow.
    m_openSession = session->id;
    refresh();
}

std::optional<SessionSpec> HarnessTerminalPanel::addSession(const SessionSpec::Kind& kind, const QString& titleBase,
                                                            const std::optional<SessionRole>& role)
{
    const std::optional<SessionSpec> added = m_store.addSession(kind, titleBase, std::nullopt, m_projectID, role);
    if (!added)
        return std::nullopt;
    // Live at once: the card need not wait for the workspace pane to make its terminal.
    if (const std::optional<Project> project = m_store.project(m_projectID))
        m_registry.controller(*added, *project);
    // A refresh set off by the store's own signals ran before the controller was made and could
    // not show the terminal; this one finds it.
    refresh();
    return added;
}

void HarnessTerminalPanel::addFromMenu(int item)
{
    switch (item) {
    case 0:
        open(addSession(SessionSpec::Kind::shell(), QStringLiteral("shell"), std::nullopt));
        break;
    case 1:
        open(addSession(SessionSpec::Kind::claude(), QStringLiteral("claude"), std::nullopt));
        break;
    case 2:
        open(addSession(SessionSpec::Kind::claude(), QStringLiteral("plan"), SessionRole::planning));
        break;
    // "Run Command…", item 3, adds nothing yet; the session is added when the prompt runs its
    // command.
    default:
        presentCommandPrompt();
        break;
    }
}

CommandPromptSheet* HarnessTerminalPanel::commandPrompt() const
{
    return m_prompt;
}

void HarnessTerminalPanel::presentCommandPrompt()
{
    // One prompt at a time: a second request while it is up does nothing.
    if (m_prompt)
        return;
    m_prompt = new CommandPromptSheet(m_commandText, [this](const QString& command) {
        const SessionSpec::Kind kind = SessionSpec::Kind::command(command);
        open(addSession(kind, kind.defaultTitle(), std::nullopt));
    }, this);
    // Keeps what was typed for the next prompt after a cancel. A run reports empty text, so the
    // next prompt starts blank.
    connect(m_prompt, &CommandPromptSheet::textEdited, this, [this](const QString& text) { m_commandText = text; });
    // finished comes for Run and Cancel alike, and from inside the sheet's own code, so the sheet
    // is deleted later and not on the spot.
    connect(m_prompt, &QDialog::finished, this, [this, prompt = m_prompt.data()] {
        prompt->deleteLater();
        if (m_prompt == prompt)
            m_prompt = nullptr;
    });
    // open() returns at once, so the answer arrives through the callback and the signals above.
    m_prompt->open();
}

} // namespace mirovanti
