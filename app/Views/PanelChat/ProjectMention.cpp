/*
 * Finds a project mention at the end of typed text, picks the projects that fit it, and draws them
 * as a list to choose from. query yields the part after the "@", matches turns that into a short
 * ranked selection, and ProjectMentionList shows the projects it is given. Painting and clicking
 * share rowRect, so a click lands on the row drawn there.
 */
#include "app/Views/PanelChat/ProjectMention.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"

#include <QMouseEvent>
#include <QPainter>

namespace mirovanti {

namespace ProjectMention {

// "ask @web" gives start 4 and query "web", and a lone "@" gives an empty query. "me@web" and
// "@web now" give none.
std::optional<Mention> query(const QString& text)
{
    const qsizetype at = text.lastIndexOf(u'@');
    if (at < 0)
        return std::nullopt;
    if (at > 0 && !text[at - 1].isSpace())
        return std::nullopt;
    const QString query = text.mid(at + 1);
    if (std::any_of(query.begin(), query.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    return Mention { at, query };
}

std::vector<Project> matches(const QString& query, const std::vector<Project>& projects)
{
    std::vector<Project> out;
    if (query.isEmpty()) {
        out.assign(projects.begin(), projects.begin() + std::min<size_t>(maximumMatches, projects.size()));
        return out;
    }
    // Lower case on both sides makes the match ignore case. For "we", the list Tower, Web becomes
    // Web, Tower.
    const QString wanted = query.toLower();
    std::vector<Project> containing;
    for (const Project& project : projects) {
        const QString name = project.name.toLower();
        if (name.startsWith(wanted))
            out.push_back(project);
        else if (name.contains(wanted))
            containing.push_back(project);
    }
    out.insert(out.end(), containing.begin(), containing.end());
    // Cut only after both groups are joined, so a name beginning with the query is not crowded out
    // by earlier names that merely contain it.
    if (out.size() > size_t(maximumMatches))
        out.resize(maximumMatches);
    return out;
}

} // namespace ProjectMention

ProjectMentionList::ProjectMentionList(std::vector<Project> projects, int selection, QColor tint,
    std::function<void(const Project&)> choose, QWidget* parent)
    : QWidget(parent)
    , m_projects(std::move(projects))
    , m_selection(selection)
    , m_tint(std::move(tint))
    , m_choose(std::move(choose))
{
}

// The index is not checked; one outside the list simply highlights no row.
void ProjectMentionList::setSelection(int selection)
{
    m_selection = selection;
    update();
}

int ProjectMentionList::rowHeight() const
{
    // Measured in the selected row's semi-bold font, so the height is the same whichever row is
    // selected.
    return int(QFontMetricsF(systemFont(12, QFont::DemiBold)).height()) + 10;
}

QRect ProjectMentionList::rowRect(int index) const
{
    // The first pixel belongs to the line along the top. With rows 25 px high, row 2 starts at 51.
    return { 0, 1 + index * rowHeight(), width(), rowHeight() };
}

QSize ProjectMentionList::sizeHint() const
{
    return { 320, 1 + int(m_projects.size()) * rowHeight() };
}

void ProjectMentionList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < int(m_projects.size()); ++i)
        if (rowRect(i).contains(event->position().toPoint())) {
            // Called without a check, so the list must be built with a callback.
            m_choose(m_projects[size_t(i)]);
            return;
        }
}

void ProjectMentionList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const QColor primary = labelColor(LabelLevel::primary, colors);
    painter.fillRect(rect(), withOpacity(primary, 0.04));
    painter.fillRect(QRectF(0, 0, width(), 1), withOpacity(primary, 0.1 * 0.5));
    for (int i = 0; i < int(m_projects.size()); ++i) {
        const Project& project = m_projects[size_t(i)];
        const QRect row = rowRect(i);
        const bool selected = i == m_selection;
        if (selected)
            painter.fillRect(row, withOpacity(m_tint, 0.18));
        qreal x = row.left() + 12;
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemColor(project.tint, colors));
        painter.drawEllipse(QRectF(x, row.center().y() - 2.5, 6, 6));
        x += 6 + 7;
        const QFont nameFont = systemFont(12, selected ? QFont::DemiBold : QFont::Normal);
        // In a row 320 px wide, right is 303 and the name starts at 25. A 100 px name leaves the
        // path the space from 132 to 303.
        const qreal right = row.right() - 12 - 4;
        const qreal nameWidth = std::min(QFontMetricsF(nameFont).horizontalAdvance(project.name), right - x);
        painter.setFont(nameFont);
        painter.setPen(primary);
        painter.drawText(QRectF(x, row.top(), nameWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(nameFont).elidedText(project.name, Qt::ElideRight, nameWidth));
        x += nameWidth + 7;
        // A name that fills the row leaves no room for the path.
        if (x >= right)
            continue;
        const QFont pathFont = systemFont(10);
        painter.setFont(pathFont);
        painter.setPen(labelColor(LabelLevel::secondary, colors));
        // The path is shortened on the left, so its end stays readable.
        painter.drawText(QRectF(x, row.top(), right - x, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(pathFont).elidedText(project.displayPath(), Qt::ElideLeft, right - x));
    }
}

} // namespace mirovanti
