/*
 * Searches a project's file index as the query is typed and draws the matches as hand-painted
 * rows. An edit of the field runs fetch, which fills m_results, and then refresh, which shows
 * either the list or the empty state and resizes the list; fetch has to come first because refresh
 * reads its outcome. The list keeps no data of its own: as a friend it reads m_results,
 * m_highlighted and m_tint from the sheet and writes the clicked row back. Arrow keys, Return and
 * clicks meet in openHighlighted, which reports the path and then dismisses the sheet.
 */
#include "app/Views/Sheets/QuickOpenSheet.h"

#include "app/Editor/CodeLanguage.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SettingsModal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

// The index is held by reference, so it has to outlive the sheet. Both callbacks are called
// without a null check in openHighlighted, so both must be set.
QuickOpenSheet::QuickOpenSheet(FileIndex& index, QColor tint, std::function<void(const QString&)> onOpen,
    std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_tint(std::move(tint))
    , m_onOpen(std::move(onOpen))
    , m_dismiss(std::move(dismiss))
{
    setFixedSize(sheetSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* fieldRow = new QWidget(this);
    fieldRow->setFixedHeight(46);
    auto* row = new QHBoxLayout(fieldRow);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 14, fieldRow));
    m_field = new QLineEdit(fieldRow);
    m_field->setFrame(false);
    m_field->setFont(systemFont(15));
    m_field->setPlaceholderText(QStringLiteral("Search files by name or path"));
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    row->addWidget(m_field, 1);
    m_scanning = new QProgressBar(fieldRow);
    // A range of 0 to 0 turns the bar into a busy indicator, since the scan reports no total here.
    m_scanning->setRange(0, 0);
    m_scanning->setTextVisible(false);
    m_scanning->setFixedSize(40, 5);
    row->addWidget(m_scanning);
    column->addWidget(fieldRow);
    column->addWidget(new SettingsLine(Qt::Horizontal, 0.1, this));

    m_list = new QuickOpenList(*this);
    m_scroll = bareScrollArea(m_list, this);
    column->addWidget(m_scroll, 1);

    // The empty state and the scroll area share the column with the same stretch. refresh shows
    // one and hides the other, so whichever is visible fills the space under the field.
    m_empty = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(6);
    emptyColumn->addStretch(1);
    m_emptyText = settingsLabel({}, 13, QFont::Normal, true, m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_truncated
        = settingsLabel(QStringLiteral("Only the first 40,000 files are indexed."), 10, QFont::Normal, true, m_empty);
    m_truncated->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addWidget(m_truncated);
    emptyColumn->addStretch(1);
    column->addWidget(m_empty, 1);

    // The highlight is reset directly, not through setHighlighted, because the new results need no
    // glide. It goes back to the first row before refresh repaints.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        fetch();
        m_highlighted = 0;
        refresh();
    });
    connect(m_field, &QLineEdit::returnPressed, this, &QuickOpenSheet::openHighlighted);
    // The arrows move the highlight while the field keeps the focus.
    m_field->installEventFilter(this);
    connect(&m_index, &FileIndex::changed, this, &QuickOpenSheet::indexChanged);
    // The count is recorded before the first fetch, so a later change signal that brings no new
    // files does not repeat the search.
    m_fileCount = m_index.files().size();
    fetch();
    refresh();
}

QString QuickOpenSheet::query() const
{
    return m_field->text();
}

// Goes through the field, so its textChanged signal does the search. Setting the text it already
// holds emits nothing and leaves results and highlight alone.
void QuickOpenSheet::setQuery(const QString& query)
{
    m_field->setText(query);
}

void QuickOpenSheet::fetch()
{
    m_results = m_index.matches(query(), limit);
}

// Searches again only when the number of files differs, but refreshes in any case, because the
// scanning and truncated states may have changed without it. If the new results are fewer, the
// highlight can lie past the end; openHighlighted checks for that.
void QuickOpenSheet::indexChanged()
{
    // New files refresh the list; the highlight stays where it was.
    if (m_index.files().size() != m_fileCount) {
        m_fileCount = m_index.files().size();
        fetch();
    }
    refresh();
}

// Mirrors the texts that refresh puts on screen, so the two must be changed together.
QStringList QuickOpenSheet::emptyTexts() const
{
    if (!m_results.empty())
        return {};
    QStringList texts { m_index.isScanning() ? QStringLiteral("Indexing project…")
                                             : QStringLiteral("No matching files") };
    if (m_index.wasTruncated())
        texts << m_truncated->text();
    return texts;
}

void QuickOpenSheet::refresh()
{
    m_scanning->setVisible(m_index.isScanning());
    const bool empty = m_results.empty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    m_emptyText->setText(
        m_index.isScanning() ? QStringLiteral("Indexing project…") : QStringLiteral("No matching files"));
    // This label sits inside m_empty, so even when set visible it shows only while there are no
    // results.
    m_truncated->setVisible(m_index.wasTruncated());
    // The list's size hint depends on the number of results, so the list must be resized after
    // each fetch for the scroll range to fit.
    m_list->updateGeometry();
    m_list->adjustSize();
    m_list->update();
}

// Stops at both ends instead of wrapping. With 5 results, a step of +1 from row 4 stays at 4. The
// name hides QWidget::move within this class.
void QuickOpenSheet::move(int step)
{
    if (m_results.empty())
        return;
    setHighlighted(std::clamp(m_highlighted + step, 0, int(m_results.size()) - 1));
}

