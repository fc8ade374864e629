/*
 * Shows a row of tabs that mirrors a state handed over whole, and reports clicks through callbacks
 * without changing that state itself. setState() stores the new state first, then reuses, creates
 * or drops tab widgets to match its paths and refreshes each one. A tab keeps its path, its title
 * and whether the pointer is over it; selection, unsaved edits, conflicts and teammates it looks
 * up in the bar's state whenever asked. So the state must be in place before a tab is refreshed,
 * and a tab must not outlive its bar. Changes in team presence refresh the tabs between two calls
 * of setState().
 */
#include "app/Views/EditorPane/EditorTabBar.h"

#include "app/Editor/CodeLanguage.h"
#include "app/Editor/EditorAgentContext.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/System/AppActions.h"
#include "app/Team/TeamPresence.h"
#include "app/Team/TeamPresencePresentation.h"
#include "app/Views/TeamPresence/TeamInitials.h"
#include "app/Views/TeamPresence/TeamPresencePopover.h"
#include "app/Views/EditorPane/EditorPaneParts.h"
#include "app/Widgets/SymbolButton.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolTip>
#include <QVariantAnimation>

namespace mirovanti {

namespace {

// Without a slash lastIndexOf() gives -1, so mid(0) returns the whole text; "src/main.cpp" has its
// slash at 3 and gives mid(4), "main.cpp".
QString tabFileName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString tabShortcut(const QKeySequence& keys)
{
    return keys.toString(QKeySequence::NativeText);
}

// The selected tab's bolder font is wider, so a tab has to be measured again when the selection
// changes.
QFont tabTitleFont(bool selected)
{
    return systemFont(12, selected ? QFont::DemiBold : QFont::Normal);
}

// The tab's close button: a small cross that takes clicks over its whole square.
class TabCloseButton : public QAbstractButton {
public:
    explicit TabCloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(13, 13);
        setCursor(Qt::ArrowCursor);
        setToolTip(QStringLiteral("Close file (%1)").arg(tabShortcut(QKeySequence(Qt::CTRL | Qt::Key_W))));
        setAccessibleName(QStringLiteral("Close file"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A cross of 8 in a square of 13 leaves 5, so 2.5 on each side.
        painter.drawPixmap(QPointF(2.5, 2.5), symbolPixmap(QStringLiteral("xmark"),
            labelColor(LabelLevel::secondary, palette()), 8, devicePixelRatioF()));
    }
};

// The agent column's toggle: a sparkle on a tinted ground while the column
// shows, tinted while the agent works too, and pulsing while it works.
class AgentToggle : public QAbstractButton {
public:
    explicit AgentToggle(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(26, 22);
        setCursor(Qt::ArrowCursor);
        setToolTip(QStringLiteral("Toggle the AI agent (%1)")
                       .arg(tabShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A))));
        setAccessibleName(QStringLiteral("Toggle the AI agent"));
    }

    // The animation's existence is the record that the agent works. It is created only on the
    // change to running, so repeated calls while it runs do not restart the pulse.
    void setState(TintColor tint, bool open, bool running)
    {
        m_tint = tint;
        m_open = open;
        if (running && !m_pulse) {
            m_pulse = new QVariantAnimation(this);
            m_pulse->setStartValue(1.0);
            // Opacity goes from 1.0 down to 0.35 at 600 ms and back to 1.0 at 1200 ms; equal ends
            // make the endless loop seamless.
            m_pulse->setKeyValueAt(0.5, 0.35);
            m_pulse->setEndValue(1.0);
            m_pulse->setDuration(1200);
            m_pulse->setLoopCount(-1);
            connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
            m_pulse->start();
        } else if (!running && m_pulse) {
            delete m_pulse;
            // Must be cleared, as isPulsing() and paintEvent() read this pointer as the running
            // state.
            m_pulse = nullptr;
        }
        update();
    }
    bool isPulsing() const { return m_pulse != nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = systemColor(m_tint, palette());
        if (m_open) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(tint, 0.18));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const QColor colour = m_open || m_pulse ? tint : labelColor(LabelLevel::secondary, palette());
        // Set after the ground is painted, so the pulse fades the sparkle alone.
        if (m_pulse)
            painter.setOpacity(m_pulse->currentValue().toDouble());
        painter.drawPixmap(QPointF((width() - 12) / 2.0, (height() - 12) / 2.0),
                           symbolPixmap(QStringLiteral("sparkle"), colour, 12, devicePixelRatioF()));
    }

private:
    TintColor m_tint = TintColor::blue;
    bool m_open = false;
    QVariantAnimation* m_pulse = nullptr;
};

} // namespace

