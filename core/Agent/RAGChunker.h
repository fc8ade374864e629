#pragma once

// Cuts one source file into declaration-shaped chunks: a declaration line
// starts a chunk once the running one has substance (its comments and
// attributes travel with it), else a blank line past a soft size or a hard
// size ends one. Code chunks get a header naming the declaration with its
// enclosing types. Pure; any thread.

#include "core/Agent/RAGTerms.h"

#include <QString>
#include <optional>
#include <vector>

namespace mirovanti::RAGChunker {

struct SourceFile {
    QString path; // relative to the index's root
    QString text;
};

struct ChunkDraft {
    QString reuseKey; // path, "|" and 24 hex digits of the content's SHA-256
    QString path;
    int startLine = 0;
    int endLine = 0;
    QString text;
    RAGTerms::TermIndex terms;
    QString descriptor;
    float proseFactor = 1;
    QString header;
};

struct Declaration {
    QString keyword;
    QString name;
    bool operator==(const Declaration&) const = default;
};

// The lowercase extensions of source code.
bool isCodeExtension(const QString& extension);
std::vector<ChunkDraft> chunk(const SourceFile& file, const QString& headerOverride, bool single);
std::optional<Declaration> declaration(const QString& line);
QString identifier(const QString& word);
int braceDelta(const QString& line);

} // namespace mirovanti::RAGChunker
