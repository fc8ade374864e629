/*
 * Works out card data from a design's files in a fixed order: the artboards are listed first, the
 * first of them decides the thumbnail width, and a recursive walk then raises the modification
 * date. load() runs that constructor on pool threads. thumbnail() is called later on the finished
 * value and asks for shots of that same first artboard.
 */
#include "app/Design/DesignProjectCardData.h"

#include "app/Design/DesignShots.h"
#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignPages.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>

namespace mirovanti {

namespace {

// The latest modification of a regular file below the folder, hidden entries
// left out and, at the root, the design's chat sessions. Links are not
// followed; entries that cannot be read are skipped.
void latestChange(HostFiles& files, const QString& folder, bool atRoot, qint64& latestMs)
{
    std::vector<HostFileEntry> entries;
    try {
        entries = files.list(folder);
    } catch (const std::exception&) {
        // Ends only this branch of the walk; the latest time found so far stays in latestMs.
        return;
    }
    for (const HostFileEntry& entry : entries) {
        // Only the root's own sessions folder is skipped: a folder artboards/sessions would still
        // count.
        if (entry.name.startsWith(QLatin1Char('.')) || (atRoot && entry.name == QLatin1String("sessions")))
            continue;
        if (entry.attributes.kind == HostFileKind::File && entry.attributes.modified)
            latestMs = std::max(latestMs, entry.attributes.modified->toMSecsSinceEpoch());
        else if (entry.attributes.kind == HostFileKind::Directory)
            latestChange(files, entry.path, false, latestMs);
    }
}

} // namespace

DesignProjectCardData::DesignProjectCardData(const DesignProject& project, const QString& root)
    : artboards(DesignArtboards::list(root))
    , modified(project.updated)
{
    std::optional<DesignDevice> device;
    if (!artboards.isEmpty())
        device = DesignPages::device(artboards.first(), root);
    thumbnailWidth = device.value_or(project.device).width();

    if (root.isEmpty())
        return;
    // Files can only move the date forward: with `updated` at 5000 ms, a file from 4000 changes
    // nothing and one from 7000 gives 7000.
    qint64 latestMs = modified.toMSecsSinceEpoch();
    HostFiles files(LocalHost::shared(), root);
    latestChange(files, root, true, latestMs);
    if (latestMs > modified.toMSecsSinceEpoch())
        modified = QDateTime::fromMSecsSinceEpoch(latestMs, Qt::UTC);
}

QImage DesignProjectCardData::thumbnail(const QString& root, DesignShots& shots) const
{
    if (artboards.isEmpty())
        return {};
    // A preferred width of 768 gives the order 768, 1200, 390, so no width is asked for twice.
    std::vector<int> widths {thumbnailWidth};
    for (const int width : {1200, 768, 390})
        if (width != thumbnailWidth)
            widths.push_back(width);
    for (const int width : widths) {
        QImage image = shots.image(root, artboards.first(), width);
        if (!image.isNull())
            return image;
    }
    return {};
}

QFuture<DesignProjectCardData> DesignProjectCardData::load(std::vector<Source> sources)
{
    return QtConcurrent::mapped(std::move(sources),
                                [](const Source& source) { return DesignProjectCardData(source.project, source.root); });
}

} // namespace mirovanti
