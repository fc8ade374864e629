#include "Memory/MemoryStore.h"

#include "Foundation/Json.h"
#include "Foundation/StoredFile.h"
#include "Harness/HarnessText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace mirovanti::MemoryStore {

namespace {

const QString summaryHeading = QStringLiteral("## შეჯამება");

[[noreturn]] void invalid(const QString& text)
{
    throw MemoryStoreError(text);
}

// A value as written: plain, a JSON string, or between apostrophes with "''" for one.
QString scalar(const QString& raw)
{
    const QString value = text::trimmedWhiteSpace(raw);
    if (value.startsWith(QLatin1Char('"'))) {
        try {
            const Json decoded = parseJson(value.toUtf8());
            if (decoded.is_string())
                return QString::fromStdString(decoded.get<std::string>());
        } catch (const std::exception& error) {
            invalid(QString::fromUtf8(error.what()));
        }
        invalid(value);
    }
    if (value.startsWith(QLatin1Char('\''))) {
        if (value.size() < 2 || !value.endsWith(QLatin1Char('\'')))
            invalid(value);
        return value.mid(1, value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    return value;
}

std::optional<MemoryKind> kindOfPath(const QString& relativePath)
{
    if (relativePath == QLatin1String("project.md"))
        return MemoryKind::project;
    if (relativePath.startsWith(QLatin1String("decisions/")))
        return MemoryKind::decision;
    if (relativePath.startsWith(QLatin1String("facts/")))
        return MemoryKind::fact;
    return std::nullopt;
}

// The relative paths of the memory files, in plain text order.
QStringList memoryFiles(const QString& memoryRoot)
{
    QStringList paths;
    if (QFileInfo::exists(memoryRoot + QStringLiteral("/project.md")))
        paths << QStringLiteral("project.md");
    for (const QString& folder : {QStringLiteral("decisions"), QStringLiteral("facts")}) {
        const QDir dir(memoryRoot + QLatin1Char('/') + folder);
        const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        for (const QString& name : dir.entryList(filter))
            if (name.endsWith(QLatin1String(".md")))
                paths << folder + QLatin1Char('/') + name;
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

QString readFile(const QString& path)
{
    const auto text = readUtf8File(path);
    if (!text)
        invalid(QStringLiteral("The memory file %1 cannot be read as UTF-8 text.").arg(path));
    return *text;
}

} // namespace

QString root(const QString& projectPath)
{
    return projectPath + QStringLiteral("/.mirovanti/memory");
}

MemoryEntry parse(const QString& text, const QString& relativePath)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto isDelimiter = [](const QString& line) { return line.trimmed() == QLatin1String("---"); };
    qsizetype closing = -1;
    if (isDelimiter(lines.first()))
        for (qsizetype i = 1; i < lines.size() && closing < 0; ++i)
            if (isDelimiter(lines[i]))
                closing = i;
    if (closing < 0)
        invalid(QStringLiteral("Missing frontmatter: ") + relativePath);

    QHash<QString, QString> values;
    QString section;
    bool sawTopLevel = false;
    for (qsizetype i = 1; i < closing; ++i) {
        const QString& line = lines[i];
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
        if (colon < 0)
            invalid(trimmed);
        const QString key = trimmed.left(colon);
        const bool nested = line.at(0).isSpace() || trimmed.startsWith(QLatin1String("- "));
        if (!nested) {
            values.insert(key, text::trimmedWhiteSpace(QStringView(trimmed).mid(colon + 1)));
            section = key;
            sawTopLevel = true;
        } else if (!sawTopLevel || (section != QLatin1String("sources") && section != QLatin1String("review"))) {
            invalid(trimmed);
        }
    }

    const auto required = [&](const QString& key) {
        const auto found = values.constFind(key);
        if (found == values.constEnd())
            invalid(QStringLiteral("Missing %1: %2").arg(key, relativePath));
        return scalar(*found);
    };
    const auto optional = [&](const QString& key) -> std::optional<QString> {
        const auto found = values.constFind(key);
        if (found == values.constEnd() || *found == QLatin1String("null") || *found == QLatin1String("~"))
            return std::nullopt;
        return scalar(*found);
    };

    MemoryEntry entry;
    entry.relativePath = relativePath;
    entry.body = lines.mid(closing + 1).join(QLatin1Char('\n'));

    std::optional<QString> factKind = optional(QStringLiteral("fact_kind"));
    std::optional<MemoryKind> declared;
    if (const auto kind = optional(QStringLiteral("kind"))) {
        if (*kind == QLatin1String("convention") || *kind == QLatin1String("dead-end"))
            factKind = kind;
        else if (!(declared = enumFromString<MemoryKind>(*kind)))
            invalid(QStringLiteral("kind %1: %2").arg(*kind, relativePath));
    }
    const std::optional<MemoryKind> ofPath = kindOfPath(relativePath);
    if (!declared && !ofPath)
        invalid(QStringLiteral("Unknown memory path: ") + relativePath);
    if (declared && ofPath && declared != ofPath)
        invalid(QStringLiteral("kind %1 in %2").arg(toString(*declared), relativePath));
    entry.kind = declared ? *declared : *ofPath;

    if (entry.kind == MemoryKind::project) {
        entry.updated = required(QStringLiteral("updated"));
        entry.title = QStringLiteral("Project");
        for (const QString& line : lines.mid(closing + 1))
            if (line.startsWith(QLatin1String("# "))) {
                entry.title = text::trimmedWhiteSpace(QStringView(line).mid(2));
                break;
            }
        entry.id = required(QStringLiteral("id"));
        entry.date = entry.updated;
        return entry;
    }

    const auto status = enumFromString<MemoryStatus>(required(QStringLiteral("status")));
    if (!status)
        invalid(QStringLiteral("status: ") + relativePath);
    entry.status = *status;
    if (entry.kind == MemoryKind::fact) {
        const QString kindText = factKind.value_or(QStringLiteral("convention"));
        if (kindText != QLatin1String("convention") && kindText != QLatin1String("dead-end"))
            invalid(QStringLiteral("kind %1: %2").arg(kindText, relativePath));
    }
    entry.id = required(QStringLiteral("id"));
    entry.title = required(QStringLiteral("title"));
    entry.date = required(QStringLiteral("date"));
    entry.updated = required(QStringLiteral("updated"));
    return entry;
}

std::vector<MemoryEntry> load(const QString& projectPath)
{
    const QString memoryRoot = root(projectPath);
    std::vector<MemoryEntry> entries;
    for (const QString& relative : memoryFiles(memoryRoot))
        entries.push_back(parse(readFile(memoryRoot + QLatin1Char('/') + relative), relative));
    std::sort(entries.begin(), entries.end(), [](const MemoryEntry& a, const MemoryEntry& b) { return a.id < b.id; });
    const auto twin = std::adjacent_find(
        entries.begin(), entries.end(), [](const MemoryEntry& a, const MemoryEntry& b) { return a.id == b.id; });
    if (twin != entries.end())
        invalid(QStringLiteral("Duplicate memory ids"));
    return entries;
}

std::optional<QString> projectSummary(const QString& projectPath)
{
    const auto file = readUtf8File(root(projectPath) + QStringLiteral("/project.md"));
    if (!file)
        return std::nullopt;
    QString text = *file;
    try {
        text = parse(*file, QStringLiteral("project.md")).body;
    } catch (const MemoryStoreError&) {
        // Without a readable front matter the section is looked for in the raw text.
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto heading = std::find_if(lines.begin(), lines.end(),
        [](const QString& line) { return text::trimmedWhiteSpace(line) == summaryHeading; });
    if (heading == lines.end())
        return std::nullopt;
    QStringList section;
    for (auto line = heading + 1; line != lines.end(); ++line) {
        if (line->startsWith(QLatin1String("## ")) || line->startsWith(QLatin1String("# ")))
            break;
        section << *line;
    }
    return text::leadingCharacters(section.join(QLatin1Char('\n')).trimmed(), 800);
}

} // namespace mirovanti::MemoryStore
