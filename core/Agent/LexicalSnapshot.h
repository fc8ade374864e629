#pragma once

// The lexical context responder's view of a project folder: its text-like
// files, taken by one walk under fixed ignore rules and the root's
// ".gitignore", capped at a number of files, and reused for 30 seconds per
// root. Any thread.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

namespace mirovanti {

class LexicalSearchIndex;

struct LexicalFile {
    QString path;
    QString relativePath;
    QString name;
    QByteArray haystack; // the lowercased relative path's bytes
    qsizetype nameOffset = 0;

    LexicalFile(const QString& path, const QString& relativePath);
};

struct LexicalIgnoreRules {
    struct Pattern {
        QString glob;
        bool anchored = false;
        bool directoryOnly = false;
        bool operator==(const Pattern&) const = default;
    };
    std::vector<Pattern> patterns;

    LexicalIgnoreRules() = default;
    // Negated lines ("!") are not supported and are dropped.
    explicit LexicalIgnoreRules(const QString& gitignore);
    bool isIgnored(const QString& name, const QString& relativePath, bool isDirectory) const;
    // Whole-subject match, bytes and case exact: "*" stops at "/", "**"
    // crosses it, "?" is one byte but "/". Linear in the pattern times the
    // subject: no backtracking blow-up.
    static bool glob(const QString& pattern, const QString& subject);
};

class LexicalSnapshot {
public:
    LexicalSnapshot(const QString& root, int maxFiles);

    const std::vector<LexicalFile>& files() const { return m_files; }
    bool truncated() const { return m_truncated; }
    const LexicalIgnoreRules& rules() const { return m_rules; }
    const QDateTime& built() const { return m_built; }
    // Built on the first call, once; later calls wait for it and share it.
    std::shared_ptr<const LexicalSearchIndex> searchIndex();

private:
    QString m_root;
    std::vector<LexicalFile> m_files;
    bool m_truncated = false;
    LexicalIgnoreRules m_rules;
    QDateTime m_built;
    std::mutex m_lock;
    std::shared_ptr<const LexicalSearchIndex> m_index;
};

class LexicalIndexCache {
public:
    static constexpr double lifetime = 30.0;
    static constexpr int maxFiles = 20'000;
    static LexicalIndexCache& shared();
    std::shared_ptr<LexicalSnapshot> snapshot(const QString& root);

private:
    std::mutex m_lock;
    QHash<QString, std::shared_ptr<LexicalSnapshot>> m_snapshots;
};

} // namespace mirovanti
