#include "core/Phone/PhoneKnowledgeText.h"

#include "core/Harness/HarnessText.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace mirovanti::PhoneKnowledge {

QString question(const QString& asked)
{
    return text::leadingCharacters(asked.trimmed(), 300);
}

QStringList commitArguments(const QString& question)
{
    return { QStringLiteral("log"), QStringLiteral("--fixed-strings"), QStringLiteral("--regexp-ignore-case"),
        QStringLiteral("--grep=") + question, QStringLiteral("-n"), QStringLiteral("5"),
        QStringLiteral("--format=%s") };
}

QString prose(const QString& text)
{
    QStringList kept;
    QString fence;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = text::trimmedSpacesAndTabs(line);
        if (trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"))) {
            if (fence.isEmpty())
                fence = trimmed.left(3);
            else if (trimmed.left(3) == fence)
                fence.clear();
            continue;
        }
        if (!fence.isEmpty() || line.startsWith(QLatin1String("    ")) || line.startsWith(QLatin1Char('\t')))
            continue;
        if (!trimmed.isEmpty())
            kept << trimmed;
    }
    return kept.join(QLatin1Char(' '));
}

std::vector<IndexedFile> docFiles(const QString& projectPath)
{
    std::vector<IndexedFile> files;
    const QString docs = projectPath + QStringLiteral("/docs");
    const QString realDocs = QFileInfo(docs).canonicalFilePath();
    if (!realDocs.isEmpty()) {
        static const QSet<QString> extensions = { QStringLiteral("md"), QStringLiteral("txt"), QStringLiteral("rst") };
        QDirIterator walk(docs, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            const QFileInfo info = walk.fileInfo();
            if (!info.isFile() || !extensions.contains(info.suffix().toLower()))
                continue;
            if (!info.canonicalFilePath().startsWith(realDocs + QLatin1Char('/')))
                continue;
            files.emplace_back(path, path.mid(projectPath.size() + 1));
        }
    }
    static const QSet<QString> readMes = { QStringLiteral("readme"), QStringLiteral("readme.md"),
        QStringLiteral("readme.txt"), QStringLiteral("readme.rst") };
    const QString realProject = QFileInfo(projectPath).canonicalFilePath();
    for (const QFileInfo& info : QDir(projectPath).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!readMes.contains(info.fileName().toLower()) || !info.isFile())
            continue;
        if (realProject.isEmpty() || QFileInfo(info.canonicalFilePath()).path() != realProject)
            continue;
        files.emplace_back(info.filePath(), info.fileName());
    }
    return files;
}

QString format(const std::vector<Item>& memory, const std::vector<Item>& docs, const QStringList& commits)
{
    std::vector<Item> items;
    for (std::size_t i = 0; i < std::min<std::size_t>(memory.size(), 2); ++i)
        items.push_back(memory[i]);
    if (memory.empty())
        items.emplace_back(QStringLiteral("memory"), QStringLiteral("No matching memory."));
    for (std::size_t i = 0; i < std::min<std::size_t>(docs.size(), 2); ++i)
        items.push_back(docs[i]);
    if (docs.empty())
        items.emplace_back(QStringLiteral("docs"), QStringLiteral("No matching documentation."));
    items.emplace_back(QStringLiteral("git log"),
        commits.isEmpty() ? QStringLiteral("No matching commits.") : commits.mid(0, 5).join(QStringLiteral("; ")));
    const qsizetype budget = (1501 - qsizetype(items.size())) / qsizetype(items.size());
    QStringList lines;
    for (const auto& [label, text] : items) {
        const QString shownLabel
            = text::leadingCharacters(QString(label).replace(QLatin1Char('\n'), QLatin1Char(' ')), 80);
        const QString line = QLatin1Char('[') + shownLabel + QStringLiteral("] ") + text.simplified();
        lines << text::leadingCharacters(line, budget);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace mirovanti::PhoneKnowledge
