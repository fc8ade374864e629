/*
 * Draws the model's sections as one flat, scrolling column of entries and turns pointer, keyboard
 * and drag events into calls on the model and its store. rebuild() fetches the sections and lays
 * out the entries, which hold only a position and indices into those sections, so the two must be
 * renewed together. Painting, hit testing, tooltips and drops all go through entryAt() and
 * entryRect(). Hover, press, cursor and drop mark are likewise indices into the entries and mean
 * something only for the current layout.
 */
#include "app/Views/Sidebar/SidebarList.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Host/HostRegistry.h"
#include "app/Style/SystemStyle.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/Brand.h"
#include "app/Views/Sidebar/FolderExistence.h"
#include "app/Views/Sidebar/ProjectRow.h"
#include "app/Views/Sidebar/SidebarBadges.h"
#include "app/Views/Sidebar/SidebarContextPopover.h"
#include "app/Views/Sidebar/SidebarHeaders.h"
#include "app/Views/Sidebar/SidebarSessionRow.h"
#include "app/Widgets/WorkingRing.h"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>

namespace mirovanti {

SidebarList::SidebarList(SidebarModel& model, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
    , m_hoverFade(new QVariantAnimation(this))
{
    m_hoverFade->setDuration(120);
    m_hoverFade->setEasingCurve(QEasingCurve::OutCubic);
    m_hoverFade->setStartValue(0.0);
    m_hoverFade->setEndValue(1.0);
    // One amount serves the whole list, since at most one entry is hovered; each step of the fade
    // repaints the viewport.
    connect(m_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverAmount = value.toReal();
        viewport()->update();
    });
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would arrive only while a button is held, and there would be
    // no hover.
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Projects"));
    // Folder and host state are read while painting, not stored in the entries, so a repaint is
    // enough here and no rebuild is needed.
    connect(&FolderExistence::shared(), &FolderExistence::changed, viewport(), qOverload<>(&QWidget::update));
    // A server project's row is dimmed while its host is not connected.
    connect(&HostRegistry::shared(), &HostRegistry::connectionChanged, viewport(), qOverload<>(&QWidget::update));
    rebuild();
}

SidebarList::~SidebarList()
{
    // The popover is a child widget and would otherwise go only in the base class's destructor,
    // after this class's members are gone.
    if (m_popover)
        m_popover->close();
}

SidebarContextPopover* SidebarList::popover() const
{
    return m_popover;
}

void SidebarList::rebuild()
{
    // The sections come first, because layoutEntries() reads them and updatePulse() looks through
    // their rows.
    m_sections = m_model.sections();
    layoutEntries();
    QStringList sessions;
    for (const SidebarSection& section : m_sections)
        for (const SidebarRow& row : section.rows)
            for (const SidebarSessionItem& item : row.sessions)
                sessions << item.title;
    Diagnostics::note(QStringLiteral("sidebarSessions"), sessions.join(QStringLiteral(", ")));
    // An index past the new end is dropped: with 7 entries, 7 goes and 6 stays. One still in range
    // keeps its number, even if another entry now stands there. Code that uses the cursor without
    // a bounds check relies on this.
    if (m_cursor && *m_cursor >= int(m_entries.size()))
        m_cursor.reset();
    if (m_hovered && *m_hovered >= int(m_entries.size()))
        m_hovered.reset();
    updatePulse();
    viewport()->update();
}

void SidebarList::layoutEntries()
{
    // Stacks the entries from top to bottom, with 4 pixels above the first, 6 between sections and
    // 6 below the last. An Active header of height 24 with nothing under it takes 4 to 28, and the
    // next section's header starts at 34. The tops must keep rising, since entryAt() searches them
    // by bisection and painting stops at the first entry below the exposed area.
    m_entries.clear();
    qreal y = 4;
    const auto add = [&](Entry entry, qreal height) {
        entry.top = y;
        entry.height = height;
        m_entries.push_back(entry);
        y += height;
    };
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const SidebarSection& section = m_sections[s];
        if (s > 0)
            y += 6;
        add({Entry::Kind::header, s}, SidebarHeader::of(section).height());
        for (int r = 0; r < int(section.rows.size()); ++r) {
            add({Entry::Kind::project, s, r}, projectRowHeight);
            for (int i = 0; i < int(section.rows[r].sessions.size()); ++i)
                add({Entry::Kind::session, s, r, i}, sessionRowHeight);
        }
        if (section.showsEmptyAreaHint)
            add({Entry::Kind::emptyHint, s}, EmptyAreaHint::height);
    }
    m_contentHeight = y + 6;
    updateScrollRange();
}

