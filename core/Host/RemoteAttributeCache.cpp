/*
 * Remembers for each remote path whether it is present or missing, in one hash behind one mutex.
 * Paths go through key() on the way in and out, so "/a/" and "/a" share an entry. A path without
 * an entry is unknown, which is not the same as missing.
 */
#include "core/Host/RemoteAttributeCache.h"

namespace mirovanti {

QString RemoteAttributeCache::key(const QString& path)
{
    // "/srv/app//" becomes "/srv/app" and "//" becomes "/"; an empty path stays empty.
    QString key = path;
    while (key.size() > 1 && key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

std::optional<RemoteAttributeCache::Entry> RemoteAttributeCache::entry(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.constFind(key(path));
    if (found == m_entries.constEnd())
        return std::nullopt;
    // Copied out under the lock, so the caller holds nothing that a later insert could move.
    return *found;
}

void RemoteAttributeCache::setPresent(const QString& path, const HostFileAttributes& attributes)
{
    std::lock_guard lock(m_mutex);
    m_entries.insert(key(path), attributes);
}

void RemoteAttributeCache::setMissing(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_entries.insert(key(path), Missing {});
}

// Forgets this one entry; its parent and the paths below it stay, unlike with invalidate().
void RemoteAttributeCache::drop(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_entries.remove(key(path));
}

void RemoteAttributeCache::invalidate(const QString& path)
{
    const QString changed = key(path);
    const qsizetype slash = changed.lastIndexOf(QLatin1Char('/'));
    // "/a" and a path without a slash both get "/" as parent. key() cleans up doubled slashes:
    // "/a//b" gives "/a/", then "/a".
    const QString parent = slash <= 0 ? QStringLiteral("/") : key(changed.left(slash));
    // The added slash limits the match to real descendants: "/a/b" drops "/a/b/c" but keeps
    // "/a/bc". The root stays as it is, since "//" would miss its children.
    const QString prefix = changed == QLatin1String("/") ? changed : changed + QLatin1Char('/');
    std::lock_guard lock(m_mutex);
    m_entries.remove(changed);
    m_entries.remove(parent);
    m_entries.removeIf([&](const QHash<QString, Entry>::iterator& item) { return item.key().startsWith(prefix); });
}

void RemoteAttributeCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

HostExistence RemoteAttributeCache::existence(const QString& path) const
{
    const std::optional<Entry> found = entry(path);
    if (!found)
        return HostExistence::unknown();
    if (const auto* attributes = std::get_if<HostFileAttributes>(&*found))
        return HostExistence::exists(attributes->kind == HostFileKind::Directory);
    return HostExistence::missing();
}

std::optional<HostFileAttributes> RemoteAttributeCache::attributes(const QString& path) const
{
    const std::optional<Entry> found = entry(path);
    if (found && std::holds_alternative<HostFileAttributes>(*found))
        return std::get<HostFileAttributes>(*found);
    // Missing and unknown paths look alike here; existence() tells them apart.
    return std::nullopt;
}

} // namespace mirovanti
