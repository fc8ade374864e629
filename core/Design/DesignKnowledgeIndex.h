#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace mirovanti {

// A knowledge chunk as stored and as a search returns it.
struct DesignKnowledgeHit {
    QString id;
    QString library;
    QString kind;
    QString title;
    std::optional<QString> url;
    double score = 1.0;
    QString body;
    bool operator==(const DesignKnowledgeHit&) const = default;
};

// What the knowledge index holds.
struct DesignKnowledgeStatus {
    int files = 0;
    int chunks = 0;
    std::map<QString, int> byLibrary;
    std::optional<QDateTime> lastIndexed;
    bool operator==(const DesignKnowledgeStatus&) const = default;
};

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