// ---- The bar ------------------------------------------------------------------------------------

EditorTabBar::EditorTabBar(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 10, 0);
    row->setSpacing(6);
    m_sidebar = new SymbolButton(QStringLiteral("sidebar.left"), QStringLiteral("Toggle file tree"), 24, 13, this);
    // The callback is looked up at the click, so the host can set or replace it after
    // construction, and an unset one is passed over.
    connect(m_sidebar, &QAbstractButton::clicked, this, [this] { if (onToggleSidebar) onToggleSidebar(); });
    row->addWidget(m_sidebar);
    // This widget just holds the place in the row. The bar's paintEvent() finds it by its object
    // name and paints the line there.
    auto* divider = new QWidget(this);
    divider->setFixedSize(1, 16);
    divider->setObjectName(QStringLiteral("divider"));
    row->addWidget(divider);

    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("tabStrip"));
    m_stripRow = new QHBoxLayout(m_strip);
    m_stripRow->setContentsMargins(8, 6, 8, 6);
    m_stripRow->setSpacing(4);
    m_empty = new PaneText(QStringLiteral("No files open"), systemFont(12), paneLabel(LabelLevel::tertiary), m_strip,
                           Qt::ElideNone);
    // The spacing and the empty text take places 0 and 1 of the row, and setState() inserts tabs
    // from 2 on. Anything added in front of them would shift that offset; the stretch stays last
    // and keeps the tabs to the left.
    m_stripRow->addSpacing(2);
    m_stripRow->addWidget(m_empty);
    m_stripRow->addStretch(1);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_strip);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() turns this on for the widget it takes, so it must be switched off
    // after that call for the bar's ground to show through.
    m_strip->setAutoFillBackground(false);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_scroll->setFixedHeight(38);
    row->addWidget(m_scroll, 1);

    m_quickOpen = new SymbolButton(QStringLiteral("magnifyingglass"),
        QStringLiteral("Open file… (%1)").arg(tabShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O))), 24, 13, this);
    connect(m_quickOpen, &QAbstractButton::clicked, this, [this] { if (onQuickOpen) onQuickOpen(); });
    row->addWidget(m_quickOpen);
    m_agent = new AgentToggle(this);
    connect(m_agent, &QAbstractButton::clicked, this, [this] { if (onToggleAgent) onToggleAgent(); });
    row->addWidget(m_agent);
    setFixedHeight(38);
}

// Counts the file names first, then adds the parent folder to those that occur more than once.
// "/p/a/main.cpp", "/p/b/main.cpp" and "/p/x.h" become "a/main.cpp", "b/main.cpp" and "x.h". Just
// one folder is added, so files that share that too keep equal titles.
QHash<QString, QString> EditorTabBar::labels(const QStringList& paths)
{
    QHash<QString, int> named;
    for (const QString& path : paths)
        ++named[tabFileName(path)];
    QHash<QString, QString> titles;
    for (const QString& path : paths) {
        const QString name = tabFileName(path);
        QString title = name;
        if (named.value(name) > 1) {
            // Without a slash the index is -1, and left(-1) would return the whole path. Raised to
            // 0 it gives an empty parent, and the plain name is kept.
            const QString parent = path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 0));
            const QString folder = tabFileName(parent);
            if (!folder.isEmpty())
                title = folder + QLatin1Char('/') + name;
        }
        titles.insert(path, title);
    }
    return titles;
}

// Drops both connections to the former presence before making new ones, otherwise a presence no
// longer in the state would go on refreshing the tabs. Null just disconnects.
void EditorTabBar::watchPresence(TeamPresence* presence)
{
    QObject::disconnect(m_presenceChanged);
    QObject::disconnect(m_presenceGone);
    if (!presence)
        return;
    // Passes each tab its present title, since a change of presence affects the mark, width and
    // accessible name but not the title.
    const auto remark = [this] {
        for (EditorTab* tab : m_tabs)
            tab->refresh(tab->title());
    };
    m_presenceChanged = connect(presence, &TeamPresence::changed, this, remark);
    m_presenceGone = connect(presence, &QObject::destroyed, this, [this, remark] {
        // Cleared before the refresh, because the tabs reach the presence through this pointer and
        // the object is being destroyed.
        m_state.presence = nullptr;
        remark();
    });
}

