#pragma once

#include "core/Design/DesignKnowledgeIndex.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

// Where the knowledge base's documentation comes from and how its pages are
// named on disk and on the web.
namespace DesignKnowledgeStore {

// The state folder in the support folder, its downloaded pages and its sync stamp and lock.
QString root();
QString corpus();
QString stampPath();
QString lockPath();
// The curated guides among the design resources; none when the build carries none.
std::optional<QString> guides();
// A new, empty index (it lives in memory; the state folder's "index.db" only names it).
std::unique_ptr<DesignKnowledgeIndex> openIndex();

// The documentation origins; the environment may replace them with an https
// origin or an http one on a loopback address.
QString gsapOrigin();
QString motionOrigin();

// The page addresses of a page list, in first-appearance order, each once.
QStringList gsapPages(const QString& list);
QStringList motionPages(const QString& list);
// A page's file path inside its vendor's folder; empty when the address gives none.
QString gsapLocalPath(const QString& address);
QString motionLocalPath(const QString& address);

// What one vendor's sync did: pages listed, pages stored, the addresses that
// failed (the page list itself when it could not be had) and files pruned.
struct SyncReport {
    QString library;
    int pages = 0;
    int written = 0;
    QStringList failed;
    int removed = 0;
    bool operator==(const SyncReport&) const = default;
};

// One documentation source to fetch into the corpus folder named after its library.
struct Vendor {
    QString library;
    QString indexURL;
    QStringList (*pages)(const QString& list);
    QString (*localPath)(const QString& address);
    bool acceptsMarkdown;
};

// GSAP, then Motion, at the origins of this moment.
std::vector<Vendor> vendors();
// Syncs each vendor in turn into its folder of the corpus; blocks until done.
// The downloads wait in event loops of their own, so the process needs its
// QCoreApplication, and the calling thread must not be one that serves them.
std::vector<SyncReport> sync(const QString& corpus, const std::vector<Vendor>& vendors);
// One download, up to three attempts; none when every attempt failed.
std::optional<QByteArray> fetch(const QString& address, bool markdown);

// The folders the index reads: the guides when there are any, then the two vendors.
std::vector<DesignKnowledgeIndex::Source> sources(const QString& corpus, const std::optional<QString>& guides);

} // namespace DesignKnowledgeStore
} // namespace mirovanti
