/*
 * Finds projects by loose matching on name or path and offers them as rows under a text field. A
 * change of the text, of the store's projects or of its selection runs refresh(), which ranks
 * anew, keeps the outcome in m_shown and adapts the heights. ProjectSwitcherList holds no rows of
 * its own: it lays out, hit-tests and paints m_shown and hands the mouse's doings back to the
 * switcher. The field keeps the focus while a filter on its key presses moves m_highlighted.
 * Opening and closing are left to the two callbacks given to the constructor.
 */
#include "core/Foundation/PathText.h"
#include "app/Views/Sheets/ProjectSwitcher.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Store/ProjectStore.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

namespace {

constexpr int switcherFieldHeight = 54;
// Eight rows reach the cap exactly, 8 * 46 + 12 = 380. With nine the list itself is 9 * 42 + 8 * 2
// + 12 = 406 high and scrolls.
constexpr int switcherListCap = 380;

// Cuts spaces and tabs at the two ends only. A query of nothing but blanks comes out empty, which
// results() takes as no query.
QString trimSwitcherQuery(const QString& query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(query[start]))
        ++start;
    while (end > start && blank(query[end - 1]))
        --end;
    return query.mid(start, end - start);
}

} // namespace

// Looks for the query's characters in order, each at its first place after the previous hit, and
// gives none once a character is not found. A hit counts 1, plus 5 right after the previous hit,
// plus 3 at the start or behind a non-letter. "mp" hits "my-project" at 0 and 3 for 4 + 4, and the
// length adds 20 - 10 / 4 = 18, so the score is 26.
std::optional<int> ProjectSwitcher::score(const QString& query, const QString& target)
{
    // Spaces in the query are dropped, so "my pro" matches "my-project" too. Working in code
    // points keeps a character made of two UTF-16 units a single hit.
    const QList<uint> needle = query.toLower().remove(u' ').toUcs4();
    if (needle.isEmpty())
        return 0;
    const QList<uint> text = target.toLower().toUcs4();
    int total = 0;
    qsizetype cursor = 0;
    // With -1 a first hit at index 0 would pass for the follower of an earlier hit and take the 5
    // points.
    qsizetype previous = -2;
    for (const uint wanted : needle) {
        const qsizetype at = text.indexOf(wanted, cursor);
        if (at < 0)
            return std::nullopt;
        total += 1;
        if (at == previous + 1)
            total += 5;
        if (at == 0 || !QChar::isLetter(text[at - 1]))
            total += 3;
        previous = at;
        cursor = at + 1;
    }
    // Favours short texts among similar matches. The bonus shrinks by one for every 4 characters
    // and is gone at 80.
    return total + std::max<int>(0, 20 - int(text.size() / 4));
}

std::vector<Project> ProjectSwitcher::results(const ProjectStore& store, const QString& query)
{
    const QString trimmed = trimSwitcherQuery(query);
    // A copy, so the sorting and the moves below leave the store's own list alone.
    std::vector<Project> projects = store.projects();
    if (trimmed.isEmpty()) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const auto selected = store.selectedProjectID();
        // The selected project leads and the rest follow by name, ignoring case. The stable sort
        // keeps equal names in the store's order.
        std::stable_sort(projects.begin(), projects.end(), [&](const Project& a, const Project& b) {
            const bool aSelected = a.id == selected;
            const bool bSelected = b.id == selected;
            if (aSelected != bSelected)
                return aSelected;
            return collator.compare(a.name, b.name) < 0;
        });
        return projects;
    }
    std::vector<std::pair<int, Project>> ranked;
    for (Project& project : projects) {
        // The path is tried only when the name fails. The 1000 keeps name matches on top: a path
        // earns at most 9 points per query character plus 20, so it takes a query of over 100
        // characters to get past it.
        if (const auto byName = score(trimmed, project.name))
            ranked.emplace_back(*byName + 1000, std::move(project));
        else if (const auto byPath = score(trimmed, project.displayPath()))
            ranked.emplace_back(*byPath, std::move(project));
    }
    // Equal scores put the shorter name first, and equal lengths keep the store's order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second.name.size() < b.second.name.size();
    });
    std::vector<Project> out;
    out.reserve(ranked.size());
    for (auto& [rank, project] : ranked)
        out.push_back(std::move(project));
    return out;
}