void EditorTabBar::setState(State state)
{
    // The comparison needs the old state, so it comes before the move below.
    if (state.presence != m_state.presence)
        watchPresence(state.presence);
    // The tabs read selection, marks and project root from here, so it is replaced before any of
    // them is refreshed.
    m_state = std::move(state);
    static_cast<AgentToggle*>(m_agent)->setState(m_state.tint, m_state.agentIsOpen, m_state.agentIsRunning);
    const QHash<QString, QString> titles = labels(m_state.paths);
    std::vector<EditorTab*> kept;
    for (EditorTab* tab : m_tabs) {
        if (m_state.paths.contains(tab->path())) {
            kept.push_back(tab);
            continue;
        }
        // A click inside the tab may be what closed it.
        tab->hide();
        // deleteLater() takes effect once control is back in the event loop; until then the tab
        // would still occupy a place in the row and upset the positions below.
        m_stripRow->removeWidget(tab);
        tab->deleteLater();
    }
    m_tabs.clear();
    for (qsizetype at = 0; at < m_state.paths.size(); ++at) {
        const QString& path = m_state.paths[at];
        // A tab already there for the path is kept, with its hover state; a widget is made only
        // for a path that had none.
        auto found = std::find_if(kept.begin(), kept.end(), [&](EditorTab* tab) { return tab->path() == path; });
        EditorTab* tab = found != kept.end() ? *found : new EditorTab(*this, path, m_strip);
        // Taking the tab out first makes the insert position exact. With tabs a, b and new paths
        // b, a, tab b leaves and goes in at 2, then a leaves and goes in at 3. For a new tab this
        // does nothing.
        m_stripRow->removeWidget(tab);
        // After the leading spacing and the empty text.
        m_stripRow->insertWidget(int(at) + 2, tab);
        tab->refresh(titles.value(path, tabFileName(path)));
        tab->show();
        m_tabs.push_back(tab);
    }
    m_empty->setVisible(m_state.paths.isEmpty());
    // A selected path without a tab gives null here, and the strip is not scrolled.
    if (EditorTab* selected = m_state.selectedPath ? tab(*m_state.selectedPath) : nullptr)
        m_scroll->ensureWidgetVisible(selected, 0, 0);
}

EditorTab* EditorTabBar::tab(const QString& path) const
{
    for (EditorTab* tab : m_tabs)
        if (tab->path() == path)
            return tab;
    return nullptr;
}

// Returns a menu without a parent, which the caller must dispose of. It may outlive the bar, so
// the actions hold copies of the paths and a QPointer that turns null when the bar is gone.
QMenu* EditorTabBar::tabMenu(const QString& path)
{
    auto* menu = new QMenu;
    QPointer<EditorTabBar> bar(this);
    menu->addAction(QStringLiteral("Close Tab"), menu, [bar, path] {
        if (bar && bar->onClose)
            bar->onClose(path);
    });
    // A copy made when the menu is built: closing a tab may lead to a new state, and a loop over
    // the bar's own list would then run over a changed list.
    const QStringList others = [&] {
        QStringList list = m_state.paths;
        list.removeAll(path);
        return list;
    }();
    // The bar is tested again for every path, as a callback might destroy it midway.
    menu->addAction(QStringLiteral("Close Others"), menu, [bar, others] {
        for (const QString& other : others)
            if (bar && bar->onClose)
                bar->onClose(other);
    });
    menu->addSeparator();
    const QString relative = editorRelativePath(path, m_state.projectRoot);
    menu->addAction(QStringLiteral("Copy Relative Path"), menu,
                    [relative] { QGuiApplication::clipboard()->setText(relative); });
    if (m_state.revealable)
        menu->addAction(QStringLiteral("Show in File Manager"), menu,
                        [path] { AppActions::revealInFileManager(path); });
    return menu;
}

void EditorTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // The last pixel row, y = 37 at the fixed height of 38.
    painter.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(primary, 0.05));
    // The divider after the file tree's toggle.
    if (const QWidget* divider = findChild<QWidget*>(QStringLiteral("divider")))
        painter.fillRect(divider->geometry(), withOpacity(primary, 0.12));
}

