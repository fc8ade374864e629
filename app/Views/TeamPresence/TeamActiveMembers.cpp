/*
 * Shows the active members as a column of labels that is built anew whenever the presence reports
 * a change. Each text and the divider are entered in m_tints as they are made, and recolor() gives
 * them their colours from the current palette, after a rebuild and again when the palette changes.
 * The presence is watched, not owned.
 */
#include "app/Views/TeamPresence/TeamActiveMembers.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Team/TeamPresence.h"
#include "app/Views/TeamPresence/TeamInitials.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mirovanti {

TeamActiveMembers::TeamActiveMembers(TeamPresence& presence, QWidget* parent)
    : QWidget(parent)
    , m_presence(&presence)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(9);
    connect(&presence, &TeamPresence::changed, this, &TeamActiveMembers::rebuild);
    rebuild();
}

QLabel* TeamActiveMembers::text(const QString& shown, qreal size, QFont::Weight weight, bool secondary, qreal opacity,
                                QWidget* parent)
{
    auto* label = new QLabel(shown, parent);
    label->setFont(systemFont(size, weight));
    // A member's name is shown as typed, even if it looks like markup.
    label->setTextFormat(Qt::PlainText);
    m_tints << Tint { label, secondary, opacity };
    return label;
}

void TeamActiveMembers::recolor()
{
    for (const Tint& tint : m_tints) {
        if (!tint.widget)
            continue;
        QColor color = tint.secondary ? labelColor(LabelLevel::secondary, palette())
                                      : labelColor(LabelLevel::primary, palette());
        // Multiplied rather than set, because the label colour may be translucent already: an
        // alpha of 0.5 at opacity 0.65 gives 0.325.
        color.setAlphaF(color.alphaF() * tint.opacity);
        QPalette colors = tint.widget->palette();
        colors.setColor(QPalette::WindowText, color);
        tint.widget->setPalette(colors);
    }
}

void TeamActiveMembers::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Setting the labels' palettes sends this event to them and not to this widget, so recolor()
    // does not trigger itself.
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void TeamActiveMembers::rebuild()
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so both are deleted, the widget first
        // while the item can still name it. A member's row takes its labels along as children.
        delete item->widget();
        delete item;
    }
    m_tints.clear();
    if (!m_presence)
        return;
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    // A plain frame line is drawn in the WindowText colour, the role recolor() sets, so the
    // divider can be tinted like the texts.
    divider->setFrameShadow(QFrame::Plain);
    m_tints << Tint { divider, true, 0.3 };
    m_column->addWidget(divider);
    m_column->addWidget(text(QStringLiteral("Active now"), 11, QFont::DemiBold, true, 1, this));
    const QList<PresenceUser>& members = m_presence->members();
    if (members.isEmpty())
        m_column->addWidget(text(QStringLiteral("No teammates active now"), 11, QFont::Normal, true, 0.65, this));
    for (const PresenceUser& member : members) {
        // Claims are matched by user id, so two members with the same name keep separate counts. A
        // member without claims shows "0 files".
        int files = 0;
        for (const RemoteClaim& claim : m_presence->claims())
            files += claim.user.id == member.id ? 1 : 0;
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new TeamInitials(member, row), 0, Qt::AlignVCenter);
        line->addWidget(text(member.name, 11, QFont::Normal, false, 1, row), 1);
        line->addWidget(text(QStringLiteral("%1 files").arg(files), 10, QFont::Normal, true, 0.65, row));
        m_column->addWidget(row);
    }
    if (!m_presence->canWrite()) {
        QLabel* viewer
            = text(QStringLiteral("You are a viewer: you see presence but cannot claim tasks or receive hand-offs"),
                   11, QFont::Normal, true, 1, this);
        viewer->setWordWrap(true);
        m_column->addWidget(viewer);
    }
    // Has to come last: the widgets made above carry no tint until this runs over the finished
    // list.
    recolor();
}

} // namespace mirovanti
