/*
 * Splits a header's width among three child items, on one row or two, and reports the height that
 * split needs. measure() does the arithmetic; sizeHint, heightForWidth and setGeometry all go
 * through it, so the height promised to the parent and the places given later agree. Its results
 * are cached per width and hold for the ideal sizes kept in m_ideal, which invalidate() compares
 * and refreshes.
 */
#include "app/Views/Workspace/ProjectHeaderLayout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {
constexpr int headerRowGap = 10;
constexpr int headerOneRowSlack = 60;
constexpr size_t headerMeasurementCap = 8;
} // namespace

ProjectHeaderLayout::~ProjectHeaderLayout()
{
    // The layout owns its items until takeAt hands one over; from then on the caller must delete
    // it.
    for (QLayoutItem* item : m_items)
        delete item;
}

void ProjectHeaderLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
    invalidate();
}

QLayoutItem* ProjectHeaderLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)] : nullptr;
}

QLayoutItem* ProjectHeaderLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    invalidate();
    return item;
}

std::vector<QSize> ProjectHeaderLayout::idealSizes() const
{
    std::vector<QSize> sizes;
    for (QLayoutItem* item : m_items)
        sizes.push_back(item->isEmpty() ? QSize(0, 0) : item->sizeHint());
    // Padding to three lets measure() read indexes 0 to 2 while items are still being added.
    while (sizes.size() < 3)
        sizes.emplace_back(0, 0);
    return sizes;
}

void ProjectHeaderLayout::invalidate()
{
    // Measurements hold only while the children keep their ideal sizes.
    std::vector<QSize> ideal = idealSizes();
    if (ideal != m_ideal) {
        m_ideal = std::move(ideal);
        m_measurements.clear();
    }
    QLayout::invalidate();
}

QSize ProjectHeaderLayout::offered(QLayoutItem* item, int width)
{
    // A missing or hidden child takes no room.
    if (!item || item->isEmpty())
        return { 0, 0 };
    const int ideal = item->sizeHint().width();
    // Never wider than the ideal nor narrower than the minimum: with ideal 200 and minimum 80, an
    // offer of 300 gives 200, 120 gives 120 and 50 gives 80.
    const int w = std::max(std::min(width, ideal), item->minimumSize().width());
    return { w, item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height() };
}

QSize ProjectHeaderLayout::narrowest(QLayoutItem* item, QSize size)
{
    if (!item || !item->hasHeightForWidth())
        return size;
    // The least width at which the child is no taller: what its wrapped lines take.
    int low = item->minimumSize().width();
    int high = size.width();
    // Halving works because a wrapping child gets no taller as it widens. high stays a width that
    // keeps the height, so it is the answer once low meets it.
    while (low < high) {
        const int middle = (low + high) / 2;
        if (item->heightForWidth(middle) <= size.height())
            high = middle;
        else
            low = middle + 1;
    }
    return { high, size.height() };
}

ProjectHeaderLayout::Measurement ProjectHeaderLayout::measure(std::optional<double> width) const
{
    if (m_ideal.size() < 3)
        m_ideal = idealSizes();
    const int oneRow = m_ideal[0].width() + m_ideal[1].width() + m_ideal[2].width() + headerOneRowSlack;
    // No width, or one that is not finite, means the one-row width. This also keeps NaN, which has
    // no order, out of the map's keys.
    const double working = width && std::isfinite(*width) ? *width : double(oneRow);
    if (const auto cached = m_measurements.find(working); cached != m_measurements.end())
        return cached->second;
    Measurement result;
    result.actions = m_ideal[2];
    // With ideal widths 200, 150 and 100 one row needs 510. At 300 there are two rows, and 300 -
    // 100 - 20 = 180 is left beside the actions, enough for accounts of 150.
    if (working < oneRow) {
        result.twoRows = true;
        result.identity = offered(itemAt(0), int(working));
        // Their ideal size while it fits, else wrapped to the width and no wider than their widest line.
        result.actions = narrowest(itemAt(2), offered(itemAt(2), int(working)));
        const int beside = std::max(0, int(working) - result.actions.width() - 20);
        result.accounts = offered(itemAt(1), beside);
        // offered() stops at the child's minimum width, so a result wider than the room means the
        // accounts cannot shrink enough.
        result.accountsAbove = result.accounts.width() > beside;
        if (result.accountsAbove)
            result.accounts = offered(itemAt(1), int(working));
        const int rows = result.accountsAbove
            ? result.accounts.height() + headerRowGap + result.actions.height()
            : std::max(result.accounts.height(), result.actions.height());
        result.size = { int(working), result.identity.height() + headerRowGap + rows };
    } else {
        result.identity = m_ideal[0];
        result.accounts = m_ideal[1];
        result.size = { int(working), std::max({ m_ideal[0].height(), m_ideal[1].height(), m_ideal[2].height() }) };
    }
    // Dropping everything at the cap bounds the cache during a long resize, which asks for many
    // widths.
    if (m_measurements.size() >= headerMeasurementCap)
        m_measurements.clear();
    m_measurements.emplace(working, result);
    return result;
}

QSize ProjectHeaderLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return measure(std::nullopt).size.grownBy(margins);
}

QSize ProjectHeaderLayout::minimumSize() const
{
    int widest = 0;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            widest = std::max(widest, item->minimumSize().width());
    // The height is left at 0 because it depends on the width and comes from heightForWidth.
    return QSize(widest, 0).grownBy(contentsMargins());
}

int ProjectHeaderLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return measure(double(width - margins.left() - margins.right())).size.height() + margins.top() + margins.bottom();
}

void ProjectHeaderLayout::setGeometry(const QRect& rect)
{
    // The base class stores the rectangle that contentsRect() reads below.
    QLayout::setGeometry(rect);
    if (m_items.size() < 3)
        return;
    const QRect bounds = contentsRect();
    const Measurement m = measure(double(bounds.width()));
    int rowTop = bounds.top();
    int rowHeight = m.size.height();
    int gap = 16;
    if (m.twoRows) {
        rowHeight = std::max(m.accounts.height(), m.actions.height());
        rowTop = bounds.top() + m.identity.height() + headerRowGap;
        gap = headerRowGap;
        m_items[0]->setGeometry(QRect(bounds.topLeft(), m.identity));
    } else {
        m_items[0]->setGeometry(
            QRect(QPoint(bounds.left(), bounds.top() + (rowHeight - m.identity.height()) / 2), m.identity));
    }
    const auto centred = [&](const QSize& size, int left) {
        return QRect(QPoint(left, rowTop + (rowHeight - size.height()) / 2), size);
    };
    // QRect::right() is one less than left plus width, so the edge is computed by hand.
    const int right = bounds.left() + bounds.width();
    const int actionsLeft = right - m.actions.width();
    if (m.accountsAbove) {
        m_items[1]->setGeometry(QRect(QPoint(right - m.accounts.width(), rowTop), m.accounts));
        m_items[2]->setGeometry(
            QRect(QPoint(actionsLeft, rowTop + m.accounts.height() + headerRowGap), m.actions));
        return;
    }
    // The actions sit at the right edge and the accounts end one gap before them: at width 510,
    // actions of 100 start at 410 and accounts of 150 at 410 - 16 - 150 = 244.
    m_items[2]->setGeometry(centred(m.actions, actionsLeft));
    m_items[1]->setGeometry(centred(m.accounts, actionsLeft - gap - m.accounts.width()));
}

} // namespace mirovanti
