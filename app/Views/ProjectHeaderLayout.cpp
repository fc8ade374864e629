/*
 * Lays out exactly three items on one row or two, depending on the width. measure decides the rows
 * and sizes, and the size hints, heightForWidth and setGeometry all draw on it, so the height
 * promised and the places given agree. Results are kept per width until invalidate, which adding
 * or taking an item also calls.
 */
#include "Views/ProjectHeaderLayout.h"

#include <QWidget>

namespace mirovanti {

namespace {

QSize headerChildSize(QLayoutItem* item, int width)
{
    const QSize ideal = item->sizeHint();
    // Never wider than the ideal and never negative; an item that wraps then reports the greater
    // height it needs at the reduced width.
    const int w = std::min(ideal.width(), std::max(0, width));
    const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : ideal.height();
    return {w, h};
}

} // namespace

ProjectHeaderLayout::ProjectHeaderLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

ProjectHeaderLayout::~ProjectHeaderLayout()
{
    // A QLayout owns its items, but the base class doesn't know this list, so they are deleted
    // here.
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
    // The item leaves the list undeleted, and the caller owns it from here on.
    QLayoutItem* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    invalidate();
    return item;
}

void ProjectHeaderLayout::invalidate()
{
    // The kept sizes come from the items' hints, so they are stale as soon as an item changes.
    m_measurements.clear();
    QLayout::invalidate();
}

ProjectHeaderLayout::Measurement ProjectHeaderLayout::measure(int width) const
{
    if (m_items.size() != 3)
        return {};
    const QSize identity = m_items[0]->sizeHint(), accounts = m_items[1]->sizeHint(), actions = m_items[2]->sizeHint();
    // With widths of 200, 150 and 100 this is 510: a width of 510 still gets one row, 509 gets
    // two.
    const int oneRow = identity.width() + accounts.width() + actions.width() + 60;
    // Zero stands for "no width given" and yields the ideal single row, which sizeHint relies on.
    const int working = width > 0 ? width : oneRow;
    const auto known = m_measurements.constFind(working);
    if (known != m_measurements.cend())
        return *known;
    Measurement m;
    m.actions = actions;
    if (working < oneRow) {
        m.twoRows = true;
        m.identity = headerChildSize(m_items[0], working);
        // The actions keep their ideal width. At a width of 400 with actions of 100, the accounts
        // get at most 280.
        m.accounts = headerChildSize(m_items[1], std::max(0, working - actions.width() - 20));
        m.size = {working, m.identity.height() + 10 + std::max(m.accounts.height(), actions.height())};
    } else {
        m.identity = identity;
        m.accounts = accounts;
        m.size = {working, std::max({identity.height(), accounts.height(), actions.height()})};
    }
    // Dragging a window edge brings a new width at each step, so the store is emptied at eight
    // entries instead of growing.
    if (m_measurements.size() >= 8)
        m_measurements.clear();
    m_measurements.insert(working, m);
    return m;
}

QSize ProjectHeaderLayout::sizeHint() const
{
    return measure(0).size;
}

QSize ProjectHeaderLayout::minimumSize() const
{
    // A minimum width of 0 lets the window get narrow enough for the second row to be used.
    return {0, measure(0).size.height()};
}

int ProjectHeaderLayout::heightForWidth(int width) const
{
    return measure(width).size.height();
}

void ProjectHeaderLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (m_items.size() != 3)
        return;
    const Measurement m = measure(rect.width());
    const int rowTop = m.twoRows ? rect.top() + m.identity.height() + 10 : rect.top();
    const int rowHeight = m.twoRows ? std::max(m.accounts.height(), m.actions.height()) : m.size.height();
    const int gap = m.twoRows ? 10 : 16;
    const auto centred = [&](const QSize& size) { return rowTop + (rowHeight - size.height()) / 2; };
    m_items[0]->setGeometry(QRect(QPoint(rect.left(), m.twoRows ? rect.top() : centred(m.identity)), m.identity));
    // QRect::right is left + width - 1, so 1 is added to make the actions end flush with the edge.
    const int actionsLeft = rect.right() + 1 - m.actions.width();
    m_items[2]->setGeometry(QRect(QPoint(actionsLeft, centred(m.actions)), m.actions));
    m_items[1]->setGeometry(QRect(QPoint(actionsLeft - gap - m.accounts.width(), centred(m.accounts)), m.accounts));
}

} // namespace mirovanti
