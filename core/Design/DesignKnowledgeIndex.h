#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mirovanti {

// The page listing, fingerprints and addresses the knowledge index is built
// on; the documentation sync and the design project search use them too.
namespace DesignKnowledgeIndex {

// One folder of Markdown pages and how its pages map to web addresses.
struct Source {
    QString root;
    QString library;
    std::optional<QString> urlBase;
    bool stripsExtensionFromURL = false;
    bool operator==(const Source&) const = default;
};

// The relative paths of the ".md" pages under a folder, hidden ones
// skipped, sorted by code point.
QStringList markdownFiles(const QString& folder);
// FNV-1a over the UTF-8 bytes and the byte count: the same in every process.
QString hash(const QString& text);
std::optional<QString> url(const QString& relativePath, const Source& source);
// The quoted terms of a text joined by OR, stop words and one-letter pieces dropped.
QString ftsQuery(const QString& text);

} // namespace DesignKnowledgeIndex
} // namespace mirovanti
