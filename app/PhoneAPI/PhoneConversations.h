#pragma once

// The phone's view of the agent conversations: every project's current one
// and the threads of one project.

#include "core/Phone/PhoneRequest.h"

#include <QFuture>
#include <optional>

namespace mirovanti {

class HarnessSession;
struct Project;

namespace PhoneAPI {

// {"harnesses": the card of each project's live conversation, in store
// order}; a project without one is left out and none is made.
PhoneResponse harnesses();
// {"harness", "sessions", "threads", "selected"}: the rows of the project's
// top-level conversations and of the threads below them, meetings left out.
PhoneResponse harnessThreads(const PhoneRequest& request);

// A page of a conversation's rows: the newest, those after "after", or those
// before "before" (older ones from the archive or the host); a quick tail
// read from disk when none are in memory.
QFuture<PhoneResponse> harnessItems(const PhoneRequest& request);
// One row in memory, whole; a row only on disk is not looked up.
PhoneResponse harnessItem(const PhoneRequest& request);
// POST: a new conversation of the project (not selected) with full access,
// given the first message when there is one; the thread row.
PhoneResponse harnessNew(const PhoneRequest& request);
// The card of the project's selected conversation; one made or restored now
// without rows takes the project's Claude log (read on the thread pool).
QFuture<PhoneResponse> harnessOpen(const PhoneRequest& request);
// The card of the project's selected conversation with its newest rows.
PhoneResponse harnessHome(const PhoneRequest& request);
// The card; with `before`, a page of the rows in memory (a restore of an
// empty conversation starts); without it and without rows, the last `tail`
// rows read from disk, marked partial.
PhoneResponse homeResponse(HarnessSession& conversation, const Project& project, const std::optional<QString>& wanted,
    const std::optional<QString>& before, int tail = 40);

} // namespace PhoneAPI
} // namespace mirovanti
