#include "app/Design/DesignProjectCardData.h"

#include "app/Design/DesignShots.h"
#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignPages.h"

#include <QtConcurrent/QtConcurrentMap>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// The latest modification of a regular file below the open folder, hidden
// entries left out and, at the root, the design's chat sessions. Links are
// not followed; entries that cannot be read are skipped.
void latestChange(int folder, bool atRoot, qint64& latestMs)
{
    DIR* listing = fdopendir(folder);
    if (!listing) {
        close(folder);
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        if (atRoot && qstrcmp(name, "sessions") == 0)
            continue;
        struct stat info;
        if (fstatat(dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode)) {
            latestMs = std::max(latestMs, qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
        } else if (S_ISDIR(info.st_mode)) {
            const int child = openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                latestChange(child, false, latestMs);
        }
    }
    closedir(listing);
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

    const int folder = open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    qint64 latestMs = modified.toMSecsSinceEpoch();
    latestChange(folder, true, latestMs);
    if (latestMs > modified.toMSecsSinceEpoch())
        modified = QDateTime::fromMSecsSinceEpoch(latestMs, Qt::UTC);
}

QImage DesignProjectCardData::thumbnail(const QString& root, DesignShots& shots) const
{
    if (artboards.isEmpty())
        return {};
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