void SidebarList::updateScrollRange()
{
    // Runs after each layout and each resize, as the range depends on both heights. Content of
    // 700.2 in a viewport of 500 gives a range of 0 to 201; content that fits gives 0 to 0.
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(int(projectRowHeight));
    bar->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - viewport()->height()));
}

QRectF SidebarList::entryRect(int index) const
{
    // Entries are stored in content coordinates; the scroll value is taken off here, so the result
    // holds only until the next scroll. The index must be valid.
    const Entry& entry = m_entries[size_t(index)];
    return QRectF(horizontalMargin, entry.top - verticalScrollBar()->value(), viewport()->width() - 2 * horizontalMargin,
                  entry.height);
}

std::optional<int> SidebarList::entryAt(const QPointF& point) const
{
    const qreal y = point.y() + verticalScrollBar()->value();
    // Finds the first entry that starts below y; the one before it is the only candidate. With
    // entries at 4 to 28 and from 34, y = 30 picks the first, which ends at 28, so the gap gives
    // none, as does any y above 4. The horizontal position is ignored, so the side margins count
    // as part of the entry.
    const auto after = std::upper_bound(m_entries.begin(), m_entries.end(), y,
                                        [](qreal value, const Entry& entry) { return value < entry.top; });
    if (after == m_entries.begin())
        return std::nullopt;
    const auto found = std::prev(after);
    if (y >= found->top + found->height)
        return std::nullopt;
    return int(found - m_entries.begin());
}

ProjectRow SidebarList::projectRow(const Entry& entry) const
{
    // Built afresh for each paint and hit test, so that the areas tested match those drawn. A
    // local project gets the folder check, a remote one the connection state of its host, which
    // requires hostID to be set. Without a running animation the pulse stays at 1.
    const SidebarRow& row = m_sections[size_t(entry.section)].rows[size_t(entry.row)];
    ProjectRow drawn;
    drawn.project = row.project;
    drawn.activity = row.activity;
    drawn.disclosure = row.disclosure;
    if (!row.project.isRemote())
        drawn.folderExists = FolderExistence::shared().isDirectory(row.project.path);
    else
        drawn.hostConnected = HostRegistry::shared().states.value(*row.project.hostID).kind
            == HostConnectionState::Kind::connected;
    drawn.pulse = m_pulse ? m_pulse->currentValue().toReal() : 1;
    return drawn;
}

SidebarDropTarget SidebarList::dropTarget(const Entry& entry) const
{
    // Headers and empty hints stand for their whole section, project rows have a target of their
    // own, and session rows take no drop, which monostate expresses.
    const SidebarSection& section = m_sections[size_t(entry.section)];
    switch (entry.kind) {
    case Entry::Kind::project: return section.rows[size_t(entry.row)].drop;
    case Entry::Kind::header:
    case Entry::Kind::emptyHint: return section.drop;
    case Entry::Kind::session: break;
    }
    return std::monostate {};
}

// ---- Drawing -----------------------------------------------------------------------------