void QuickOpenSheet::setHighlighted(int index)
{
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    // The highlighted row glides to the middle of the list.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Row 10 spans 284 to 311, so its centre is 297; in a viewport 300 high the target is 297 -
    // 150 = 147. The clamp keeps the first and last rows from asking for a position beyond the
    // bar's range.
    const int target = std::clamp(
        m_list->rowRect(index).center().y() - m_scroll->viewport()->height() / 2, bar->minimum(), bar->maximum());
    // No start value is set, so the glide begins wherever the bar stands, even in the middle of an
    // earlier glide. The animation deletes itself when it stops.
    auto* glide = new QPropertyAnimation(bar, "value", bar);
    glide->setDuration(120);
    glide->setEasingCurve(QEasingCurve::OutCubic);
    glide->setEndValue(target);
    glide->start(QAbstractAnimation::DeleteWhenStopped);
    m_list->update();
}

void QuickOpenSheet::openHighlighted()
{
    if (m_highlighted < 0 || m_highlighted >= int(m_results.size()))
        return;
    // A copy, so the path stays valid if the callback causes m_results to be replaced.
    const QString path = m_results[size_t(m_highlighted)].path;
    m_onOpen(path);
    m_dismiss();
}

bool QuickOpenSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys can carry the keypad modifier, as they do on macOS, so it counts as
        // unmodified. With Shift or other modifiers the key goes on to the field.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Down) {
                move(+1);
                return true;
            }
            if (key->key() == Qt::Key_Up) {
                move(-1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickOpenSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus();
}

// The sheet's rounded shape, in the coordinates of a widget inside it.
static QPainterPath quickOpenSheetShape(const QWidget& sheet, const QWidget& inside)
{
    // The shape is built in sheet coordinates and shifted by the inner widget's offset. For a list
    // whose origin is at (0, 47) in the sheet, the sheet's corner lands at (0, -47). Scrolling
    // changes that offset, so the shape is worked out at each paint.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(sheet.rect()), SettingsModalSurface::panelRadius, SettingsModalSurface::panelRadius);
    return shape.translated(-QPointF(inside.mapTo(&sheet, QPoint(0, 0))));
}

void QuickOpenSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(quickOpenSheetShape(*this, *this), appSurface(colorScheme(palette())));
}

QuickOpenList::QuickOpenList(QuickOpenSheet& sheet)
    : QWidget(&sheet)
    , m_sheet(sheet)
{
}

// Three results give 3 * 28 + 2 * 4 = 92.
QSize QuickOpenList::sizeHint() const
{
    return { QuickOpenSheet::sheetSize.width(), int(m_sheet.m_results.size()) * rowHeight + 2 * padding };
}

QRect QuickOpenList::rowRect(int index) const
{
    return { 0, padding + index * rowHeight, width(), rowHeight };
}

void QuickOpenList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // At y = 60 the row is (60 - 4) / 28 = 2. Integer division rounds towards zero, so y = 2 would
    // also give row 0; the separate padding check below rejects it.
    const int row = (event->position().toPoint().y() - padding) / rowHeight;
    if (event->position().y() < padding || row >= int(m_sheet.m_results.size()))
        return;
    m_sheet.m_highlighted = row;
    m_sheet.openHighlighted();
}

void QuickOpenList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const QFont nameFont = systemFont(13, QFont::Medium);
    const QFont folderFont = systemFont(11);
    for (int i = 0; i < int(m_sheet.m_results.size()); ++i) {
        const QRect row = rowRect(i);
        // Only rows touching the exposed area are drawn, which skips the symbol and text work for
        // those scrolled away.
        if (!row.intersects(event->rect()))
            continue;
        const IndexedFile& file = m_sheet.m_results[size_t(i)];
        const bool highlighted = i == m_sheet.m_highlighted;
        if (highlighted) {
            // The band is cut to the sheet's outline so that a highlighted row at the bottom does
            // not paint over the rounded corners.
            QPainterPath band;
            band.addRect(QRectF(row));
            painter.fillPath(quickOpenSheetShape(m_sheet, *this).intersected(band), withOpacity(m_sheet.m_tint, 0.16));
        }
        qreal x = row.left() + 14;
        const QColor symbolColor = highlighted ? m_sheet.m_tint : labelColor(LabelLevel::secondary, colors);
        const QPixmap symbol
            = symbolPixmap(codeLanguageSymbol(detectCodeLanguage(file.path)), symbolColor, 11, devicePixelRatioF());
        // The offset of 2.5 centres the 11-point symbol in a 16-point column; the name starts 8
        // points after that column.
        painter.drawPixmap(QPointF(x + 2.5, row.center().y() - 5.5), symbol);
        x += 16 + 8;
        const qreal right = row.right() - 14;
        painter.setFont(nameFont);
        painter.setPen(labelColor(LabelLevel::primary, colors));
        const QFontMetricsF nameMetrics(nameFont);
        const QString name = nameMetrics.elidedText(file.name, Qt::ElideRight, std::max<qreal>(0, right - x));
        painter.drawText(QRectF(x, row.top(), right - x, row.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        x += nameMetrics.horizontalAdvance(name) + 8;
        // Drops the last path part: "src/ui/Main.cpp" gives "src/ui", and a file at the root gives
        // an empty string, so no folder is drawn.
        const QString folder = file.relativePath.section(u'/', 0, -2);
        if (folder.isEmpty() || x >= right)
            continue;
        painter.setFont(folderFont);
        painter.setPen(labelColor(LabelLevel::tertiary, colors));
        // Elided on the left, so the folder nearest the file stays readable.
        painter.drawText(QRectF(x, row.top(), right - x, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(folderFont).elidedText(folder, Qt::ElideLeft, right - x));
    }
}

} // namespace mirovanti
