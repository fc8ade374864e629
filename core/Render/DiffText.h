#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace mirovanti {

// The one reader of unified diffs, and the line diff of two texts. Pure
// functions over text; every line keeps its raw text, sign included.
struct DiffText {
    struct Line {
        enum class Kind { added, removed, context, marker };
        Kind kind = Kind::context;
        QString text;
        bool operator==(const Line&) const = default;
    };

    // One numbered line; `id` is its position in the list it came from.
    struct Row {
        int id = 0;
        Line line;
        std::optional<int> old;
        std::optional<int> new_;
        bool operator==(const Row&) const = default;
    };

    struct Stat {
        int added = 0;
        int removed = 0;
        bool operator==(const Stat&) const = default;
    };

    // One line per input line. Inside a hunk whose header gives its line
    // counts, "---" and "+++" lines are removed and added content, not headers.
    static QList<Line> parse(const QString& text);
    // Whether the text holds a hunk header ("@@ ... @@").
    static bool isUnifiedDiff(const QString& text);
    // Longest-common-subsequence line diff; beyond 250,000 line pairs the old
    // lines are all removed and the new ones all added.
    static QList<Line> between(const QString& old, const QString& new_);
    static QList<Row> rows(const QList<Line>& lines);
    static Stat stat(const QList<Line>& lines);
    // The changed file named by the file header lines, without git's "b/".
    static std::optional<QString> fileName(const QList<Line>& lines);
};

} // namespace mirovanti
