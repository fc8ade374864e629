#pragma once

#include "core/Design/DesignKnowledgeIndex.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

// Where the knowledge base's documentation comes from and how its pages are
// named on disk and on the web.
namespace DesignKnowledgeStore {

// The documentation origins; the environment may replace them with an https
// origin or an http one on a loopback address.
QString gsapOrigin();
QString motionOrigin();

// The page addresses of a page list, in first-appearance order, each once.
QStringList gsapPages(const QString& list);
QStringList motionPages(const QString& list);
// A page's file path inside its vendor's folder; empty when the address gives none.
QString gsapLocalPath(const QString& address);
QString motionLocalPath(const QString& address);

// The folders the index reads: the guides when there are any, then the two vendors.
std::vector<DesignKnowledgeIndex::Source> sources(const QString& corpus, const std::optional<QString>& guides);

} // namespace DesignKnowledgeStore
} // namespace mirovanti
