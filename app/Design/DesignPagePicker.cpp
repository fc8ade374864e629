/*
 * Turns a list of pages into a searchable popover list. Each edit of the query goes through
 * `rebuild`, which throws away the row widgets and makes new ones for the rows `filter` keeps. One
 * highlight index, counted in that filtered list, is shared by keyboard and pointer; `move` and
 * `submit` run the same filter again, so the index means the same row to them. A choice or Escape
 * leaves through the callbacks given at construction, and the picker never closes itself.
 */
#include "app/Design/DesignPagePicker.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "core/Design/DesignArtboards.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Shared by the row's fixed height, its size hint and the list height worked out in `rebuild`, so
// these stay in step.
constexpr int rowHeight = 28;
constexpr int checkColumn = 18;
const QColor pickerText {236, 237, 239};

// Moves inwards from both ends and leaves inner blanks alone: "  a b\t" gives start 2, end 5 and
// so "a b". A text of blanks only ends with start equal to end, which yields an empty string.
QString trimmedOfSpaces(const QString& text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// "/pricing/" gives start 1, end 8 and so "pricing". Slashes alone come out empty, which `filter`
// treats as no query.
QString trimmedOfSlashes(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u'/')
        ++start;
    while (end > start && text[end - 1] == u'/')
        --end;
    return text.mid(start, end - start);
}

} // namespace

std::vector<DesignPagePicker::Row> DesignPagePicker::filter(const std::vector<Row>& rows, const QString& query)
{
    // Blanks go first because they can hide a slash at the ends: " /Home " becomes "/home", then
    // "home". The other way round the slash would stay in the needle.
    const QString needle = trimmedOfSlashes(trimmedOfSpaces(query).toLower());
    if (needle.isEmpty())
        return rows;
    std::vector<Row> kept;
    // The path is searched whole, folder and extension included, so "tsx" keeps every row whose
    // path ends in ".tsx".
    for (const Row& row : rows)
        if (row.name.toLower().contains(needle) || row.path.toLower().contains(needle))
            kept.push_back(row);
    return kept;
}

DesignPagePicker::DesignPagePicker(std::vector<Row> rows, std::optional<QString> current,
                                   std::function<void(const QString&)> choose, std::function<void()> close,
                                   QWidget* parent)
    : QWidget(parent)
    , m_rows(std::move(rows))
    , m_current(std::move(current))
    , m_choose(std::move(choose))
    , m_close(std::move(close))
{
    setFixedWidth(pickerWidth);
    // Brand colours, the same in light and dark: light text on the dark surface.
    QPalette colours = palette();
    // The rows read WindowText from the inherited palette when they paint, so this colour reaches
    // them without being passed on.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        colours.setColor(role, pickerText);
    colours.setColor(QPalette::PlaceholderText, Brand::textSecondary);
    colours.setColor(QPalette::Highlight, Brand::accent);
    setPalette(colours);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(10, 8, 10, 8);
    barRow->setSpacing(6);
    barRow->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), Brand::textSecondary, 13, bar));
    m_field = new QLineEdit(bar);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Find page or enter path"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A style sheet's field draws its text from the style sheet, not the palette above.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                               .arg(pickerText.name()));
    // The field keeps the focus the whole time; the filter takes the navigation keys from it
    // before it handles them itself.
    m_field->installEventFilter(this);
    barRow->addWidget(m_field, 1);
    column->addWidget(bar);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette lined = divider->palette();
    lined.setColor(QPalette::Window, Brand::line);
    divider->setPalette(lined);
    column->addWidget(divider);

    m_scroller = new QScrollArea(this);
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setWidgetResizable(true);
    // The platform's bar is light; on the dark popover it is a thin light handle on no track.
    m_scroller->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 1px; }"
        "QScrollBar::handle:vertical { background: rgba(236, 237, 239, 0.28); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(236, 237, 239, 0.45); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // Made without a parent: `setWidget` below hands it to the scroll area, which then owns it.
    m_list = new QWidget;
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(4, 4, 4, 4);
    m_listColumn->setSpacing(0);
    m_empty = new QLabel(m_list);
    // The message repeats what was typed, so markup in the query must show as plain characters.
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(8, 8, 8, 8);
    m_empty->setFont(systemFont(12));
    QPalette secondary = m_empty->palette();
    secondary.setColor(QPalette::WindowText, Brand::textSecondary);
    m_empty->setPalette(secondary);
    // First in the column and kept across rebuilds; rows are appended after it.
    m_listColumn->addWidget(m_empty);
    m_scroller->setWidget(m_list);
    // The scroll area fills what it holds; the rows lie on the surface.
    m_list->setAutoFillBackground(false);
    m_scroller->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroller);
    // Room the popover keeps beyond a short list lies under it, not around the search row.
    column->addStretch(1);

    // Starts the highlight on the current page, or leaves it on row 0 when no path matches. The
    // query is still empty, so an index into `m_rows` is also an index into the filtered list.
    // This has to come before `rebuild`, which applies the highlight.
    for (size_t index = 0; index < m_rows.size(); ++index)
        if (m_current && m_rows[index].path == *m_current) {
            m_highlighted = int(index);
            break;
        }
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        // The old index counted rows of the previous result, so a new query starts again from its
        // first match.
        m_highlighted = 0;
        rebuild();
    });
    rebuild();
}