void SidebarList::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& pal = palette();
    const QRect exposed = event->rect();
    // The exposed area may begin in a gap or above the first entry, where entryAt() finds nothing.
    // The walk then skips the entries that end above it.
    const auto first = entryAt(QPointF(0, exposed.top()));
    size_t i = 0;
    if (first)
        i = size_t(*first);
    else
        while (i < m_entries.size() && entryRect(int(i)).bottom() < exposed.top())
            ++i;
    for (; i < m_entries.size(); ++i) {
        const QRectF rect = entryRect(int(i));
        if (rect.top() > exposed.bottom())
            break;
        const Entry& entry = m_entries[i];
        const bool hovered = m_hovered == int(i);
        switch (entry.kind) {
        case Entry::Kind::header:
            SidebarHeader::of(m_sections[size_t(entry.section)]).paint(painter, rect, pal);
            break;
        case Entry::Kind::project: {
            ProjectRow row = projectRow(entry);
            row.hover = hovered ? m_hoverAmount : 0;
            row.paint(painter, rect, pal);
            Diagnostics::notePlace(QStringLiteral("sidebarProject.") + row.project.name, *viewport(), rect.toRect());
            break;
        }
        case Entry::Kind::session:
            SidebarSessionRow::paint(painter, rect,
                                     m_sections[size_t(entry.section)].rows[size_t(entry.row)].sessions[size_t(entry.session)],
                                     pal, hovered);
            break;
        case Entry::Kind::emptyHint: EmptyAreaHint::paint(painter, rect, pal); break;
        }
        // The ring appears only after the keyboard has placed the cursor and while the list has
        // focus; a mouse press moves the cursor but hides the ring.
        if (m_showsCursor && hasFocus() && m_cursor == int(i)) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(withOpacity(Brand::accent, 0.7), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(rect.adjusted(0.75, 1.75, -0.75, -1.75), 6, 6);
            painter.restore();
        }
        if (m_dropEntry == int(i)) {
            // The line says where the project lands: above a row placed before, else below.
            const SidebarDropTarget target = dropTarget(entry);
            const auto* place = std::get_if<SidebarProjectDrop>(&target);
            const qreal y = place && place->before ? rect.top() : rect.bottom() - 1;
            painter.fillRect(QRectF(rect.left(), y, rect.width(), 1), Brand::accent);
        }
    }
}

void SidebarList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

bool SidebarList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto index = entryAt(help->pos());
        QString tip;
        if (index) {
            const Entry& entry = m_entries[size_t(*index)];
            if (entry.kind == Entry::Kind::project) {
                const ProjectRow row = projectRow(entry);
                const QRectF rect = entryRect(*index);
                const QString summary = SidebarActivity::summary(row.activity.liveCount, row.activity.agentCount);
                // The order decides which tip wins: the badge, then the activity mark, then the
                // pin, and the row's own tooltip for the rest. The two small marks are grown by 3
                // pixels on each side to be easier to hit.
                if (row.badgeRect(rect).contains(help->pos()))
                    tip = summary;
                else if (row.activityRect(rect).adjusted(-3, -3, 3, 3).contains(help->pos()))
                    tip = row.activity.agentCount >= 1 ? summary : QStringLiteral("Waiting for your reply");
                else if (row.pinRect(rect).adjusted(-3, -3, 3, 3).contains(help->pos()))
                    tip = QStringLiteral("Pinned");
                else
                    tip = row.tooltip();
            } else if (entry.kind == Entry::Kind::session) {
                tip = SidebarSessionRow::tooltip(
                    m_sections[size_t(entry.section)].rows[size_t(entry.row)].sessions[size_t(entry.session)]);
            }
        }
        // An empty tip has to hide the previous one, or it could stay up after the pointer moves
        // to a gap or a header.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    if (event->type() == QEvent::Leave)
        setHovered(std::nullopt);
    return QAbstractScrollArea::viewportEvent(event);
}

void SidebarList::setHovered(std::optional<int> index)
{
    // Moves within one entry end here; otherwise each of them would restart the fade. The entry
    // left behind loses its highlight at once, since only the hovered one is drawn with the
    // amount. With reduced motion the amount jumps straight to 1.
    if (index == m_hovered)
        return;
    m_hovered = index;
    m_hoverFade->stop();
    m_hoverAmount = reduceMotion() ? 1 : 0;
    if (index && !reduceMotion())
        m_hoverFade->start();
    viewport()->update();
}

void SidebarList::updatePulse()
{
    bool working = false;
    for (const SidebarSection& section : m_sections)
        for (const SidebarRow& row : section.rows)
            working = working || row.activity.agentCount >= 1;
    // The animation exists only while an agent works, the list is visible and motion is not
    // reduced, so an idle or hidden list causes no frames. The null pointer after the delete is
    // what lets projectRow() fall back to a steady mark and a later call start anew.
    const bool run = working && isVisible() && !reduceMotion();
    if (run && !m_pulse) {
        m_pulse = makeActivityAnimation(SidebarAgentPulse::animation(), this);
        runOnActivityFrames(m_pulse, this, [this] { updatePulseMarks(); });
    } else if (!run && m_pulse) {
        delete m_pulse;
        m_pulse = nullptr;
    }
}

