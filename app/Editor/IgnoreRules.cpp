#include "app/Editor/IgnoreRules.h"

#include "core/Foundation/StoredFile.h"
#include "core/Host/ProjectHost.h"

#include <QSet>
#include <fnmatch.h>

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
    const QString path
        = root.endsWith(u'/') ? root + QStringLiteral(".gitignore") : root + QStringLiteral("/.gitignore");
    try {
        const auto text = decodeUtf8(blocking->readFileBlocking(path, std::nullopt));
        return text ? parse(*text) : IgnoreRules {};
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace mirovanti
