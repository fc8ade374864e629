#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti::MeetKnowledge {

// A short excerpt for the voice agent and where it comes from ("commit",
// "memory · <title>", "docs · <file>").
struct Snippet {
    QString source;
    QString text;
    bool operator==(const Snippet&) const = default;
};

// A file of a project on a server as read for ranking: its snippet's label
// and its text.
struct RemoteFile {
    QString source;
    QString text;
    bool operator==(const RemoteFile&) const = default;
};

// Pure text steps of the meeting's lookups; any thread. Lengths count
// user-perceived characters.

// The search words of a spoken query: lower case, two or more characters, no
// stop words, each once in order of first appearance.
QStringList words(const QString& text);
// Markdown as one line of prose: front matter, code blocks, code-like lines,
// indented code and table rows dropped, heading, quote and emphasis marks removed.
QString clean(const QString& text);
// The files whose best paragraph and label hold the most query words, best
// first (equal scores in file order), at most `limit`.
std::vector<Snippet> rank(const QString& query, const std::vector<RemoteFile>& files, int limit);
// The text cut to an estimated token budget (UTF-8 bytes / 3), at a nearby
// line break when there is one; a cut ends "\n…".
QString fit(const QString& text, int tokens);
// One snippet of each list in turn until `limit` are held.
std::vector<Snippet> interleave(const std::vector<std::vector<Snippet>>& lists, int limit);
// The answer of a knowledge search: labelled data lines, or the sentence that
// nothing matches.
QString render(const std::vector<Snippet>& snippets, const QString& query);
// A reply as one clean line of at most `limit` characters; none when nothing is left.
std::optional<QString> reportLine(const std::optional<QString>& text, int limit);

// The first `count` characters, with "…" in place of the last one kept when
// the text is longer.
QString cut(const QString& text, qsizetype count);

} // namespace mirovanti::MeetKnowledge
