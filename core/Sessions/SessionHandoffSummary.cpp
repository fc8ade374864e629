#include "Sessions/SessionHandoffSummary.h"

#include "Harness/HarnessText.h"

#include <QRegularExpression>
#include <set>

namespace mirovanti::SessionHandoffSummary {

namespace {

const QString closingInstruction =
    QStringLiteral("Do not repeat tool actions already performed. Check the current state of files before making "
                   "changes.");
constexpr int recentRowLimit = 6;

QString clip(const QString& text, qsizetype bytes)
{
    return text::leadingUtf8Bytes(text, bytes);
}

qsizetype bytesOf(const QString& text)
{
    return text::utf8Size(text);
}

QString flat(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(space, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

void collectPaths(const Json& value, std::set<QString>& into)
{
    static const std::set<std::string> pathKeys = {"path", "file_path", "file", "filename", "target_file"};
    if (value.is_object()) {
        for (auto entry = value.begin(); entry != value.end(); ++entry) {
            if (pathKeys.contains(entry.key()) && entry->is_string())
                into.insert(flat(QString::fromStdString(entry->get<std::string>())));
            else
                collectPaths(*entry, into);
        }
    } else if (value.is_array()) {
        for (const Json& element : value)
            collectPaths(element, into);
    }
}

QString section(const QString& heading, const QStringList& lines, qsizetype budget)
{
    return clip(heading + lines.join(QLatin1Char('\n')), budget);
}

} // namespace

QString text(const std::vector<HarnessItem>& items, const std::optional<QString>& title, HarnessProvider engine,
             const std::optional<QString>& fromProfile, const std::optional<QString>& toProfile, qsizetype limitBytes)
{
    const qsizetype limit = limitBytes;
    if (limit < 1)
        return {};
    const qsizetype reserve = std::min<qsizetype>(limit, 103);
    const qsizetype budget = limit - reserve;

    std::vector<const HarnessItem*> conversation;
    std::vector<const HarnessItem*> tools;
    for (const HarnessItem& row : items) {
        if (row.kind() == HarnessItem::Kind::user || row.kind() == HarnessItem::Kind::assistant)
            conversation.push_back(&row);
        else if (row.kind() == HarnessItem::Kind::tool)
            tools.push_back(&row);
    }
    const auto found = std::find_if(conversation.begin(), conversation.end(),
                                    [](const HarnessItem* row) { return row->kind() == HarnessItem::Kind::user; });
    const HarnessItem* firstUser = found != conversation.end() ? *found : nullptr;

    const QString header = clip(QStringLiteral("This %1 conversation continues on another account (%2 → %3) using a "
                                               "summary.\nTitle: %4")
                                    .arg(toString(engine), fromProfile.value_or(QStringLiteral("Default")),
                                         toProfile.value_or(QStringLiteral("Default")),
                                         title.value_or(QStringLiteral("Untitled session"))),
                                std::min<qsizetype>(budget / 4, 1500));
    const QString request = firstUser ? firstUser->spokenText() : QStringLiteral("No user request recorded.");
    const QString first =
        QStringLiteral("First request:\n") + clip(request, budget >= 64 ? budget / 4 - 16 : 0);

    // The longest run of newest rows that fits, each whole; only a newest row
    // that alone exceeds the budget is cut.
    qsizetype recentBudget =
        std::min(std::max<qsizetype>(budget - bytesOf(header) - bytesOf(first) - 80, 0), budget / 2);
    QStringList entries;
    int walked = 0;
    for (auto row = conversation.rbegin(); row != conversation.rend() && walked < recentRowLimit; ++row, ++walked) {
        const QString entry = ((*row)->kind() == HarnessItem::Kind::user ? QStringLiteral("User")
                                                                          : QStringLiteral("Assistant"))
            + QStringLiteral(":\n") + (*row)->text();
        const qsizetype cost = bytesOf(entry) + 2;
        if (recentBudget >= cost) {
            entries.prepend(entry);
            recentBudget -= cost;
            continue;
        }
        if (entries.isEmpty())
            entries << clip(entry, recentBudget);
        break;
    }
    const QString recent =
        QStringLiteral("Recent exchanges (verbatim unless truncated):\n") + entries.join(QStringLiteral("\n\n"));

    const qsizetype spare = budget
        - bytesOf(header + QStringLiteral("\n\n") + first + QStringLiteral("\n\n") + recent) - 4;
    const qsizetype middleBudget = std::max<qsizetype>(spare, 0);
    const qsizetype quarter = middleBudget / 4;

    std::set<QString> paths;
    for (const HarnessItem* row : tools)
        collectPaths(row->input(), paths);
    QStringList toolLines;
    for (const HarnessItem* row : tools) {
        const QString detail = row->result().isEmpty() ? row->argumentSummary() : row->result();
        toolLines << flat(row->name()) + QStringLiteral(" [") + toString(row->status()) + QStringLiteral("]: ")
                + clip(flat(detail), 350);
    }
    QStringList earlier;
    const std::size_t reachable = conversation.size() > recentRowLimit ? conversation.size() - recentRowLimit : 0;
    for (std::size_t i = 0; i < reachable; ++i) {
        const HarnessItem* row = conversation[i];
        if (row->kind() == HarnessItem::Kind::user && row != firstUser)
            earlier << clip(flat(row->spokenText()), 250);
    }

    QStringList sections;
    if (!paths.empty())
        sections << section(QStringLiteral("Files mentioned by tools:\n"), QStringList(paths.begin(), paths.end()),
                            quarter);
    if (!toolLines.isEmpty())
        sections << section(QStringLiteral("Tool results:\n"), toolLines, middleBudget / 2);
    if (!earlier.isEmpty())
        sections << section(QStringLiteral("Earlier user requests:\n"), earlier, spare < 16 ? 0 : quarter - 4);
    const QString middle = clip(sections.join(QStringLiteral("\n\n")), middleBudget);

    QStringList blocks = {header, first};
    if (!middle.isEmpty())
        blocks << middle;
    blocks << recent;
    const QString body = clip(blocks.join(QStringLiteral("\n\n")), budget);
    return clip(body + QStringLiteral("\n\n") + closingInstruction, limit);
}

} // namespace mirovanti::SessionHandoffSummary
