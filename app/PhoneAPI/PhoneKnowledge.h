#pragma once

// Answers the phone's voice agent's questions about a project from its
// memory, its documentation and its commit messages (see
// core/Phone/PhoneKnowledgeText.h).

#include "core/Phone/PhoneKnowledgeText.h"

#include <QFuture>

namespace mirovanti {

struct Project;

namespace PhoneKnowledge {

// At most 1,500 characters; never fails. Runs on the thread pool. A project
// on a server gets the three placeholders: its files are not on this machine.
QFuture<QString> search(const Project& project, const QString& query);
// The same, blocking, for a project folder on this machine.
QString answer(const QString& projectPath, const QString& query);

} // namespace PhoneKnowledge
} // namespace mirovanti
