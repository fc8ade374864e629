#pragma once

// A very long user message as the transcript pages it: whether a text is long
// enough to be shown paged, its pages and its line count.

#include <QString>
#include <vector>

namespace mirovanti {

struct PastedTextPages {
    // Unicode scalars per page; every page but the last is full.
    static constexpr int pageScalars = 2048;
    // UTF-8 bytes from which a user text is shown paged.
    static constexpr int largeTextBytes = 16384;

    std::vector<QString> pages;
    // One more than the line breaks (CR LF counts once).
    int lines = 1;

    // Walks the whole text; meant for a background thread.
    static PastedTextPages of(const QString& text);
    // Counts at most the first `largeTextBytes` bytes.
    static bool isLarge(const QString& text);
};

} // namespace mirovanti
