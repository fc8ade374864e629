#pragma once

// Where a person hands the shown thread to a teammate: a submenu of the
// team's editors and owners, filled when it opens.

#include "app/Brisenta/BrisentaCloud.h"

#include <functional>

class QMenu;

namespace mirovanti {

class HandoffSender;
class HarnessSession;
struct Project;

namespace HandoffTeammatesMenu {

using Members = std::function<void(const QString& teamID, std::function<void(QList<BrisentaMember>)> done)>;

// Adds "Hand Off to Teammate" to `menu`, enabled only for a thread in its own
// workspace of a team project while signed in. Choosing a member starts the
// hand-off; a refusal is shown in an alert.
QMenu* add(QMenu& menu, HarnessSession* session, const Project& project, HandoffSender& sender, Members members = {});

} // namespace HandoffTeammatesMenu

} // namespace mirovanti
