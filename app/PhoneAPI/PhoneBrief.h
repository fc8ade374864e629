#pragma once

// The brief of a project for the phone's voice agent (see
// core/Phone/PhoneBriefText.h), from its live conversations and its files.

#include "core/Phone/PhoneBriefText.h"

#include <QFuture>

namespace mirovanti {

struct Project;

namespace PhoneBrief {

// Reads the conversations on the GUI thread and builds the rest on the
// thread pool. A project on a server is never read from this machine's disk.
QFuture<QString> build(const Project& project, const QDateTime& now);
// The brief from entries the caller read; blocking, any thread.
QString build(const Project& project, const std::vector<PhoneStatus::Entry>& entries, const QDateTime& now);

} // namespace PhoneBrief
} // namespace mirovanti
