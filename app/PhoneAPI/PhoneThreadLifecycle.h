#pragma once

// What the phone does to a project's threads as wholes: opens a plain or an
// agent thread, closes, integrates and compacts one, and takes back a
// message still waiting in a conversation's queue.

#include "core/Phone/PhoneRequest.h"

#include <QFuture>

namespace mirovanti::PhoneAPI {

// The new thread's row: under "parent" (a sibling when it names a thread),
// with "kind", "title", "text" and the body's "attachments", or run by "agent" once the definitions were read.
QFuture<PhoneResponse> threadOpen(const PhoneRequest& request);
// {"closed", "selected"}: the project's conversation selected next.
PhoneResponse threadClose(const PhoneRequest& request);
// {"integrated": true} once an isolated thread's changes reached the project.
QFuture<PhoneResponse> threadIntegrate(const PhoneRequest& request);
// {"conversation", "compacted", "handoff", "compaction", "archivedRows", "hasEarlier"}.
QFuture<PhoneResponse> threadCompact(const PhoneRequest& request);
// {"removed": true, "queued"}: the person's queued turn "id" cancelled.
PhoneResponse harnessUnqueue(const PhoneRequest& request);

} // namespace mirovanti::PhoneAPI
