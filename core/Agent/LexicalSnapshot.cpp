/*
 * Walks a project folder, leaves out what the ignore rules reject, and keeps the resulting file
 * list per root for a limited time. LexicalIndexCache hands out a snapshot that is young enough or
 * builds a new one; the snapshot reads .gitignore first, then walks, then sorts. The search index
 * is built only when first asked for and refers to files by position, so the list must not change
 * after the constructor.
 */
#include "core/Agent/LexicalSnapshot.h"

#include "core/Agent/LexicalSearchIndex.h"
#include "core/Host/ProjectText.h"

#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace mirovanti {

namespace {

const QSet<QString>& lexicalDirectories()
{
    static const QSet<QString> names { QStringLiteral("node_modules"), QStringLiteral("Pods"),
        QStringLiteral("DerivedData"), QStringLiteral("__pycache__"), QStringLiteral("vendor"), QStringLiteral("dist"),
        QStringLiteral("coverage") };
    return names;
}

// Entries are lower-case, and isIgnored lower-cases an extension before looking it up.
const QSet<QString>& lexicalBinaryExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> set;
        for (const char* extension : { "png", "jpg", "jpeg", "gif", "webp", "ico", "icns", "heic", "tiff", "bmp", "pdf",
                 "zip", "gz", "tgz", "bz2", "xz", "7z", "rar", "jar", "dmg", "pkg", "iso", "a", "o", "so", "dylib",
                 "dll", "exe", "bin", "class", "pyc", "wasm", "mp3", "mp4", "mov", "m4a", "wav", "aiff", "ogg", "webm",
                 "avi", "ttf", "otf", "woff", "woff2", "eot", "sqlite", "db", "car", "nib" })
            set.insert(QString::fromLatin1(extension));
        return set;
    }();
    return extensions;
}

} // namespace

// Lower-casing can change the byte length, so the offset is measured on lower-cased bytes. It
// reads name and haystack, which must therefore be declared before it, as members are initialized
// in declaration order.
LexicalFile::LexicalFile(const QString& path, const QString& relativePath)
    : path(path)
    , relativePath(relativePath)
    , name(relativePath.section(QLatin1Char('/'), -1))
    , haystack(relativePath.toLower().toUtf8())
    , nameOffset(haystack.size() - name.toLower().toUtf8().size())
{
}

LexicalIgnoreRules::LexicalIgnoreRules(const QString& gitignore)
{
    QString text = gitignore;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QString line : text.split(QRegularExpression(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\f\\v\\x{85}]")))) {
        while (!line.isEmpty() && (line.front() == QLatin1Char(' ') || line.front() == QLatin1Char('\t')))
            line.remove(0, 1);
        while (!line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char('\t')))
            line.chop(1);
        // Lines beginning with "!" are skipped like comments, so rules only ever ignore and never
        // bring a file back.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('!')))
            continue;
        Pattern pattern;
        pattern.directoryOnly = line.endsWith(QLatin1Char('/'));
        while (line.endsWith(QLatin1Char('/')))
            line.chop(1);
        if (line.startsWith(QLatin1String("**/")))
            line.remove(0, 3);
        // Tested before the leading slash goes, so "/build" is anchored and matches at the root
        // only, while "build" is compared with the bare name at any depth.
        pattern.anchored = line.contains(QLatin1Char('/'));
        while (line.startsWith(QLatin1Char('/')))
            line.remove(0, 1);
        if (line.isEmpty())
            continue;
        pattern.glob = line;
        patterns.push_back(pattern);
    }
}

// The snapshot's walk does not enter an ignored folder, so what lies below it is left out without
// being tested. .env passes the first rule but a pattern can still ignore it.
bool LexicalIgnoreRules::isIgnored(const QString& name, const QString& relativePath, bool isDirectory) const
{
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".env"))
        return true;
    if (isDirectory && lexicalDirectories().contains(name))
        return true;
    if (!isDirectory) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot >= 0 ? name.mid(dot + 1).toLower() : QString();
        if (!extension.isEmpty() && lexicalBinaryExtensions().contains(extension))
            return true;
    }
    for (const Pattern& pattern : patterns)
        if ((!pattern.directoryOnly || isDirectory) && glob(pattern.glob, pattern.anchored ? relativePath : name))
            return true;
    return false;
}

