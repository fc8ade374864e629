/*
 * Draws a project's sessions as a row of tabs and turns clicks on them into calls on the store and
 * the workspace. Each refresh condenses what the tabs show into a text key and rebuilds the whole
 * row when the key differs from the last one; single tabs are not updated in place. The handlers
 * carry session ids and look up the session or its terminal when they run, since the tabs and
 * terminals may have changed by then. Clicking a tab does not repaint the strip by itself: the new
 * selection appears with the next refresh.
 */
#include "app/Views/Workspace/SessionTabBar.h"

#include "core/Foundation/Json.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/Workspace/ProjectWorkspace.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/SymbolButton.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace mirovanti {

namespace {

// A kind that matches none of the three tests gets the globe, so a new kind has to be added here
// to get a symbol of its own.
QString kindSymbol(const SessionSpec::Kind& kind)
{
    if (std::holds_alternative<SessionSpec::Kind::Shell>(kind.value))
        return QStringLiteral("terminal");
    if (std::holds_alternative<SessionSpec::Kind::Claude>(kind.value))
        return QStringLiteral("sparkle");
    if (std::holds_alternative<SessionSpec::Kind::Command>(kind.value))
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    return QStringLiteral("globe");
}

// An agent tab whose engine ended and whose shell the person works in, as
// the shell it is: its symbol, and its name when it has the engine's own.
SessionSpec asShell(const SessionSpec& session)
{
    SessionSpec shell = session;
    const SessionSpec::Kind plain = SessionSpec::Kind::shell();
    // If the engine's default title were "Agent" and the shell's "Terminal", "Agent 2" would
    // become "Terminal 2". The space in the test keeps "Agents" as it is, and a title the person
    // chose is left alone. The id is copied along, so the tab's handlers still find the stored
    // session.
    const QString engine = session.kind.defaultTitle();
    if (session.title == engine || session.title.startsWith(engine + QLatin1Char(' ')))
        shell.title = plain.defaultTitle() + session.title.mid(engine.size());
    shell.kind = plain;
    return shell;
}

// The running, ended or unseen-output mark of a tab.
class SessionTabDot : public QWidget {
public:
    SessionTabDot(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        // The ellipse fills the widget's whole rectangle, so the equal sides are what make it a
        // circle.
        setFixedSize(6, 6);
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

// One session's tab: a rounded fill in the tint while selected, faint while
// hovered; the close button shows while either holds and keeps its place otherwise.
class SessionTab : public QAbstractButton {
public:
    // `shade` is the strip's palette: a new tab's own may not have followed a change of it yet.
    SessionTab(const SessionSpec& session, QColor tint, bool selected, bool running, bool unseen,
               const QPalette& shade, QWidget* parent)
        : QAbstractButton(parent)
        , m_tint(tint)
    {
        // Makes Qt repaint the tab when the pointer enters or leaves it.
        setAttribute(Qt::WA_Hover);
        // A click selects the session and leaves the keyboard with its terminal.
        setFocusPolicy(Qt::TabFocus);
        setCheckable(false);
        setAccessibleName(session.title);
        // The strip's event filter reads this id back to learn which session a double click or
        // context menu is for.
        setProperty("sessionID", session.id);
        setProperty("selected", selected);
        // Set before the children are made, and read again in painting for the hover fill.
        setPalette(shade);
        const QColor secondary = labelColor(LabelLevel::secondary, shade);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 5, 9, 5);
        row->setSpacing(6);
        // An ended session gets a faint grey dot whatever else is true. A running one is orange
        // only when it is unselected and has unseen output; selecting it makes the dot green. The
        // "dot" property below repeats the same tests as text, so the two must be changed
        // together.
        const QColor dot = !running                ? withOpacity(secondary, 0.5)
            : (selected || !unseen)                ? systemColor(TintColor::green, shade)
                                                   : systemColor(TintColor::orange, shade);
        row->addWidget(new SessionTabDot(dot, this));
        setProperty("dot", !running ? "ended" : (selected || !unseen) ? "running" : "unseen");
        auto* symbol = new SymbolView(kindSymbol(session.kind), 10, this);
        symbol->setTint(selected ? tint : secondary);
        row->addWidget(symbol);
        auto* title = new QLabel(session.title, this);
        title->setFont(systemFont(12, selected ? QFont::DemiBold : QFont::Normal));
        row->addWidget(title);
        m_close = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Close tab (Ctrl+W)"), 13, 8, this);
        // A hidden button would normally give up its space in the row. Keeping the space stops the
        // tab from changing width, and its neighbours from shifting, when the pointer passes over.
        QSizePolicy keep = m_close->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        m_close->setSizePolicy(keep);
        m_close->setVisible(selected);
        row->addWidget(m_close);
        m_selected = selected;
        // The dot, symbol and title let the mouse through to the tab, so a click on the title
        // counts as a click on the tab. This has to come after the last child is added, because it
        // only reaches children that exist by now.
        for (QWidget* part : findChildren<QWidget*>())
            if (part != m_close)
                part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    SymbolButton* closeButton() const { return m_close; }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel of inset centres the 1 pixel outline on the edge pixels, so it is neither
        // blurred nor clipped on its straight sides.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        // Selection wins over hover: a selected tab looks the same with the pointer on it.
        if (m_selected) {
            painter.fillPath(shape, withOpacity(m_tint, 0.16));
            painter.setPen(QPen(withOpacity(m_tint, 0.35), 1));
            painter.drawPath(shape);
        } else if (m_hovered) {
            painter.fillPath(shape, withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
        }
    }
    void enterEvent(QEnterEvent* event) override
    {
        m_hovered = true;
        m_close->setVisible(true);
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_hovered = false;
        // A selected tab keeps its close button when the pointer leaves.
        m_close->setVisible(m_selected);
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QColor m_tint;
    SymbolButton* m_close;
    // Fixed for the life of the tab. A change of selection changes the strip's key and so brings a
    // new tab.
    bool m_selected = false;
    bool m_hovered = false;
};

} // namespace

// The workspace is kept by reference and must outlive the strip. The last call fills the row, so
// the strip is complete before the first change signal arrives.
SessionTabBar::SessionTabBar(ProjectWorkspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_content(new QWidget)
    , m_row(new QHBoxLayout(m_content))
{
    m_row->setContentsMargins(8, 6, 8, 6);
    m_row->setSpacing(4);
    auto* column = new QVBoxLayout(this);
    // The free pixel at the bottom leaves the line drawn in paintEvent uncovered by the scroll
    // area.
    column->setContentsMargins(0, 0, 0, 1);
    QScrollArea* scroll = bareScrollArea(m_content, this);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The row keeps its own width: it scrolls sideways instead.
    scroll->setWidgetResizable(true);
    // This policy takes the size hint as the minimum width: the row grows to fill a wide strip,
    // and in a narrow one it keeps its width and scrolls.
    m_content->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    scroll->setMinimumHeight(34);
    column->addWidget(scroll);
    connect(&workspace.terminals(), &TerminalRegistry::changed, this, &SessionTabBar::refresh);
    refresh();
}

// Safe to call often: with an unchanged key it returns before touching a widget, which also keeps
// the hover state of the tabs.
void SessionTabBar::refresh()
{
    const auto project = m_workspace.project();
    const auto selected = project ? m_workspace.store().selectedSessionID(*project) : std::nullopt;
    QStringList key;
    if (project) {
        key << QString::number(int(project->tint)) << uuidText(selected.value_or(QUuid()));
        for (const SessionSpec& session : project->sessions) {
            // A session without a live terminal has no controller. It counts as not running, with
            // nothing unseen, and is drawn as its stored kind.
            const TerminalController* controller = m_workspace.terminals().existingController(session.id);
            // Whatever a tab draws from the session has to be in the key, or a change of it would
            // not show. The shell flag is listed because it alters symbol and title while the
            // stored session stays the same.
            key << uuidText(session.id) << session.title << kindSymbol(session.kind)
                << QString::number(controller && controller->isShellNow())
                << QString::number(controller && controller->isRunning())
                << QString::number(controller && controller->hasUnseenOutput());
        }
    }
    const QString joined = key.join(QLatin1Char('\n'));
    // Without a project the key is empty, just like the initial m_key. The count check lets the
    // first refresh through, so that the "No sessions" label gets made.
    if (joined == m_key && m_row->count() > 0)
        return;
    m_key = joined;
    // Rebuilt from a click on one of them: the old tabs go once it returns.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        // The stretch at the end of the row is an item without a widget. Widgets are hidden at
        // once because deleteLater only removes them when control is back in the event loop.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // An item taken from the layout belongs to the caller, and deleting it does not delete its
        // widget.
        delete item;
    }
    if (!project || project->sessions.empty()) {
        auto* none = new QLabel(QStringLiteral("No sessions"), m_content);
        none->setFont(systemFont(12));
        QPalette shade = none->palette();
        shade.setColor(QPalette::WindowText, labelColor(LabelLevel::tertiary, palette()));
        none->setPalette(shade);
        none->setContentsMargins(2, 0, 0, 0);
        m_row->addWidget(none);
        m_row->addStretch();
        Diagnostics::note(QStringLiteral("sessionTabs"), none->text());
        return;
    }
    QStringList shown;
    const QColor tint = systemColor(project->tint, palette());
    for (const SessionSpec& stored : project->sessions) {
        const TerminalController* controller = m_workspace.terminals().existingController(stored.id);
        // Only the copy for display is turned into a shell; the stored session keeps its agent
        // kind and title.
        const SessionSpec session = controller && controller->isShellNow() ? asShell(stored) : stored;
        auto* tab = new SessionTab(session, tint, session.id == selected, controller && controller->isRunning(),
                                   controller && controller->hasUnseenOutput(), palette(), m_content);
        // Double clicks and context menu requests on the tab are handled in eventFilter.
        tab->installEventFilter(this);
        const QUuid id = session.id;
        // The id is captured by value since the session is local to this pass of the loop. The
        // project id is asked for at the time of the click.
        connect(tab, &QAbstractButton::clicked, this,
                [this, id] { m_workspace.store().selectSession(id, m_workspace.projectID()); });
        connect(tab->closeButton(), &QAbstractButton::clicked, this,
                [this, id] { m_workspace.store().closeSession(id, m_workspace.projectID()); });
        m_row->addWidget(tab);
        tab->show();
        // The diagnostics note brackets the selected tab: sessions "Build" and "Logs" with the
        // second selected give "Build [Logs]".
        shown << (session.id == selected ? QStringLiteral("[%1]") : QStringLiteral("%1")).arg(session.title);
    }
    // Takes up the spare width, so the tabs stay together at the left.
    m_row->addStretch();
    Diagnostics::note(QStringLiteral("sessionTabs"), shown.join(QLatin1Char(' ')));
}

// Reads the row's layout and not the children of the content widget, because replaced tabs remain
// children until their deferred deletion. The stretch has no widget and the "No sessions" label is
// no button, so both drop out of the cast.
QList<QAbstractButton*> SessionTabBar::tabs() const
{
    QList<QAbstractButton*> tabs;
    for (int at = 0; at < m_row->count(); ++at)
        if (auto* tab = qobject_cast<QAbstractButton*>(m_row->itemAt(at)->widget()))
            tabs << tab;
    return tabs;
}

QAbstractButton* SessionTabBar::closeButton(QAbstractButton* tab)
{
    // The cast is unchecked: the argument must be a tab of this strip, such as one returned by
    // tabs().
    return static_cast<SessionTab*>(tab)->closeButton();
}

void SessionTabBar::restart(TerminalController* controller)
{
    if (!controller)
        return;
    // Waits for the old program, resets the screen and starts the session again.
    controller->restart();
    controller->termView()->update();
}

void SessionTabBar::clear(TerminalController* controller)
{
    // Nothing is erased here. The form feed, which is what Control-L produces, goes to the
    // terminal as input, and the effect depends on the program reading it.
    if (controller)
        controller->termView()->send(QStringLiteral("\f"));
}

QMenu* SessionTabBar::makeMenu(const QUuid& sessionID)
{
    auto* menu = new QMenu(this);
    // Each call makes a new menu, which deletes itself once closed; a caller should not keep the
    // pointer beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ProjectWorkspace& workspace = m_workspace;
    // The session is searched for when the action is chosen, so the rename starts from its current
    // title, and nothing happens if the session has gone while the menu was open.
    menu->addAction(QStringLiteral("Rename…"), this, [&workspace, sessionID] {
        if (const auto project = workspace.project())
            for (const SessionSpec& session : project->sessions)
                if (session.id == sessionID)
                    workspace.setRenamingSession(session);
    });
    menu->addAction(QStringLiteral("Restart"), this,
                    [&workspace, sessionID] { restart(workspace.terminals().existingController(sessionID)); });
    menu->addAction(QStringLiteral("Clear"), this,
                    [&workspace, sessionID] { clear(workspace.terminals().existingController(sessionID)); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Close Tab"), this,
                    [&workspace, sessionID] { workspace.store().closeSession(sessionID, workspace.projectID()); });
    return menu;
}

// Returning true keeps the event from the tab. For a double click this matters: the first click
// has already selected the session, and the button would otherwise take the second press as
// another click. Other events pass through untouched.
bool SessionTabBar::eventFilter(QObject* watched, QEvent* event)
{
    const QUuid id = watched->property("sessionID").toUuid();
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (const auto project = m_workspace.project())
            for (const SessionSpec& session : project->sessions)
                if (session.id == id)
                    m_workspace.setRenamingSession(session);
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        // Unlike exec, popup returns immediately, so the filter does not run a nested event loop.
        makeMenu(id)->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SessionTabBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The tabs take their colours when they are made.
    if (event->type() == QEvent::PaletteChange) {
        // The key holds no resolved colours, so a new palette alone would leave a project's key
        // equal and its tabs in the old colours.
        m_key.clear();
        refresh();
    }
}

void SessionTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background follows the scheme of the current palette, and the last pixel row gets a
    // faint line over it as the strip's lower border.
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
    painter.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
}

} // namespace mirovanti
