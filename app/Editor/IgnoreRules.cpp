#include "app/Editor/IgnoreRules.h"

#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"
#include "core/Host/ProjectHost.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <fnmatch.h>
#include <mutex>

namespace mirovanti {

namespace {

const QSet<QString>& alwaysIgnoredNames()
{
    static const QSet<QString> names {
        QStringLiteral(".git"),
        QStringLiteral(".svn"),
        QStringLiteral(".hg"),
        QStringLiteral("node_modules"),
        QStringLiteral(".build"),
        QStringLiteral("build"),
        QStringLiteral("dist"),
        QStringLiteral(".next"),
        QStringLiteral(".nuxt"),
        QStringLiteral(".svelte-kit"),
        QStringLiteral(".turbo"),
        QStringLiteral(".parcel-cache"),
        QStringLiteral(".cache"),
        QStringLiteral("DerivedData"),
        QStringLiteral("Pods"),
        QStringLiteral("Carthage"),
        QStringLiteral("vendor"),
        QStringLiteral("target"),
        QStringLiteral("__pycache__"),
        QStringLiteral(".venv"),
        QStringLiteral("venv"),
        QStringLiteral(".mypy_cache"),
        QStringLiteral(".pytest_cache"),
        QStringLiteral(".gradle"),
        QStringLiteral(".idea"),
        QStringLiteral(".DS_Store"),
        QStringLiteral("coverage"),
        QStringLiteral(".terraform"),
    };
    return names;
}

bool isIgnoreLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

// Horizontal white space: tab and the space separators.
bool isIgnoreBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimIgnoreBlanks(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isIgnoreBlank(line[start]))
        ++start;
    while (end > start && isIgnoreBlank(line[end - 1]))
        --end;
    return line.mid(start, end - start).toString();
}

// The most a .gitignore is read to.
constexpr qint64 ignoreFileLimit = 4'000'000;

QString gitignorePath(const QString& root)
{
    return root.endsWith(u'/') ? root + QStringLiteral(".gitignore") : root + QStringLiteral("/.gitignore");
}

IgnoreRules parseIgnoreBytes(const QByteArray& bytes)
{
    const auto text = decodeUtf8(bytes);
    return text ? IgnoreRules::parse(*text) : IgnoreRules {};
}

// The rules last loaded per "<host id>:<root>", with the file's modification
// date then (none when it could not be examined). Entries are never removed.
class IgnoreRulesCache {
public:
    static IgnoreRulesCache& shared()
    {
        static IgnoreRulesCache cache;
        return cache;
    }
    // A hit only when both dates are absent or both present and equal.
    std::optional<IgnoreRules> value(const QString& key, const std::optional<QDateTime>& stamp)
    {
        std::lock_guard guard(m_lock);
        const auto found = m_entries.constFind(key);
        if (found == m_entries.cend() || found->stamp != stamp)
            return std::nullopt;
        return found->rules;
    }
    void store(const QString& key, const std::optional<QDateTime>& stamp, const IgnoreRules& rules)
    {
        std::lock_guard guard(m_lock);
        m_entries.insert(key, { stamp, rules });
    }

private:
    struct Entry {
        std::optional<QDateTime> stamp;
        IgnoreRules rules;
    };
    std::mutex m_lock;
    QHash<QString, Entry> m_entries;
};

} // namespace

IgnoreRules IgnoreRules::parse(const QString& text)
{
    IgnoreRules rules;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isIgnoreLineBreak(text[i]))
            continue;
        QString line = trimIgnoreBlanks(QStringView(text).mid(lineStart, i - lineStart));
        lineStart = i + 1;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        Pattern pattern;
        if (line.startsWith(u'!')) {
            pattern.negated = true;
            line.remove(0, 1);
        }
        if (line.endsWith(u'/')) {
            pattern.directoryOnly = true;
            line.chop(1);
        }
        pattern.anchored = line.contains(u'/');
        if (line.startsWith(u'/'))
            line.remove(0, 1);
        if (line.isEmpty())
            continue;
        pattern.glob = line;
        rules.patterns.push_back(std::move(pattern));
    }
    return rules;
}

bool IgnoreRules::isIgnored(const QString& name, const QString& relativePath, bool isDirectory) const
{
    if (alwaysIgnoredNames().contains(name))
        return true;
    bool ignored = false;
    for (const Pattern& pattern : patterns) {
        if (pattern.directoryOnly && !isDirectory)
            continue;
        const QByteArray subject = (pattern.anchored ? relativePath : name).toUtf8();
        if (fnmatch(pattern.glob.toUtf8().constData(), subject.constData(), 0) == 0)
            ignored = !pattern.negated;
    }
    return ignored;
}

IgnoreRules IgnoreRules::load(const QString& root, ProjectHost& host)
{
    auto* blocking = dynamic_cast<BlockingProjectHost*>(&host);
    if (!blocking)
        return {};
    try {
        // A project's file: a .gitignore linked elsewhere, or a FIFO, is no rules.
        return parseIgnoreBytes(HostFiles(*blocking, root).read(gitignorePath(root), ignoreFileLimit));
    } catch (const std::exception&) {
        return {};
    }
}

QFuture<IgnoreRules> IgnoreRules::loadAsync(const QString& root, std::shared_ptr<ProjectHost> host)
{
    // This machine's file is read as `load` reads it: confined and capped, on the waiting pool.
    if (dynamic_cast<BlockingProjectHost*>(host.get()))
        return withHostFiles(host, root, [root](HostFiles& files) { return load(root, files.host()); });
    QFuture<QByteArray> read;
    try {
        // One byte past the cap tells a file that is larger.
        read = host->readFile(gitignorePath(root), HostByteRange {0, ignoreFileLimit + 1});
    } catch (const std::exception&) {
        return QtFuture::makeReadyFuture(IgnoreRules {});
    }
    // The host is held until its answer has arrived.
    return read
        .then(QtFuture::Launch::Async,
              [host](const QByteArray& bytes) {
                  // A file past the cap is no rules, as this machine's read takes it.
                  return bytes.size() > ignoreFileLimit ? IgnoreRules {} : parseIgnoreBytes(bytes);
              })
        .onFailed([] { return IgnoreRules {}; });
}

IgnoreRules IgnoreRules::cached(const QString& root, ProjectHost& host)
{
    auto* blocking = dynamic_cast<BlockingProjectHost*>(&host);
    if (!blocking)
        return {};
    std::optional<QDateTime> stamp;
    try {
        stamp = blocking->statBlocking(gitignorePath(root)).modified;
    } catch (const std::exception&) {
    }
    const QString key = host.id() + u':' + root;
    if (auto hit = IgnoreRulesCache::shared().value(key, stamp))
        return std::move(*hit);
    // Read and parsed outside the lock: two callers that miss together both load.
    IgnoreRules rules = load(root, host);
    IgnoreRulesCache::shared().store(key, stamp, rules);
    return rules;
}

} // namespace mirovanti