// Matches the whole subject by tracking every reachable prefix, so no backtracking is needed. For
// "*.log" and "a.log" the star reaches lengths 0 to 5, the dot leaves only 2, and l, o, g lead to
// 3, 4 and 5, the full length.
bool LexicalIgnoreRules::glob(const QString& pattern, const QString& subject)
{
    const QByteArray p = pattern.toUtf8();
    const QByteArray s = subject.toUtf8();
    const qsizetype n = s.size();
    // matches[j]: the pattern consumed so far matches the subject's first j bytes.
    std::vector<char> matches(size_t(n + 1), 0);
    matches[0] = 1;
    qsizetype i = 0;
    while (i < p.size()) {
        std::vector<char> next(size_t(n + 1), 0);
        if (p[i] == '*') {
            // "**" is taken as one unit and may cover '/'; a single star stops there.
            const bool crossing = i + 1 < p.size() && p[i + 1] == '*';
            // A star extends any match over bytes it may cover.
            for (qsizetype j = 0; j <= n; ++j) {
                if (matches[size_t(j)])
                    next[size_t(j)] = 1;
                else if (j > 0 && next[size_t(j - 1)] && (crossing || s[j - 1] != '/'))
                    next[size_t(j)] = 1;
            }
            i += crossing ? 2 : 1;
        } else {
            for (qsizetype j = 1; j <= n; ++j)
                if (matches[size_t(j - 1)] && (p[i] == '?' ? s[j - 1] != '/' : s[j - 1] == p[i]))
                    next[size_t(j)] = 1;
            ++i;
        }
        matches = std::move(next);
    }
    return matches[size_t(n)];
}

LexicalSnapshot::LexicalSnapshot(const QString& root, int maxFiles)
    : m_root(root)
{
    // A project's file: one linked out of the project, or a FIFO, is no rules.
    m_rules = LexicalIgnoreRules(
        readProjectText(root, root + QStringLiteral("/.gitignore"), 4'000'000).value_or(QString()));
    HostFiles files(LocalHost::shared(), root);
    std::vector<QString> stack { root };
    while (!stack.empty() && !m_truncated) {
        const QString folder = stack.back();
        stack.pop_back();
        std::vector<HostFileEntry> entries;
        try {
            entries = files.list(folder);
        } catch (const HostError&) {
            continue;
        }
        std::sort(entries.begin(), entries.end(),
            [](const HostFileEntry& a, const HostFileEntry& b) { return a.name < b.name; });
        // Pushed in reverse, so that the stack gives the subfolders back in name order.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            const QString& name = it->name;
            const QString full = folder + QLatin1Char('/') + name;
            const QString relative = full.mid(root.size() + 1);
            const HostFileKind kind = it->attributes.kind;
            // Links are not followed, so one that points to a parent folder can't make the walk
            // loop.
            if (kind == HostFileKind::Symlink)
                continue;
            const bool isDirectory = kind == HostFileKind::Directory;
            if (m_rules.isIgnored(name, relative, isDirectory))
                continue;
            if (isDirectory) {
                stack.push_back(full);
                continue;
            }
            if (kind != HostFileKind::File)
                continue;
            // Set only when one more file turns up: exactly maxFiles files are not truncated.
            if (int(m_files.size()) >= maxFiles) {
                m_truncated = true;
                break;
            }
            m_files.emplace_back(full, relative);
        }
    }
    std::sort(m_files.begin(), m_files.end(),
        [](const LexicalFile& a, const LexicalFile& b) { return a.relativePath < b.relativePath; });
    m_built = QDateTime::currentDateTimeUtc();
}

std::shared_ptr<const LexicalSearchIndex> LexicalSnapshot::searchIndex()
{
    // Held while building, so callers at the same time wait and share one index.
    const std::lock_guard guard(m_lock);
    if (!m_index)
        m_index = std::make_shared<const LexicalSearchIndex>(m_root, m_files);
    return m_index;
}

LexicalIndexCache& LexicalIndexCache::shared()
{
    static LexicalIndexCache cache;
    return cache;
}

std::shared_ptr<LexicalSnapshot> LexicalIndexCache::snapshot(const QString& root)
{
    {
        // Released before the walk, which can be slow, so other callers aren't held up. Two
        // callers may then build the same root at once; the later insert stays in the cache, and
        // both snapshots remain valid for their holders.
        const std::lock_guard guard(m_lock);
        const auto it = m_snapshots.constFind(root);
        if (it != m_snapshots.constEnd()
            && double((*it)->built().msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0 < lifetime)
            return *it;
    }
    auto made = std::make_shared<LexicalSnapshot>(root, maxFiles);
    const std::lock_guard guard(m_lock);
    m_snapshots.insert(root, made);
    return made;
}

} // namespace mirovanti
