#include "app/Views/TeamPresence/TeamPresencePopover.h"

#include "app/Views/TeamPresence/TeamActiveMembers.h"
#include "app/Views/TeamPresence/TeamThreadRows.h"

#include <QVBoxLayout>

namespace mirovanti {

TeamPresencePopover::TeamPresencePopover(TeamPresence& presence, QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(300);
    // The thread rows keep an inset of their own: they line up with the
    // members when the popover's margin makes up the rest.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 8, 2, 2);
    column->setSpacing(4);
    auto* members = new TeamActiveMembers(presence, this);
    members->setContentsMargins(10, 0, 10, 4);
    column->addWidget(members);
    column->addWidget(new TeamThreadRows(presence, this));
}

TeamPresencePopover* TeamPresencePopover::open(TeamPresence& presence, QWidget* anchor)
{
    auto* popover = new TeamPresencePopover(presence, anchor);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->adjustSize();
    popover->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    popover->show();
    return popover;
}

} // namespace mirovanti
