#pragma once

#include <QString>
#include <QStringList>

namespace mirovanti {

// The standing instructions of the design studio's agent.
namespace DesignPrompts {

// `root`: the design folder; `linkedFolders`: read-only context folders, in
// order; `mcpAvailable`: the session has the design-studio and
// design-knowledge servers; `teamAvailable`: the design team tools are there.
QString briefing(const QString& root, const QStringList& linkedFolders, bool mcpAvailable, bool teamAvailable);

} // namespace DesignPrompts
} // namespace mirovanti
