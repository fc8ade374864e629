#pragma once

#include <QFuture>
#include <QString>
#include <memory>
#include <vector>

namespace mirovanti {

class ProjectHost;

// Which entries of a project folder the editor leaves out: 28 names that are
// never shown, then the patterns of the root's ".gitignore", the last
// matching one winning.
struct IgnoreRules {
    struct Pattern {
        QString glob; // never empty
        bool negated = false; // "!": a match un-ignores
        bool directoryOnly = false; // trailing "/"
        bool anchored = false; // holds a "/": matched against the root-relative path
        bool operator==(const Pattern&) const = default;
    };

    std::vector<Pattern> patterns;

    // `relativePath` is below the root, without a leading "/".
    bool isIgnored(const QString& name, const QString& relativePath, bool isDirectory) const;
    static IgnoreRules parse(const QString& text);
    // The root's ".gitignore" read through a host that answers at once (this
    // machine); none for any other host, a missing file or one that is not UTF-8.
    static IgnoreRules load(const QString& root, ProjectHost& host);
    // The same through any host, read and parsed off the main thread; never fails.
    static QFuture<IgnoreRules> loadAsync(const QString& root, std::shared_ptr<ProjectHost> host);
    // `load` kept per host and root for the whole process, read again only
    // when the file's modification date changes; none for a host that does
    // not answer at once. Any thread.
    static IgnoreRules cached(const QString& root, ProjectHost& host);
};

} // namespace mirovanti