void SidebarList::updatePulseMarks()
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.kind != Entry::Kind::project)
            continue;
        const SidebarRow& row = m_sections[size_t(entry.section)].rows[size_t(entry.row)];
        if (row.activity.agentCount < 1)
            continue;
        // Runs on every animation frame, so it repaints just the marks and avoids projectRow()
        // with its folder and host lookups. Only activity and disclosure are filled in; if
        // activityRect() comes to depend on another field, that has to be copied here too.
        ProjectRow drawn;
        drawn.activity = row.activity;
        drawn.disclosure = row.disclosure;
        // A pixel round for the antialiased edge.
        viewport()->update(drawn.activityRect(entryRect(int(i))).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

void SidebarList::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Visibility is one of the pulse's conditions, so showing and hiding both check it again.
    updatePulse();
}

void SidebarList::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    updatePulse();
}

// ---- Pointer -------------------------------------------------------------------------------

void SidebarList::mousePressEvent(QMouseEvent* event)
{
    m_pressed.reset();
    m_showsCursor = false;
    const auto index = entryAt(event->position());
    if (!index || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The press is remembered for what follows: a release on the same entry is a click, enough
    // movement from this point a drag. The cursor moves along, so the arrow keys carry on from the
    // clicked entry.
    m_pressed = index;
    m_pressPoint = event->position();
    m_cursor = index;
    const Entry& entry = m_entries[size_t(*index)];
    if (entry.kind == Entry::Kind::project) {
        const ProjectRow row = projectRow(entry);
        // The chevron folds on release; anywhere else the press selects, as in a list.
        if (!row.chevronRect(entryRect(*index)).adjusted(-2, -4, 2, 4).contains(event->position()))
            m_model.store().setSelectedProjectID(row.project.id);
    }
    viewport()->update();
}

void SidebarList::mouseMoveEvent(QMouseEvent* event)
{
    // Only project rows can be dragged, and only once the pointer has travelled the platform's
    // drag distance. The bounds check covers a rebuild since the press that left fewer entries.
    if (m_pressed && (event->buttons() & Qt::LeftButton)
        && (event->position() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()
        && *m_pressed < int(m_entries.size()) && m_entries[size_t(*m_pressed)].kind == Entry::Kind::project) {
        const int index = *m_pressed;
        // Cleared before startDrag(), which blocks until the drag ends, so that no later release
        // is taken for a click.
        m_pressed.reset();
        startDrag(index);
        return;
    }
    setHovered(entryAt(event->position()));
}

void SidebarList::mouseReleaseEvent(QMouseEvent* event)
{
    // The press is used up whatever happens next. Releasing on another entry, or in a gap, does
    // nothing, which lets the user back out of a click.
    const auto pressed = std::exchange(m_pressed, std::nullopt);
    const auto index = entryAt(event->position());
    if (event->button() != Qt::LeftButton || !pressed || pressed != index)
        return;
    const Entry& entry = m_entries[size_t(*index)];
    if (entry.kind == Entry::Kind::project) {
        const ProjectRow row = projectRow(entry);
        // The project was selected on the press, so only the fold is left to do. The margins
        // around the chevron must equal those in mousePressEvent(), or one click could both select
        // and fold.
        if (row.disclosure && row.chevronRect(entryRect(*index)).adjusted(-2, -4, 2, 4).contains(event->position()))
            m_model.setExpanded(row.project.id, !*row.disclosure);
        return;
    }
    activate(*index);
}

void SidebarList::activate(int index)
{
    // The entry is copied, and so is the row of a session below, so that what is passed to open()
    // stays valid even if the call leads to a rebuild.
    const Entry entry = m_entries[size_t(index)];
    const SidebarSection& section = m_sections[size_t(entry.section)];
    switch (entry.kind) {
    // Only Pinned and area headers fold; a click on any other header has no effect.
    case Entry::Kind::header:
        if (section.kind == SidebarSection::Kind::pinned)
            m_model.togglePinned();
        else if (section.kind == SidebarSection::Kind::area && section.area)
            m_model.toggleArea(section.area->id);
        break;
    case Entry::Kind::session: {
        const SidebarRow row = section.rows[size_t(entry.row)];
        m_model.open(row.sessions[size_t(entry.session)], row.project);
        break;
    }
    case Entry::Kind::project:
        m_model.store().setSelectedProjectID(section.rows[size_t(entry.row)].project.id);
        break;
    case Entry::Kind::emptyHint: break;
    }
}

void SidebarList::startDrag(int index)
{
    const Entry& entry = m_entries[size_t(index)];
    const ProjectRow row = projectRow(entry);
    auto* drag = new QDrag(this);
    drag->setMimeData(SidebarProjectDrag {row.project.id}.mimeData());
    const QRectF rect = entryRect(index);
    // The pixmap is allocated in device pixels: a row of 240 by 30 at a ratio of 2 needs 480 by
    // 60. It starts with undefined content, hence the transparent fill. The painter's block ends
    // before the pixmap is handed to the drag.
    QPixmap picture(rect.size().toSize() * devicePixelRatioF());
    picture.setDevicePixelRatio(devicePixelRatioF());
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setOpacity(0.85);
        ProjectRow lifted = row;
        lifted.hover = 1;
        lifted.paint(painter, QRectF(QPointF(0, 0), rect.size()), palette());
    }
    drag->setPixmap(picture);
    // Keeps the picture under the pointer where the row was grabbed: a press at (40, 110) on a row
    // at (8, 100) gives (32, 10).
    drag->setHotSpot((m_pressPoint - rect.topLeft()).toPoint());
    drag->exec(Qt::MoveAction);
}

void SidebarList::contextMenuEvent(QContextMenuEvent* event)
{
    // A mouse request refers to the entry under the pointer, one from the keyboard to the cursor.
    // The event is accepted even if nothing opens, so that it does not travel on to the parent.
    const auto index = event->reason() == QContextMenuEvent::Mouse ? entryAt(event->pos()) : m_cursor;
    if (index)
        openPopover(*index);
    event->accept();
}

void SidebarList::openPopover(int index)
{
    if (index < 0 || index >= int(m_entries.size()))
        return;
    const Entry& entry = m_entries[size_t(index)];
    const SidebarSection& section = m_sections[size_t(entry.section)];
    ProjectStore& store = m_model.store();
    SidebarContextPopover* popover = nullptr;
    if (entry.kind == Entry::Kind::project) {
        const Project& project = section.rows[size_t(entry.row)].project;
        // The callback holds the project's id by value, not a reference into the sections, so it
        // still works after a rebuild. The store is held by reference and must outlive the
        // popover.
        popover = new SidebarContextPopover(
            project.tint, [&store, id = project.id](TintColor tint) { store.setTint(tint, id); },
            m_model.projectMenu(project), this);
    } else if (entry.kind == Entry::Kind::header && section.kind == SidebarSection::Kind::area && section.area) {
        popover = new SidebarContextPopover(
            section.area->tint, [&store, id = section.area->id](TintColor tint) { store.setAreaTint(tint, id); },
            m_model.areaMenu(*section.area), this);
    }
    // Sessions, hints and other headers have no popover. Leaving before the close below means that
    // such a request does not disturb one already open.
    if (!popover)
        return;
    if (m_popover)
        m_popover->close();
    m_popover = popover;
    const QRectF rect = entryRect(index);
    popover->present(QRect(viewport()->mapToGlobal(rect.topLeft().toPoint()), rect.size().toSize()));
}

// ---- Keyboard ------------------------------------------------------------------------------

void SidebarList::keyPressEvent(QKeyEvent* event)
{
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers().testFlag(Qt::ShiftModifier));
    if (menuKey) {
        if (m_cursor)
            openPopover(*m_cursor);
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down: moveCursor(+1); break;
    case Qt::Key_Up: moveCursor(-1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_cursor)
            activate(*m_cursor);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Right unfolds and Left folds, whatever the current state; rows without a disclosure
        // ignore both keys but still consume them.
        if (m_cursor && m_entries[size_t(*m_cursor)].kind == Entry::Kind::project) {
            const ProjectRow row = projectRow(m_entries[size_t(*m_cursor)]);
            if (row.disclosure)
                m_model.setExpanded(row.project.id, event->key() == Qt::Key_Right);
        }
        break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void SidebarList::focusOutEvent(QFocusEvent* event)
{
    // The cursor's ring depends on the focus, so losing it needs a repaint.
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void SidebarList::moveCursor(int step)
{
    // Hints take no cursor; headers take it only when they fold or have a popover.
    const auto takesCursor = [this](const Entry& entry) {
        if (entry.kind == Entry::Kind::emptyHint)
            return false;
        if (entry.kind != Entry::Kind::header)
            return true;
        const auto kind = m_sections[size_t(entry.section)].kind;
        return kind == SidebarSection::Kind::pinned || kind == SidebarSection::Kind::area;
    };
    // Without a cursor, Down starts before the first entry and Up after the last. With an Active
    // header at 0 and a project at 1, the first Down passes over 0 and lands on 1. There is no
    // wrapping: if nothing further takes the cursor, it stays put.
    int index = m_cursor.value_or(step > 0 ? -1 : int(m_entries.size()));
    for (index += step; index >= 0 && index < int(m_entries.size()); index += step)
        if (takesCursor(m_entries[size_t(index)])) {
            placeCursor(index);
            return;
        }
}

void SidebarList::placeCursor(int index)
{
    // Set before the selection changes, so that a rebuild caused by that change can still drop the
    // index if it falls out of range.
    m_cursor = index;
    m_showsCursor = true;
    const Entry& entry = m_entries[size_t(index)];
    if (entry.kind == Entry::Kind::project)
        m_model.store().setSelectedProjectID(m_sections[size_t(entry.section)].rows[size_t(entry.row)].project.id);
    // Entries may have moved with the new selection.
    if (index >= int(m_entries.size()))
        return;
    const QRectF rect = entryRect(index);
    QScrollBar* bar = verticalScrollBar();
    // Scrolls just far enough to show the whole entry, rounding outwards so that no fraction stays
    // hidden: a top of -12.5 scrolls back by 13, a bottom 12.3 below the viewport forward by 13.
    if (rect.top() < 0)
        bar->setValue(bar->value() + int(std::floor(rect.top())));
    else if (rect.bottom() > viewport()->height())
        bar->setValue(bar->value() + int(std::ceil(rect.bottom() - viewport()->height())));
    viewport()->update();
}

// ---- Drag and drop -------------------------------------------------------------------------

std::optional<int> SidebarList::acceptingEntry(const QPointF& point, const QMimeData* data) const
{
    // Both the move and the drop ask here, so the line shown and the entry that takes the project
    // follow the same rule: the data must be a dragged project and the entry must have a target.
    if (!data || !SidebarProjectDrag::from(*data))
        return std::nullopt;
    const auto index = entryAt(point);
    if (!index || std::holds_alternative<std::monostate>(dropTarget(m_entries[size_t(*index)])))
        return std::nullopt;
    return index;
}

void SidebarList::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the kind of data counts at this point, since Qt sends no move events to a widget that
    // refuses the enter. Whether a position will do is settled on each move.
    if (event->mimeData() && SidebarProjectDrag::from(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarList::dragMoveEvent(QDragMoveEvent* event)
{
    const auto index = acceptingEntry(event->position(), event->mimeData());
    if (index != m_dropEntry) {
        m_dropEntry = index;
        viewport()->update();
    }
    if (index)
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarList::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropEntry.reset();
    viewport()->update();
}

void SidebarList::dropEvent(QDropEvent* event)
{
    const auto index = acceptingEntry(event->position(), event->mimeData());
    // The entry was worked out again from the drop's own position, so the mark can be cleared
    // first, whether or not the drop succeeds.
    m_dropEntry.reset();
    viewport()->update();
    if (!index) {
        event->ignore();
        return;
    }
    // Copied out of the sections, because the drop changes the store and the target must survive a
    // rebuild during the call.
    const SidebarDropTarget target = dropTarget(m_entries[size_t(*index)]);
    ProjectStore& store = m_model.store();
    const bool taken = std::visit(
        [&](const auto& drop) {
            // acceptingEntry() has already ruled out monostate, but visit() must compile for each
            // alternative, and monostate has no drop(). Any new kind of target needs a drop() that
            // takes the store and the data and tells whether it took the project.
            if constexpr (std::is_same_v<std::decay_t<decltype(drop)>, std::monostate>)
                return false;
            else
                return drop.drop(store, *event->mimeData());
        },
        target);
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace mirovanti