void DesignPagePicker::rebuild()
{
    // Deleting a row also takes it out of the layout. This can happen at once because `rebuild`
    // runs from the constructor and from the field's text change, not from a row's own event.
    for (DesignPagePickerRow* view : m_rowViews)
        delete view;
    m_rowViews.clear();
    const std::vector<Row> shown = filter(m_rows, m_field->text());
    m_empty->setVisible(shown.empty());
    m_empty->setText(QStringLiteral("No page matches \u201C") + m_field->text() + QStringLiteral("\u201D"));
    for (size_t index = 0; index < shown.size(); ++index) {
        const int position = int(index);
        // Copied for the click callback, which outlives the local `shown`.
        const QString path = shown[index].path;
        auto* view = new DesignPagePickerRow(
            shown[index], m_current == path, [this, position] { setHighlighted(position); },
            [this, path] { m_choose(path); }, m_list);
        m_listColumn->addWidget(view);
        m_rowViews.push_back(view);
    }
    // New rows start without a highlight, so it is applied again here; with no rows the call only
    // stores the index.
    setHighlighted(m_highlighted);
    // The 8 is the list's margin of 4 above and below. Eleven rows need 11 * 28 + 8 = 316 and fit;
    // twelve need 344 and are cut to 320, so the list scrolls.
    const int content = shown.empty() ? m_empty->sizeHint().height() + 8 : int(shown.size()) * rowHeight + 8;
    m_scroller->setFixedHeight(std::min(content, listHeightLimit));
    // The popover holding the picker follows a shorter or longer list; the search row keeps its height.
    if (QWidget* holder = window(); holder != this && holder->isVisible()) {
        layout()->activate();
        holder->adjustSize();
    }
}

// Tells every row, so the one highlighted before is cleared. A position outside the list clears
// them all and scrolls nowhere.
void DesignPagePicker::setHighlighted(int position)
{
    m_highlighted = position;
    for (size_t index = 0; index < m_rowViews.size(); ++index)
        m_rowViews[index]->setHighlighted(int(index) == position);
    if (position >= 0 && position < int(m_rowViews.size()))
        m_scroller->ensureWidgetVisible(m_rowViews[size_t(position)], 0, 0);
}

void DesignPagePicker::move(int step)
{
    const int count = int(filter(m_rows, m_field->text()).size());
    if (count == 0)
        return;
    // Wraps at both ends. With 5 rows, up from 0 gives (0 - 1 + 5) % 5 = 4 and down from 4 gives
    // 10 % 5 = 0. Adding `count` keeps the left side from going negative, where % would give a
    // negative index; the early return above avoids a division by zero.
    setHighlighted((m_highlighted + step + count) % count);
}

