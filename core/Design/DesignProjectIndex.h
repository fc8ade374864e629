#pragma once

// The search behind `design_search`: one in-memory chunk index per design
// root for the life of the process, brought up to date from the design's
// files at every search (a file is read again only when its stamp changed,
// and chunked again only when its hash changed) and ranked by BM25. Nothing is written to disk. Safe to use from
// several threads: each root's cache is locked for a whole rebuild or search.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace mirovanti {

struct DesignProjectHit {
    QString path;
    int line = 1;
    QString title;
    QString body;
    bool operator==(const DesignProjectHit&) const = default;
};

class DesignProjectIndex {
public:
    struct Chunk {
        int line = 1;
        QString title;
        QString body;
        bool operator==(const Chunk&) const = default;
    };

    static inline const QStringList fixedFiles {QStringLiteral("brief.md"), QStringLiteral("memory.md"),
                                                QStringLiteral("theme.json"), QStringLiteral("design-system.tsx"),
                                                QStringLiteral("pages.json")};
    static constexpr int window = 40;
    static inline const QString databasePath = QStringLiteral(".index/project.db");

    // `path` is the design root with databasePath appended; one cache per standardized path.
    explicit DesignProjectIndex(const QString& path);

    static QStringList files(const QString& root);
    static std::vector<Chunk> chunks(const QString& text, const QString& path);
    // The number of files chunked anew.
    int rebuild(const QString& root);
    std::vector<DesignProjectHit> search(const QString& query, int limit);
    // The hash each indexed file was chunked at, by path.
    std::vector<std::pair<QString, QString>> indexedHashes() const;

    // The state shared by every handle of one root.
    struct Cache;

private:
    std::shared_ptr<Cache> m_cache;
};

} // namespace mirovanti