// ---- One tab ------------------------------------------------------------------------------------

EditorTab::EditorTab(EditorTabBar& bar, const QString& path, QWidget* parent)
    : QAbstractButton(parent)
    , m_bar(bar)
    , m_path(path)
    , m_close(new TabCloseButton(this))
{
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_bar.onSelect)
            m_bar.onSelect(m_path);
    });
    // The cross is a child widget and takes its own mouse events, so closing a tab does not select
    // it first.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_bar.onClose)
            m_bar.onClose(m_path);
    });
}

QString EditorTab::symbol() const
{
    return hasConflict() ? QStringLiteral("exclamationmark.triangle.fill")
                         : codeLanguageSymbol(detectCodeLanguage(m_path));
}

bool EditorTab::isSelected() const
{
    // With nothing selected the optional is empty and equals no path, so the result is false for
    // every tab.
    return m_bar.m_state.selectedPath == m_path;
}

bool EditorTab::isDirty() const
{
    return m_bar.m_state.dirty.contains(m_path);
}

bool EditorTab::hasConflict() const
{
    return m_bar.m_state.conflicted.contains(m_path);
}

// Unsaved edits show the dot, even on the selected tab, until the pointer is over it; then the
// cross takes the same slot so that the file can be closed. A tab without edits shows the cross
// when selected or hovered, and otherwise nothing.
EditorTab::Trailing EditorTab::trailing() const
{
    if (isDirty() && !m_hovering)
        return Trailing::dot;
    if (m_hovering || isSelected())
        return Trailing::close;
    return Trailing::empty;
}

// Brings everything derived from the bar's state up to date: the cut title and its width, the
// tooltip, the accessible name and the cross. It has to run after each change of that state, as
// sizeHint() and paintEvent() use the width and title stored here.
void EditorTab::refresh(const QString& title)
{
    m_title = title;
    const QFontMetrics metrics(tabTitleFont(isSelected()));
    m_titleWidth = std::min(maxTitleWidth, metrics.horizontalAdvance(title) + 1);
    m_shownTitle = metrics.elidedText(title, Qt::ElideRight, m_titleWidth);
    // The path is escaped into rich text, so characters such as "<" appear as they are and are not
    // taken for markup.
    setToolTip(Qt::convertFromPlainText(editorRelativePath(m_path, m_bar.m_state.projectRoot)));
    const std::optional<PresenceUser> user = teammate();
    setAccessibleName(user ? title + QStringLiteral(", ") + user->name + QStringLiteral(" is editing this file") : title);
    placeClose();
    // Tells the layout that the hint may have changed; with a Fixed policy the tab would otherwise
    // keep its old width.
    updateGeometry();
    update();
}

// Claims are looked up by path below the project root. Root "/p/app" and file "/p/app/src/a.cpp"
// give the key "src/a.cpp". The slash added to the root keeps "/p/app2/x" from counting as inside
// "/p/app". No presence, a file outside the root and a file without a claim all give no teammate.
std::optional<PresenceUser> EditorTab::teammate() const
{
    const TeamPresence* presence = m_bar.m_state.presence;
    QString root = m_bar.m_state.projectRoot;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    if (!presence || !m_path.startsWith(root))
        return std::nullopt;
    const auto claim = presence->claims().constFind(m_path.mid(root.size()));
    if (claim == presence->claims().constEnd())
        return std::nullopt;
    return claim->user;
}

// Empty without a teammate, so that hit tests against it fail by themselves. At a height of 26 it
// is the square from (26, 5), 16 each way.
QRect EditorTab::markRect() const
{
    if (!teammate())
        return {};
    return { 9 + 12 + 5, (height() - 16) / 2, 16, 16 };
}

QSize EditorTab::sizeHint() const
{
    // Insets 9 + icon 12 + 6 + title + 6 + slot 13 + 9, and the teammate's
    // mark with 5 after it; 5 above and below a 16-point line.
    const int mark = teammate() ? 16 + 5 : 0;
    // A title 60 wide gives 9 + 12 + 6 + 60 + 6 + 13 + 9 = 115, or 136 with the mark.
    return { 9 + 12 + 6 + mark + m_titleWidth + 6 + 13 + 9, 26 };
}

