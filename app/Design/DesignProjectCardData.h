#pragma once

#include "app/Design/DesignMigration.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QStringList>
#include <vector>

namespace mirovanti {

class DesignShots;

// What a design's card shows: its artboards, its latest change and the shot
// width its thumbnail prefers. A snapshot, taken when the list refreshes.
struct DesignProjectCardData {
    QStringList artboards; // relative paths, in file-manager order
    QDateTime modified;    // never before the project's `updated`
    int thumbnailWidth = 1200;

    // Walks the design folder (hidden entries and the root's "sessions"
    // left out); blocking, for any thread.
    DesignProjectCardData(const DesignProject& project, const QString& root);

    // The stored shot of the first artboard: at the preferred width, else
    // 1200, 768, 390. A null image when there is none.
    QImage thumbnail(const QString& root, DesignShots& shots) const;

    struct Source {
        DesignProject project;
        QString root;
    };
    // The card data of each design, in order, computed on the thread pool.
    static QFuture<DesignProjectCardData> load(std::vector<Source> sources);

    DesignProjectCardData() = default;
    bool operator==(const DesignProjectCardData&) const = default;
};

} // namespace mirovanti
