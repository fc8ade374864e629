#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace mirovanti {

// What is uploaded for a shared design root: one JSON document with every page
// as a self-contained preview, and the root's images named by their content.
struct DesignShareBundle {
    struct Asset {
        QString name; // in the root's assets/ folder
        QString file; // "<sha256 hex>.<lower-case extension>"
        QByteArray data;
        bool operator==(const Asset&) const = default;
    };

    static constexpr qint64 assetLimit = 10 * 1024 * 1024;
    static constexpr int assetCount = 300;

    QByteArray json;
    std::vector<Asset> assets; // in name order
    QStringList skipped; // empty, oversized or surplus images

    // Never fails: whatever cannot be read is left out. Reads files only; any
    // thread (callers hold the publication lock around it).
    static DesignShareBundle build(const QString& root);
    // SHA-256 of `json`, lower-case hex.
    QString digest() const;
};

} // namespace mirovanti