ProjectSwitcher::ProjectSwitcher(
    ProjectStore& store, std::function<void(const Project&)> open, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_open(std::move(open))
    , m_dismiss(std::move(dismiss))
{
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* fieldRow = new QWidget(this);
    fieldRow->setFixedHeight(switcherFieldHeight);
    auto* row = new QHBoxLayout(fieldRow);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 15, fieldRow));
    m_field = new QLineEdit(fieldRow);
    m_field->setFrame(false);
    m_field->setFont(systemFont(17));
    m_field->setPlaceholderText(QStringLiteral("Go to project"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    // Gives eventFilter() the arrows and Escape before the line edit handles them.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_clear = new QToolButton(fieldRow);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(QIcon(symbolPixmap(
        QStringLiteral("xmark.circle.fill"), labelColor(LabelLevel::tertiary, palette()), 13, devicePixelRatioF())));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_field->clear(); });
    row->addWidget(m_clear);
    column->addWidget(fieldRow);

    m_empty = settingsLabel({}, 12.5, QFont::Normal, true, this);
    m_empty->setContentsMargins(16, 14, 16, 14);
    column->addWidget(m_empty);
    m_divider = new SettingsLine(Qt::Horizontal, 0.1, this);
    column->addWidget(m_divider);
    m_list = new ProjectSwitcherList(*this);
    m_scroll = bareScrollArea(m_list, this);
    column->addWidget(m_scroll);

    // A new text means a new ranking, so the highlight returns to the best match. The store's
    // signals go straight to refresh() and leave the index where it is while it still fits.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        m_highlighted = 0;
        refresh();
    });
    connect(m_field, &QLineEdit::returnPressed, this, &ProjectSwitcher::openHighlighted);
    connect(&store, &ProjectStore::projectsChanged, this, &ProjectSwitcher::refresh);
    connect(&store, &ProjectStore::selectedProjectIDChanged, this, &ProjectSwitcher::refresh);
    // Has to stay last, because refresh() uses the widgets made above.
    refresh();
}

// Ranks the store's current projects at each call, whereas m_shown holds what the last refresh()
// found.
std::vector<Project> ProjectSwitcher::results() const
{
    return results(m_store, query());
}

QString ProjectSwitcher::query() const
{
    return m_field->text();
}

// Works through textChanged, so the highlight and the list follow as if the text had been typed.
// Setting the same text again does nothing.
void ProjectSwitcher::setQuery(const QString& query)
{
    m_field->setText(query);
}

// An empty store is named before a failed search, even when a query is typed.
QString ProjectSwitcher::emptyText() const
{
    if (!m_shown.empty())
        return {};
    if (m_store.projects().empty())
        return QStringLiteral("No projects yet");
    return QStringLiteral("No project matches “%1”").arg(query());
}

void ProjectSwitcher::refresh()
{
    // Comes first because the empty text, the heights and the list's size below are read from
    // m_shown.
    m_shown = results();
    // Fewer results can leave the index past the end, and then the first row takes the highlight.
    if (m_highlighted >= int(m_shown.size()))
        m_highlighted = 0;
    m_clear->setVisible(!query().isEmpty());
    const bool empty = m_shown.empty();
    m_empty->setText(emptyText());
    m_empty->setVisible(empty);
    m_divider->setVisible(!empty);
    m_scroll->setVisible(!empty);
    // The changed height makes the layout post a LayoutRequest to this widget, on which
    // SwitcherPanel fits itself around the new sizeHint().
    m_scroll->setFixedHeight(std::min(int(m_shown.size()) * 46 + 12, switcherListCap));
    m_list->updateGeometry();
    m_list->adjustSize();
    m_list->update();
    updateGeometry();
    adjustSize();
}

// Counts the height from m_shown, so it holds before the layout has run. The list's share must use
// the same formula as refresh(). Three rows give 54 + 1 + 3 * 46 + 12 = 205.
QSize ProjectSwitcher::sizeHint() const
{
    int height = switcherFieldHeight;
    if (m_shown.empty())
        height += m_empty->sizeHint().height();
    else
        height += 1 + std::min(int(m_shown.size()) * 46 + 12, switcherListCap);
    return { width, height };
}

void ProjectSwitcher::move(int delta)
{
    const int count = int(m_shown.size());
    if (count == 0)
        return;
    // Wraps at both ends. Adding count keeps the sum from going negative: up from row 0 of 3 is (0
    // - 1 + 3) % 3 = 2.
    setHighlighted((m_highlighted + delta % count + count) % count);
}

