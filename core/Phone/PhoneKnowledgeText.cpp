/*
 * Holds the steps around a search about a project: bounding the question, choosing the files to
 * search, reducing their text to prose and laying out the hits. The functions do not call one
 * another; the caller runs the searches between them and hands the hits to format. docFiles reads
 * the file system, while the others work on their arguments alone.
 */
#include "core/Phone/PhoneKnowledgeText.h"

#include "core/Harness/HarnessText.h"

#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace mirovanti::PhoneKnowledge {

QString question(const QString& asked)
{
    // Trimmed first, so that outer blanks do not use up the 300 characters.
    return text::leadingCharacters(asked.trimmed(), 300);
}

QStringList commitArguments(const QString& question)
{
    // The question is joined to "--grep=", so one that begins with a dash is still read as the
    // pattern and not as another option.
    return { QStringLiteral("log"), QStringLiteral("--fixed-strings"), QStringLiteral("--regexp-ignore-case"),
        QStringLiteral("--grep=") + question, QStringLiteral("-n"), QStringLiteral("5"),
        QStringLiteral("--format=%s") };
}

QString prose(const QString& text)
{
    // The variable fence holds the marker that opened the current block, empty outside one. Just
    // the same marker closes it, so "~~~" inside a "```" block is dropped like code. A block left
    // open drops the rest of the text.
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
        // Indentation is tested on the raw line, since trimming has removed it from the other
        // copy.
        if (!fence.isEmpty() || line.startsWith(QLatin1String("    ")) || line.startsWith(QLatin1Char('\t')))
            continue;
        if (!trimmed.isEmpty())
            kept << trimmed;
    }
    return kept.join(QLatin1Char(' '));
}

namespace {

// The documents below `folder`, hidden entries skipped. The folders are
// walked without following a link; a linked document counts only when its
// real place lies in the documents' folder `realDocs`.
void collectDocs(HostFiles& files, const QString& folder, const QString& realDocs, const QString& projectPath,
                 std::vector<IndexedFile>& found)
{
    static const QSet<QString> extensions = { QStringLiteral("md"), QStringLiteral("txt"), QStringLiteral("rst") };
    std::vector<HostFileEntry> entries;
    try {
        entries = files.list(folder);
    } catch (const HostError&) {
        // An unreadable folder adds nothing, and the walk goes on with its siblings.
        return;
    }
    // Sorting makes the result independent of the order in which the listing comes.
    std::sort(entries.begin(), entries.end(), [](const HostFileEntry& a, const HostFileEntry& b) { return a.name < b.name; });
    for (const HostFileEntry& entry : entries) {
        if (entry.name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = folder + QLatin1Char('/') + entry.name;
        const qsizetype dot = entry.name.lastIndexOf(QLatin1Char('.'));
        const bool named = dot > 0 && extensions.contains(entry.name.mid(dot + 1).toLower());
        // Called just for a link with a fitting name. The added slash keeps "/p/docs2/a.md" from
        // passing as part of "/p/docs", and a dangling link fails the isFile test.
        const auto linkedInside = [&] {
            const QFileInfo target(path);
            return target.isFile() && target.canonicalFilePath().startsWith(realDocs + QLatin1Char('/'));
        };
        // Files are stored with their full path and their path below the project: for "/p",
        // "/p/docs/a.md" is also kept as "docs/a.md".
        if (entry.attributes.kind == HostFileKind::Directory)
            collectDocs(files, path, realDocs, projectPath, found);
        else if (named && (entry.attributes.kind == HostFileKind::File
                           || (entry.attributes.kind == HostFileKind::Symlink && linkedInside())))
            found.emplace_back(path, path.mid(projectPath.size() + 1));
    }
}

} // namespace

std::vector<IndexedFile> docFiles(const QString& projectPath)
{
    std::vector<IndexedFile> found;
    HostFiles files(LocalHost::shared(), projectPath);
    const QString docs = projectPath + QStringLiteral("/docs");
    // A linked documents folder is refused by the listing itself.
    collectDocs(files, docs, QFileInfo(docs).canonicalFilePath(), projectPath, found);
    static const QSet<QString> readMes = { QStringLiteral("readme"), QStringLiteral("readme.md"),
        QStringLiteral("readme.txt"), QStringLiteral("readme.rst") };
    // If this listing fails, top stays empty and the documents already found are still returned.
    std::vector<HostFileEntry> top;
    try {
        top = files.list(projectPath);
    } catch (const HostError&) {
    }
    for (const HostFileEntry& entry : top)
        if (entry.attributes.kind == HostFileKind::File && readMes.contains(entry.name.toLower()))
            found.emplace_back(projectPath + QLatin1Char('/') + entry.name, entry.name);
    return found;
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
    // There are three to five items, so the division is sound. The lines plus the newlines between
    // them must fit in 1500: five items get 1496 / 5 = 299 characters each, which makes 1495 and 4
    // newlines, 1499 in all.
    const qsizetype budget = (1501 - qsizetype(items.size())) / qsizetype(items.size());
    QStringList lines;
    for (const auto& [label, text] : items) {
        // A newline in the label would break the rule of one line per item; simplified does the
        // same for the text.
        const QString shownLabel
            = text::leadingCharacters(QString(label).replace(QLatin1Char('\n'), QLatin1Char(' ')), 80);
        const QString line = QLatin1Char('[') + shownLabel + QStringLiteral("] ") + text.simplified();
        lines << text::leadingCharacters(line, budget);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace mirovanti::PhoneKnowledge
