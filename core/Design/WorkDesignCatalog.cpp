#include "core/Design/WorkDesignCatalog.h"

#include "core/Foundation/Json.h"
#include "core/Host/HostFiles.h"

#include <QtDebug>
#include <algorithm>
#include <set>

namespace mirovanti {

// ---- Failures ---------------------------------------------------------------------------------

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::invalidName(const QString& name)
{
    return {Kind::invalidName, QStringLiteral("Invalid design name: ") + name};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::malformed(const QString& detail)
{
    return {Kind::malformed, QStringLiteral("Invalid design metadata: ") + detail};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::duplicateID(const QUuid& id)
{
    return {Kind::duplicateID, QStringLiteral("Duplicate design UUID: ") + uuidText(id)};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::missing(const QUuid& id)
{
    return {Kind::missing, QStringLiteral("Design unavailable: ") + uuidText(id)};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::unsafePath(const QString& path)
{
    return {Kind::unsafePath, QStringLiteral("Unsafe design path: ") + path};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::wrongHost()
{
    return {Kind::wrongHost, QStringLiteral("Design context belongs to a different host.")};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::busy()
{
    return {Kind::busy, QStringLiteral("Finish the active design turn before changing its folder.")};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::unavailable()
{
    return {Kind::unavailable, QStringLiteral("Design operation unavailable on this host.")};
}

// ---- The catalog ------------------------------------------------------------------------------

WorkDesignCatalog::WorkDesignCatalog(const QString& workRoot, std::shared_ptr<ProjectHost> host,
                                     const QUuid& workProjectID)
    : m_context(workProjectID, host->id(), workRoot, std::nullopt, std::nullopt)
    , m_host(std::move(host))
{
}

WorkDesignContext WorkDesignCatalog::context(const DesignMetadata& design) const
{
    WorkDesignContext out;
    out.workProjectID = m_context.workProjectID;
    out.hostID = m_host->id();
    out.workRoot = standardizedDesignPath(m_context.workRoot);
    out.designID = design.id;
    out.designRoot = directory() + QLatin1Char('/') + design.name;
    return out;
}

std::vector<DesignMetadata> WorkDesignCatalog::list(HostFiles& files, bool includeRemoved) const
{
    const QString catalog = directory();
    if (checkDirectory(files, catalog, true))
        return {}; // no designs yet
    struct Found {
        DesignMetadata design;
        bool removed;
    };
    std::vector<Found> found;
    int skipped = 0;
    for (const HostFileEntry& entry : files.list(catalog)) {
        if (entry.name.startsWith(QLatin1Char('.')))
            continue;
        if (entry.attributes.kind == HostFileKind::Symlink)
            throw Failure::unsafePath(entry.path);
        if (entry.attributes.kind != HostFileKind::Directory)
            continue;
        const QString folder = catalog + QLatin1Char('/') + entry.name;
        try {
            if (files.stat(folder + QStringLiteral("/design.json")).kind != HostFileKind::File)
                throw Failure::unsafePath(folder);
        } catch (const HostError& error) {
            if (error.kind() == HostError::Kind::NotFound)
                continue;
            throw;
        }
        std::optional<DesignMetadata> design;
        try {
            design = DesignMetadata::decode(files.read(folder + QStringLiteral("/design.json")));
        } catch (const Error&) {
        }
        if (!design || design->name != entry.name) {
            ++skipped;
            continue;
        }
        found.push_back({*design, files.exists(folder + QStringLiteral("/.local/removed"))});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.design.created != b.design.created ? a.design.created < b.design.created : a.design.name < b.design.name;
    });
    std::set<QUuid> seen;
    std::vector<DesignMetadata> out;
    for (const Found& candidate : found) {
        if (!seen.insert(candidate.design.id).second) {
            ++skipped;
            continue;
        }
        if (includeRemoved || !candidate.removed)
            out.push_back(candidate.design);
    }
    if (skipped > 0)
        qWarning("WorkDesignCatalog: %d design folders were skipped in %s", skipped, qUtf8Printable(catalog));
    std::sort(out.begin(), out.end(), [](const DesignMetadata& a, const DesignMetadata& b) {
        return a.created != b.created ? a.created > b.created : a.name < b.name;
    });
    return out;
}

QFuture<WorkDesignContext> WorkDesignCatalog::resolve(const QUuid& designID) const
{
    return withHostFiles(m_host, [catalog = *this, designID](HostFiles& files) {
        for (const DesignMetadata& design : catalog.list(files, false))
            if (design.id == designID)
                return catalog.context(design);
        throw Failure::missing(designID);
    });
}

// ---- Changes ----------------------------------------------------------------------------------

namespace {

// Whole seconds: what design.json keeps of a date.
QDateTime catalogNow()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return now.addMSecs(-now.time().msec());
}

bool catalogEntryExists(HostFiles& files, const QString& path)
{
    try {
        files.stat(path);
        return true;
    } catch (const HostError& error) {
        if (error.kind() == HostError::Kind::NotFound)
            return false;
        throw;
    }
}

} // namespace

QString WorkDesignCatalog::defaultTheme()
{
    const Json theme = Json::parse(R"theme({
        "colors": {
            "brand": {"50": "#ecfdf5", "100": "#d1fae5", "200": "#a7f3d0", "300": "#6ee7b7", "400": "#34d399",
                      "500": "#10b981", "600": "#059669", "700": "#047857", "800": "#065f46", "900": "#064e3b",
                      "950": "#022c22"},
            "ink": {"50": "#f8fafc", "100": "#f1f5f9", "200": "#e2e8f0", "300": "#cbd5e1", "400": "#94a3b8",
                    "500": "#64748b", "600": "#475569", "700": "#334155", "800": "#1e293b", "900": "#0f172a",
                    "950": "#020617"}
        },
        "radius": {"field": "0.625rem", "btn": "0.625rem", "card": "1rem", "pill": "9999px"},
        "shadow": {"card": "0 1px 2px 0 rgb(15 23 42 / 0.04), 0 1px 3px 0 rgb(15 23 42 / 0.08)",
                   "pop": "0 10px 30px -10px rgb(15 23 42 / 0.25)"},
        "surface": "#ffffff",
        "font": {"sans": ["Inter", "ui-sans-serif", "system-ui", "sans-serif"],
                 "googleHref": "https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600;700&display=swap"}
    })theme");
    return QString::fromUtf8(dumpJsonPretty(theme)) + QLatin1Char('\n');
}

bool WorkDesignCatalog::checkDirectory(HostFiles& files, const QString& path, bool allowMissing) const
{
    const QString root = m_context.workRoot;
    const QString wanted = standardizedDesignPath(path);
    if (wanted != root && !wanted.startsWith(root + QLatin1Char('/')))
        throw Failure::unsafePath(wanted);
    if (files.stat(root).kind != HostFileKind::Directory)
        throw Failure::unsafePath(root);
    QString current = root;
    for (const QString& step : wanted.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + step;
        try {
            if (files.stat(current).kind != HostFileKind::Directory)
                throw Failure::unsafePath(current);
        } catch (const HostError& error) {
            if (allowMissing && error.kind() == HostError::Kind::NotFound)
                return true;
            throw;
        }
    }
    return false;
}

void WorkDesignCatalog::validateDirectory(HostFiles& files, const QString& path) const
{
    checkDirectory(files, path, false);
}

void WorkDesignCatalog::ensureDirectory(HostFiles& files, const QString& path, bool tolerateRace) const
{
    if (!catalogEntryExists(files, path)) {
        try {
            files.createDirectory(path, false);
        } catch (const HostError& error) {
            // Another caller made it meanwhile.
            if (!tolerateRace || error.kind() != HostError::Kind::AlreadyExists)
                throw;
        }
    }
    validateDirectory(files, path);
}

QString WorkDesignCatalog::reserve(HostFiles& files, const QString& name) const
{
    validateDirectory(files, m_context.workRoot);
    ensureDirectory(files, m_context.workRoot + QStringLiteral("/.mirovanti"), true);
    ensureDirectory(files, directory(), true);
    const QString slug = DesignMetadata::slug(name);
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? slug : slug + QLatin1Char('-') + QString::number(n);
        const QString path = directory() + QLatin1Char('/') + candidate;
        if (catalogEntryExists(files, path))
            continue;
        try {
            // Making the folder is the claim: of two claimants only one succeeds.
            files.createDirectory(path, false);
            return candidate;
        } catch (const HostError& error) {
            if (error.kind() != HostError::Kind::AlreadyExists)
                throw;
        }
    }
}

void WorkDesignCatalog::scaffold(HostFiles& files, const QString& root, const QString& name) const
{
    if (standardizedDesignPath(root.section(QLatin1Char('/'), 0, -2)) != directory())
        throw Failure::unsafePath(root);
    validateDirectory(files, root);
    for (const char* folder : {"artboards", "assets", "sessions", ".local"})
        ensureDirectory(files, root + QLatin1Char('/') + QLatin1String(folder), false);
    const std::pair<const char*, QString> texts[] = {
        {".gitignore", QStringLiteral(".shots/\n.index/\nsessions/\n.local/\n")},
        {"brief.md", QStringLiteral("# ") + name + QLatin1Char('\n')},
        {"memory.md", QStringLiteral("# Decisions\n")},
        {"art-direction.md", QStringLiteral("# Art direction\n")},
        {"theme.json", defaultTheme()},
    };
    for (const auto& [file, text] : texts) {
        const QString path = root + QLatin1Char('/') + QLatin1String(file);
        if (!catalogEntryExists(files, path))
            files.write(path, text.toUtf8());
    }
}

void WorkDesignCatalog::writeMetadata(HostFiles& files, const DesignMetadata& design) const
{
    files.write(directory() + QLatin1Char('/') + design.name + QStringLiteral("/design.json"), design.encoded());
}

DesignMetadata WorkDesignCatalog::listed(HostFiles& files, const QUuid& id) const
{
    for (const DesignMetadata& design : list(files, false))
        if (design.id == id)
            return design;
    throw Failure::missing(id);
}

DesignMetadata WorkDesignCatalog::create(HostFiles& files, const QString& name, DesignDevice device,
                                         const QUuid& id) const
{
    // Safe to repeat: a design with the id is answered as it is.
    for (const DesignMetadata& design : list(files, true))
        if (design.id == id)
            return design;
    const QString folder = reserve(files, name);
    const QDateTime now = catalogNow();
    const DesignMetadata design {id, folder, device, now, now};
    const QString root = directory() + QLatin1Char('/') + folder;
    try {
        scaffold(files, root, folder);
        // Only now does the design appear in listings.
        writeMetadata(files, design);
    } catch (...) {
        try {
            files.remove(root);
        } catch (const Error&) {
        }
        throw;
    }
    return design;
}

DesignMetadata WorkDesignCatalog::rename(HostFiles& files, const QUuid& id, const QString& name) const
{
    const DesignMetadata old = listed(files, id);
    if (DesignMetadata::slug(name) == old.name)
        return old;
    const QString folder = reserve(files, name);
    const QString from = directory() + QLatin1Char('/') + old.name;
    const QString to = directory() + QLatin1Char('/') + folder;
    files.remove(to);
    files.move(from, to);
    DesignMetadata renamed = old;
    renamed.name = folder;
    renamed.updated = catalogNow();
    try {
        writeMetadata(files, renamed);
    } catch (...) {
        try {
            files.move(to, from);
            writeMetadata(files, old);
        } catch (const Error&) {
        }
        throw;
    }
    return renamed;
}

void WorkDesignCatalog::setDevice(HostFiles& files, DesignDevice device, const QUuid& id) const
{
    DesignMetadata design = listed(files, id);
    design.device = device;
    design.updated = catalogNow();
    writeMetadata(files, design);
}

void WorkDesignCatalog::removeFromList(HostFiles& files, const QUuid& id) const
{
    const QString root = directory() + QLatin1Char('/') + listed(files, id).name;
    ensureDirectory(files, root + QStringLiteral("/.local"), false);
    files.write(root + QStringLiteral("/.local/removed"), QByteArray());
}

void WorkDesignCatalog::trash(HostFiles& files, const QUuid& id) const
{
    files.trash(directory() + QLatin1Char('/') + listed(files, id).name);
}

} // namespace mirovanti