void DesignPagePicker::submit()
{
    const std::vector<Row> shown = filter(m_rows, m_field->text());
    // Return does nothing while no page matches, since the index 0 is then out of range.
    if (m_highlighted >= 0 && m_highlighted < int(shown.size()))
        m_choose(shown[size_t(m_highlighted)].path);
}

bool DesignPagePicker::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps a key from the field; other keys fall through and edit the query.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Down:
            move(1);
            return true;
        case Qt::Key_Up:
            move(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            submit();
            return true;
        case Qt::Key_Escape:
            m_close();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesignPagePicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::PopupFocusReason);
}

void DesignPagePicker::paintEvent(QPaintEvent*)
{
    // The list and its viewport do not fill their own background, so this surface shows behind the
    // rows.
    QPainter(this).fillRect(rect(), Brand::surface);
}

DesignPagePickerRow::DesignPagePickerRow(DesignPagePicker::Row row, bool isCurrent, std::function<void()> hover,
                                         std::function<void()> choose, QWidget* parent)
    : QWidget(parent)
    , m_row(std::move(row))
    , m_isCurrent(isCurrent)
    , m_hover(std::move(hover))
    , m_choose(std::move(choose))
{
    setFixedHeight(rowHeight);
    setCursor(Qt::PointingHandCursor);
    // The name is painted, not held by a label, so assistive tools need it set here.
    setAccessibleName(m_row.name);
}

void DesignPagePickerRow::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QSize DesignPagePickerRow::sizeHint() const
{
    // The picker's width less the list's margins of 4 on each side: 312.
    return {DesignPagePicker::pickerWidth - 8, rowHeight};
}

void DesignPagePickerRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Goes through the picker instead of setting this row's flag, so that the previously
    // highlighted row is cleared too.
    m_hover();
}

void DesignPagePickerRow::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Chooses on press, not on release. It is the last call because the callback may close the
    // popover that holds this row.
    m_choose();
}

void DesignPagePickerRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_highlighted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Brand::line, 0.75));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    const QRect inner = rect().adjusted(6, 0, -8, 0);
    if (m_isCurrent) {
        const QPixmap check = symbolPixmap(QStringLiteral("checkmark"), Brand::accent, 12, devicePixelRatioF());
        painter.drawPixmap(inner.left(), (height() - 12) / 2, check);
    }
    const QColor primary = palette().color(QPalette::WindowText);
    QFont nameFont = systemFont(12, m_isCurrent ? QFont::DemiBold : QFont::Normal);
    const QFont pathFont = monospacedFont(11);
    const QString file = QStringLiteral("/") + DesignArtboards::name(m_row.path);
    // A pixel more than the advance, which elision would take as too narrow.
    const int pathWidth = std::min(QFontMetrics(pathFont).horizontalAdvance(file) + 2, inner.width() / 2);
    // The check's column is kept free on every row so that names line up. In a row 312 wide,
    // `inner` runs from 6 to 304; with a path 80 wide the name gets 298 - 18 - 88 = 192, starting
    // at 24.
    QRect nameRect = inner.adjusted(checkColumn, 0, -(pathWidth + 8), 0);
    painter.setFont(nameFont);
    painter.setPen(primary);
    painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(nameFont).elidedText(m_row.name, Qt::ElideRight, nameRect.width()));
    // The path follows the drawn name by 8 instead of sitting at the right edge. With the longest
    // name of the example it starts at 24 + 192 + 8 = 224 and ends at 304, exactly the inner edge.
    const QRect pathRect(nameRect.left() + std::min(QFontMetrics(nameFont).horizontalAdvance(m_row.name),
                                                    nameRect.width()) + 8,
                         0, pathWidth, height());
    painter.setFont(pathFont);
    painter.setPen(Brand::textSecondary);
    painter.drawText(pathRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(pathFont).elidedText(file, Qt::ElideMiddle, pathRect.width()));
}

} // namespace mirovanti