// Measured from the right edge: a tab 115 wide has its slot at 93, which is where the title ends
// at 87 plus the gap of 6.
QRect EditorTab::trailingRect() const
{
    return { width() - 9 - 13, (height() - 13) / 2, 13, 13 };
}

// Has to follow every change of size, hover, selection or unsaved state, since position and
// visibility are set here and not at painting.
void EditorTab::placeClose()
{
    m_close->setGeometry(trailingRect());
    m_close->setVisible(trailing() == Trailing::close);
}

void EditorTab::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    placeClose();
}

void EditorTab::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    placeClose();
    update();
    QAbstractButton::enterEvent(event);
}

void EditorTab::leaveEvent(QEvent* event)
{
    // Moving onto the cross does not come here: Qt sends a parent no leave event when the pointer
    // enters its child, so the cross stays under the pointer.
    m_hovering = false;
    placeClose();
    update();
    QAbstractButton::leaveEvent(event);
}

// Tooltips are chosen by place: the teammate's mark first, then the unsaved dot, and elsewhere the
// base class shows the path set in refresh(). The rectangle passed to showText() makes the tip
// vanish once the pointer leaves that spot.
bool EditorTab::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<PresenceUser> user = teammate(); user && markRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), user->name + QStringLiteral(" is editing this file"), this, markRect());
            return true;
        }
    }
    // The unsaved dot has a tooltip of its own.
    if (event->type() == QEvent::ToolTip && trailing() == Trailing::dot) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (trailingRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Unsaved changes"), this, trailingRect());
            return true;
        }
    }
    return QAbstractButton::event(event);
}

void EditorTab::mouseReleaseEvent(QMouseEvent* event)
{
    // The teammate's mark shows who is present instead of selecting.
    if (event->button() == Qt::LeftButton && m_bar.m_state.presence && markRect().contains(event->position().toPoint())) {
        // The press had put the button down. The base class is skipped here, so no click is sent
        // and the pressed state has to be cleared by hand.
        setDown(false);
        TeamPresencePopover::open(*m_bar.m_state.presence, this);
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void EditorTab::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = m_bar.tabMenu(m_path);
    // The menu from tabMenu() has no parent and popup() returns at once, so it is left to delete
    // itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void EditorTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = systemColor(m_bar.m_state.tint, palette());
    const QColor primary = labelColor(LabelLevel::primary, palette());
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    const QRectF ground = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool selected = isSelected();
    if (selected || m_hovering) {
        // Selection wins over hover, so pointing at the selected tab leaves its ground as it is.
        painter.setBrush(selected ? withOpacity(tint, 0.16) : withOpacity(primary, 0.07));
        painter.setPen(selected ? QPen(withOpacity(tint, 0.35), 1) : Qt::NoPen);
        painter.drawRoundedRect(ground, 7, 7);
    }
    // A conflict's orange comes before the tint, so it stays visible on the selected tab too.
    const QColor iconColour = hasConflict() ? systemColor(TintColor::orange, palette()) : selected ? tint : secondary;
    painter.drawPixmap(QPointF(9, (height() - 10) / 2.0), symbolPixmap(symbol(), iconColour, 10, devicePixelRatioF()));
    int titleX = 9 + 12 + 6;
    if (const std::optional<PresenceUser> user = teammate()) {
        const QRectF mark = markRect();
        const QColor accent = presenceAccent(palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.18));
        painter.drawEllipse(mark);
        painter.setPen(accent);
        painter.setFont(systemFont(7, QFont::DemiBold));
        painter.drawText(mark, Qt::AlignCenter, TeamPresencePresentation::initials(user->name));
        // The right edge of a QRectF is left plus width, 26 + 16 = 42, so the title starts at 47
        // instead of 27.
        titleX = int(mark.right()) + 5;
    }
    painter.setFont(tabTitleFont(selected));
    painter.setPen(primary);
    // Uses the width and cut title from refresh(), measured in this same font; another font here
    // would clip the text or leave a gap.
    painter.drawText(QRect(titleX, 0, m_titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, m_shownTitle);
    if (trailing() == Trailing::dot) {
        const QRectF slot = trailingRect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(secondary);
        // Centres a circle of 7 in the slot of 13, going 3.5 each way from its middle.
        painter.drawEllipse(QRectF(slot.center().x() - 3.5, slot.center().y() - 3.5, 7, 7));
    }
}

} // namespace mirovanti
