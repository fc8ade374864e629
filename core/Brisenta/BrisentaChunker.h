#pragma once

// Cuts a design folder file into the titled chunks of the design memory:
// artboards into their visual sections (or windows of 120 lines), the design
// system into its panels, Markdown into its "## " sections. Pure: it reads
// nothing and keeps nothing.

#include "core/Foundation/EnumNames.h"

#include <QString>
#include <vector>

namespace mirovanti {

enum class BrisentaChunkKind { component, artboard, decision, brief, feedback };

template <> struct EnumNames<BrisentaChunkKind> {
    static constexpr std::pair<BrisentaChunkKind, const char*> table[] = {
        { BrisentaChunkKind::component, "component" },
        { BrisentaChunkKind::artboard, "artboard" },
        { BrisentaChunkKind::decision, "decision" },
        { BrisentaChunkKind::brief, "brief" },
        { BrisentaChunkKind::feedback, "feedback" },
    };
};

struct BrisentaRawChunk {
    BrisentaChunkKind kind;
    QString title;
    // The lines joined by "\n", trimmed at both ends.
    QString body;
    // 1-based inclusive line numbers, "first-last".
    QString span;

    bool operator==(const BrisentaRawChunk&) const = default;
};

namespace BrisentaChunker {

// `relPath` is relative to the design folder; only its file name decides
// the cutting. Chunks come in file order.
std::vector<BrisentaRawChunk> chunk(const QString& relPath, const QString& content);

} // namespace BrisentaChunker
} // namespace mirovanti