// Expects an index within m_shown, which move() ensures.
void ProjectSwitcher::setHighlighted(int index)
{
    m_highlighted = index;
    const QRect row = m_list->rowRect(index);
    // A margin of half the viewport keeps the row near the middle, so its neighbours on both sides
    // stay in sight.
    m_scroll->ensureVisible(row.center().x(), row.center().y(), 0, m_scroll->viewport()->height() / 2);
    m_list->update();
}

void ProjectSwitcher::setHovered(const std::optional<QUuid>& id)
{
    // Mouse moves arrive far more often than the row changes, so an unchanged row costs no
    // repaint.
    if (id == m_hovered)
        return;
    m_hovered = id;
    m_list->update();
}

void ProjectSwitcher::openHighlighted()
{
    // A local copy keeps the project alive during the callback, even if a refresh replaces m_shown
    // meanwhile. With no results the range check fails and nothing opens.
    const std::vector<Project> current = results();
    if (m_highlighted >= 0 && m_highlighted < int(current.size()))
        m_open(current[size_t(m_highlighted)]);
}

bool ProjectSwitcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // On macOS arrow keys carry the keypad modifier, so both states count as plain. Arrows with
    // Shift or Control stay with the line edit.
    const auto* key = static_cast<QKeyEvent*>(event);
    // The arrows move the highlight while the field keeps the focus; Escape
    // asks to close and goes no further.
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
        switch (key->key()) {
        case Qt::Key_Down:
            move(+1);
            return true;
        case Qt::Key_Up:
            move(-1);
            return true;
        default:
            break;
        }
    }
    if (key->key() == Qt::Key_Escape) {
        m_dismiss();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ProjectSwitcher::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asked again after the panel became key, which may take a moment.
    m_field->setFocus();
    // The field is the timer's context, so a switcher destroyed before the timer fires gets no
    // late call.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(); });
    QTimer::singleShot(80, m_field, [field = m_field] { field->setFocus(); });
}

void ProjectSwitcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // SwitcherPanel rounds its window mask with the same cornerRadius, so card and mask must
    // change together.
    paintSurfaceCard(painter, QRectF(rect()), cornerRadius, palette(), 0.14);
}

ProjectSwitcherList::ProjectSwitcherList(ProjectSwitcher& switcher)
    : QWidget(&switcher)
    , m_switcher(switcher)
{
    // Without tracking, moves would arrive only while a button is held and hovering would not
    // show.
    setMouseTracking(true);
    setAutoFillBackground(false);
}

// Gaps lie only between rows, so three rows give 3 * 42 + 2 * 2 + 12 = 142. The max() keeps an
// empty list from counting a negative gap.
QSize ProjectSwitcherList::sizeHint() const
{
    const int count = int(m_switcher.m_shown.size());
    return { ProjectSwitcher::width, count * rowHeight + std::max(0, count - 1) * rowSpacing + 2 * padding };
}

// Row 0 starts at 6 and row 1 at 6 + 44 = 50. The index is not checked here. Painting, hit-testing
// and scrolling share this one layout.
QRect ProjectSwitcherList::rowRect(int index) const
{
    return { padding, padding + index * (rowHeight + rowSpacing), width() - 2 * padding, rowHeight };
}

// Gives -1 in the padding and in the 2 point gaps, so callers must test before indexing m_shown.
int ProjectSwitcherList::rowAt(const QPoint& point) const
{
    for (int i = 0; i < int(m_switcher.m_shown.size()); ++i)
        if (rowRect(i).contains(point))
            return i;
    return -1;
}

void ProjectSwitcherList::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    // Hovering is kept by project id, so it stays with the project when the rows are reordered. It
    // doesn't move the highlight that Return opens.
    m_switcher.setHovered(row < 0 ? std::nullopt : std::optional(m_switcher.m_shown[size_t(row)].id));
}

void ProjectSwitcherList::leaveEvent(QEvent*)
{
    m_switcher.setHovered(std::nullopt);
}

void ProjectSwitcherList::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    // The callback receives a reference into m_shown, which holds only until the next refresh().
    if (row >= 0 && event->button() == Qt::LeftButton)
        m_switcher.m_open(m_switcher.m_shown[size_t(row)]);
}

