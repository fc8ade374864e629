#pragma once

#include <QString>

// How another part of the program asks the design section for its new-design
// sheet: set `pending`, then post `notification` on NotificationCenter::shared().
// The design section reads and clears `pending` each time it comes on screen
// and each time the notification arrives, and opens the sheet when it was set;
// a hidden section leaves the flag alone. Main thread.
namespace mirovanti::DesignNewProjectRequest {

inline const QString notification = QStringLiteral("Mirovanti.designNewProjectRequest");
inline bool pending = false;

} // namespace mirovanti::DesignNewProjectRequest
