/*
 * Places items in rows of equal columns, with arrange as the one routine behind both the height
 * asked for and the geometry applied. The height promised for a width is therefore the height the
 * rows take at that width. The layout owns its items until takeAt hands one over.
 */
#include "app/Views/DesignStudio/DesignTeamGrid.h"

#include <QWidget>
#include <algorithm>

namespace mirovanti {

DesignTeamGrid::DesignTeamGrid(int leastWidth, int mostWidth, int spacing, bool centred)
    : m_least(leastWidth)
    , m_most(mostWidth)
    , m_spacing(spacing)
    , m_centred(centred)
{
    setContentsMargins(0, 0, 0, 0);
}

DesignTeamGrid::~DesignTeamGrid()
{
    qDeleteAll(m_items);
}

int DesignTeamGrid::columns(int width) const
{
    // The added spacing makes up for the last column having none after it: with 280 and 14, a
    // width of 600 gives 614 / 294 = 2 columns.
    return std::max(1, (width + m_spacing) / (m_least + m_spacing));
}

void DesignTeamGrid::addItem(QLayoutItem* item)
{
    m_items << item;
}

QLayoutItem* DesignTeamGrid::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int DesignTeamGrid::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize DesignTeamGrid::sizeHint() const
{
    return QSize(m_least, heightForWidth(m_least));
}

QSize DesignTeamGrid::minimumSize() const
{
    return QSize(m_least, 0);
}

void DesignTeamGrid::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int DesignTeamGrid::arrange(const QRect& rect, bool apply) const
{
    const int count = columns(rect.width());
    // The lower bound falls to the row's own width when that is the smaller, so a row 200 wide
    // with a least width of 280 gets one column of 200 and does not overflow.
    const int column = std::clamp((rect.width() - m_spacing * (count - 1)) / count, std::min(m_least, rect.width()), m_most);
    const int used = column * count + m_spacing * (count - 1);
    const int left = rect.x() + (m_centred ? std::max(0, (rect.width() - used) / 2) : 0);
    int y = rect.y();
    int height = 0;
    for (qsizetype start = 0; start < m_items.size(); start += count) {
        int row = 0;
        for (qsizetype i = start; i < std::min(start + count, m_items.size()); ++i) {
            QLayoutItem* item = m_items[i];
            const int itemHeight = item->hasHeightForWidth() ? item->heightForWidth(column) : item->sizeHint().height();
            row = std::max(row, itemHeight);
            if (apply)
                item->setGeometry(QRect(left + static_cast<int>(i - start) * (column + m_spacing), y, column, itemHeight));
        }
        // Taken before y moves on, so no spacing is counted below the last row.
        height = y - rect.y() + row;
        y += row + m_spacing;
    }
    return height;
}

} // namespace mirovanti