void ProjectSwitcherList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const auto selected = m_switcher.m_store.selectedProjectID();
    for (int i = 0; i < int(m_switcher.m_shown.size()); ++i) {
        const QRect row = rowRect(i);
        if (!row.intersects(event->rect()))
            continue;
        const Project& project = m_switcher.m_shown[size_t(i)];
        const QColor tint = systemColor(project.tint, colors);
        const bool highlighted = i == m_switcher.m_highlighted;
        // The highlight's tint wins over the hover shade when both fall on one row.
        if (highlighted || m_switcher.m_hovered == project.id) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(
                highlighted ? withOpacity(tint, 0.22) : withOpacity(labelColor(LabelLevel::primary, colors), 0.07));
            painter.drawRoundedRect(QRectF(row), 8, 8);
        }
        // The badge: the name's first letter on the tint.
        const QRectF badge(row.left() + 9, row.top() + (rowHeight - 26) / 2.0, 26, 26);
        QLinearGradient fill(badge.topLeft(), badge.bottomLeft());
        fill.setColorAt(0, tint);
        fill.setColorAt(1, withOpacity(tint, 0.7));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(badge, 7, 7);
        painter.setPen(Qt::white);
        painter.setFont(systemFont(12, QFont::Bold));
        painter.drawText(badge, Qt::AlignCenter, project.name.left(1).toUpper());

        // The right edge still free for text, moved left by each mark drawn. In a 620 wide list it
        // starts at 613 - 9 = 604, and the Return mark takes it to 584, where the "open" capsule
        // then ends.
        qreal trailing = row.right() - 9;
        if (highlighted) {
            const QPixmap mark = symbolPixmap(
                QStringLiteral("return"), labelColor(LabelLevel::secondary, colors), 10, devicePixelRatioF());
            trailing -= 10;
            painter.drawPixmap(QPointF(trailing, row.center().y() - 5), mark);
            trailing -= 10;
        }
        if (project.id == selected) {
            const QFont capsuleFont = systemFont(9.5, QFont::DemiBold);
            const QFontMetricsF metrics(capsuleFont);
            const qreal capsuleWidth = metrics.horizontalAdvance(QStringLiteral("open")) + 12;
            const qreal capsuleHeight = metrics.height() + 4;
            const QRectF capsule(
                trailing - capsuleWidth, row.center().y() - capsuleHeight / 2, capsuleWidth, capsuleHeight);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(tint, 0.16));
            painter.drawRoundedRect(capsule, capsuleHeight / 2, capsuleHeight / 2);
            painter.setPen(tint);
            painter.setFont(capsuleFont);
            painter.drawText(capsule, Qt::AlignCenter, QStringLiteral("open"));
            trailing = capsule.left() - 10;
        }
        const qreal textLeft = badge.right() + 10;
        // Stops at zero when the marks leave no room. A plain row in a 620 wide list has 604 - 6 -
        // 51 = 547.
        const qreal textWidth = std::max<qreal>(0, trailing - 6 - textLeft);
        const QFont nameFont = systemFont(13, QFont::Medium);
        const QFont pathFont = systemFont(10.5);
        const qreal nameHeight = QFontMetricsF(nameFont).height();
        const qreal pathHeight = QFontMetricsF(pathFont).height();
        // Centres name and path as one block with a gap of 1 between them.
        const qreal top = row.top() + (rowHeight - nameHeight - 1 - pathHeight) / 2;
        painter.setFont(nameFont);
        painter.setPen(labelColor(LabelLevel::primary, colors));
        painter.drawText(QRectF(textLeft, top, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(nameFont).elidedText(project.name, Qt::ElideRight, textWidth));
        painter.setFont(pathFont);
        painter.setPen(labelColor(LabelLevel::secondary, colors));
        const QFontMetricsF pathMetrics(pathFont);
        // The path is shortened by its width in this font, and the elision when drawing still
        // bounds it should the result be too wide.
        const QString path = middleCutPath(project.displayPath(), textWidth,
            [&](const QString& text) { return pathMetrics.horizontalAdvance(text); });
        painter.drawText(QRectF(textLeft, top + nameHeight + 1, textWidth, pathHeight),
            Qt::AlignLeft | Qt::AlignVCenter, pathMetrics.elidedText(path, Qt::ElideRight, textWidth));
    }
}

} // namespace mirovanti
