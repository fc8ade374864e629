/*
 * Checks the cache of file attributes kept by path: how paths become keys, what it answers after
 * being told that something is present or missing, and which entries a change removes. Entries
 * come in through setPresent() and setMissing(), and leave through drop() for one path or
 * invalidate() for a path and its surroundings.
 */
#include "core/Host/RemoteAttributeCache.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

HostFileAttributes attributesOf(HostFileKind kind)
{
    return HostFileAttributes(kind, 1, std::nullopt, 0644);
}

} // namespace

TEST(RemoteAttributeCache, KeysDropTrailingSlashesOnly)
{
    EXPECT_EQ(RemoteAttributeCache::key(QStringLiteral("/srv/app/")), QStringLiteral("/srv/app"));
    EXPECT_EQ(RemoteAttributeCache::key(QStringLiteral("/srv/app//")), QStringLiteral("/srv/app"));
    // The root keeps its slash; dropping it too would turn the root into the empty path.
    EXPECT_EQ(RemoteAttributeCache::key(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(RemoteAttributeCache::key(QString()), QString());
    // Inner double slashes and dots stay, so two spellings of one folder are two separate entries.
    EXPECT_EQ(RemoteAttributeCache::key(QStringLiteral("/a//b/./c")), QStringLiteral("/a//b/./c"));
}

TEST(RemoteAttributeCache, AnswersFromWhatItWasTold)
{
    RemoteAttributeCache cache;
    EXPECT_EQ(cache.existence(QStringLiteral("/srv/app")), HostExistence::unknown());
    cache.setPresent(QStringLiteral("/srv/app/src"), attributesOf(HostFileKind::Directory));
    cache.setPresent(QStringLiteral("/srv/app/link"), attributesOf(HostFileKind::Symlink));
    cache.setMissing(QStringLiteral("/srv/app/gone"));
    EXPECT_EQ(cache.existence(QStringLiteral("/srv/app/src/")), HostExistence::exists(true));
    // The flag in exists() tells whether it is a directory. A link counts as none, whatever it may
    // point to.
    EXPECT_EQ(cache.existence(QStringLiteral("/srv/app/link")), HostExistence::exists(false));
    EXPECT_EQ(cache.existence(QStringLiteral("/srv/app/gone")), HostExistence::missing());
    // A missing path is a known answer for existence() but has no attributes to give.
    EXPECT_FALSE(cache.attributes(QStringLiteral("/srv/app/gone")));
    EXPECT_EQ(cache.attributes(QStringLiteral("/srv/app/src"))->kind, HostFileKind::Directory);
    cache.drop(QStringLiteral("/srv/app/src/"));
    EXPECT_EQ(cache.existence(QStringLiteral("/srv/app/src")), HostExistence::unknown());
}

TEST(RemoteAttributeCache, AChangeDropsThePathItsParentAndWhatLiesBelow)
{
    // srcx begins with the same letters as src without lying below it, so it catches a comparison
    // by bare prefix.
    const QStringList paths = {"/srv", "/srv/app", "/srv/app/src", "/srv/app/src/main.c", "/srv/app/srcx", "/etc/x"};
    struct Case {
        QString changed;
        QStringList kept;
    };
    // A change of /srv/app/src drops itself, main.c below it and its parent /srv/app, but not
    // /srv, which is two levels up. A change of the root drops everything.
    for (const Case& c : {Case {"/srv/app/src", {"/srv", "/srv/app/srcx", "/etc/x"}},
                          Case {"/srv/app/src/", {"/srv", "/srv/app/srcx", "/etc/x"}},
                          Case {"/srv", {"/etc/x"}}, Case {"/", {}}}) {
        RemoteAttributeCache cache;
        for (const QString& path : paths)
            cache.setPresent(path, attributesOf(HostFileKind::File));
        cache.invalidate(c.changed);
        for (const QString& path : paths)
            EXPECT_EQ(cache.entry(path).has_value(), c.kept.contains(path))
                << c.changed.toStdString() << " " << path.toStdString();
    }
}
