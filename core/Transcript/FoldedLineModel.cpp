/*
 * Builds the one-line summary of a folded transcript row. A line is either a single item with
 * child rows, made by `single`, or a group of consecutive items, made by `run`, whose
 * `GroupSummary` is worked out once at construction. `header` then derives title, badges, colour
 * and step text from that stored data without changing it. Separate helpers turn an edit call's
 * input into diff lines and shorten long texts.
 */
#include "core/Transcript/FoldedLineModel.h"

#include "core/Foundation/PathText.h"
#include "core/Render/ToolStyle.h"
#include "core/Transcript/HarnessTranscript.h"

namespace mirovanti {

namespace {

bool isFailedCall(const HarnessItem& row)
{
    return row.isError() || row.status() == HarnessItem::Status::error;
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

} // namespace

FoldedLineModel::GroupSummary FoldedLineModel::GroupSummary::of(const HarnessItem& item,
                                                                const std::vector<HarnessItem>& items, bool isLive)
{
    GroupSummary summary {item};
    int actions = 0;
    bool allBash = true;
    const HarnessItem* latestSummarised = nullptr;
    const HarnessItem* latestPending = nullptr;
    for (const HarnessItem& row : items) {
        if (row.kind() != HarnessItem::Kind::tool)
            continue;
        const bool pending = row.status() == HarnessItem::Status::pending;
        // Pending and failed calls are counted before the visibility test, so a hidden call still
        // marks the group as working and its failure reaches the badge. It only stays out of the
        // action count and the headline.
        summary.pending = summary.pending || pending;
        summary.failedCount += isFailedCall(row);
        if (!HarnessTranscript::isShown(row))
            continue;
        ++actions;
        allBash = allBash && row.name() == QLatin1String("Bash");
        latestSummarised = &row;
        if (pending)
            latestPending = &row;
    }
    // In a live run a thought at the very end is the current activity and wins. Next comes the
    // newest pending call, even if a later one is done: for a finished Read, a pending Bash and a
    // finished Edit the headline is Bash. Otherwise the newest shown call is taken.
    if (isLive && !items.empty() && items.back().kind() == HarnessItem::Kind::thinking) {
        summary.headline = items.back();
        summary.pending = true;
    } else if (latestPending) {
        summary.headline = *latestPending;
    } else if (latestSummarised) {
        summary.headline = *latestSummarised;
    }
    // Two Bash calls read "2 commands", Bash and Read "2 actions", a single Read "1 action".
    summary.actionCount = QStringLiteral("%1 %2%3")
                              .arg(actions)
                              .arg(allBash ? QStringLiteral("command") : QStringLiteral("action"))
                              .arg(actions == 1 ? QString() : QStringLiteral("s"));
    return summary;
}

// `item` is copied, not moved, into the member because the group summary still reads the
// parameter.
FoldedLineModel::FoldedLineModel(HarnessItem item, TintColor tint)
    : m_item(item), m_tint(tint), m_group(GroupSummary::of(item, {}, false))
{
}

FoldedLineModel FoldedLineModel::single(HarnessItem item, TintColor tint, std::vector<HarnessItem> children)
{
    FoldedLineModel line(std::move(item), tint);
    line.m_children = std::move(children);
    return line;
}

FoldedLineModel FoldedLineModel::run(std::vector<HarnessItem> items, TintColor tint, ChildRows childrenByParent,
                                     bool isLive)
{
    // `items` must not be empty, since its first element stands for the whole run. The summary is
    // taken before the vector is moved away.
    FoldedLineModel line(items.front(), tint);
    line.m_group = GroupSummary::of(items.front(), items, isLive);
    line.m_groupedItems = std::move(items);
    line.m_childrenByParent = std::move(childrenByParent);
    line.m_isLive = isLive;
    return line;
}

QString FoldedLineModel::ownStep(const HarnessItem& row)
{
    switch (row.kind()) {
    case HarnessItem::Kind::context: return row.foldedText();
    case HarnessItem::Kind::tool: return row.argumentSummary();
    default: return row.text();
    }
}

// A group reports its headline and a single line its last child. Without children there is none,
// and `header` falls back to the item's own step.
std::optional<QString> FoldedLineModel::latestStep() const
{
    if (isGroup())
        return ownStep(m_group.headline);
    if (m_children.empty())
        return std::nullopt;
    const HarnessItem& last = m_children.back();
    if (last.kind() == HarnessItem::Kind::tool)
        return last.name() + QStringLiteral(" \u00b7 ") + last.argumentSummary();
    return last.text();
}

FoldedLineModel::Header FoldedLineModel::header() const
{
    using Kind = HarnessItem::Kind;
    Header header;
    // A group whose first item is a tool can have a thought as its headline; the flag then selects
    // the "Think" title and keeps it out of the monospaced font.
    const bool thinkingHeadline = isGroup() && m_group.headline.kind() == Kind::thinking;
    if (isGroup()) {
        header.working = m_group.pending;
        header.symbol = QStringLiteral("checkmark");
        header.title = thinkingHeadline ? QStringLiteral("Think") : ToolStyle::label(m_group.headline.name());
        header.color = m_tint;
        if (m_group.failedCount >= 1)
            header.failedBadge = QStringLiteral("%1 failed").arg(m_group.failedCount);
        header.countBadge = m_group.actionCount;
    } else {
        switch (m_item.kind()) {
        case Kind::context:
            header.symbol = QStringLiteral("tray.and.arrow.down");
            header.title = QStringLiteral("Context");
            header.color = TintColor::teal;
            break;
        case Kind::tool:
            header.symbol = ToolStyle::symbol(m_item.name());
            header.title = ToolStyle::label(m_item.name());
            header.color = ToolStyle::tint(m_item.name(), m_tint);
            break;
        // Thoughts and other kinds set no colour here and keep the header's default.
        default:
            header.symbol = QStringLiteral("brain");
            header.title = QStringLiteral("Think");
            break;
        }
        // Comes after the switch so that red replaces the colour chosen by kind. Groups show
        // failures through their badge instead.
        if (m_item.isError())
            header.color = TintColor::red;
        if (!m_children.empty())
            header.countBadge = QString::number(m_children.size());
        header.pendingMark = m_item.kind() == Kind::tool && m_item.status() == HarnessItem::Status::pending;
    }
    header.monospacedTitle = m_item.kind() == Kind::tool && !thinkingHeadline;

    const QString step = latestStep().value_or(ownStep(m_item));
    if (!isBlank(step))
        header.step = headerStep(step);
    const HarnessItem& stepRow = isGroup() ? m_group.headline : m_item;
    header.monospacedStep = stepRow.kind() == Kind::tool && ToolStyle::isCode(stepRow.name());
    return header;
}

// Knows three input shapes, tried in order: one old and new string, the full content of a file,
// and a list of edits. Full content counts only with a non-empty "file_path". None means that no
// diff can be shown.
std::optional<QList<DiffText::Line>> FoldedLineModel::editDiff(const Json& input)
{
    const auto text = [](const Json& object, const char* key) -> std::optional<QString> {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string())
            return std::nullopt;
        return found->get<QString>();
    };
    if (!input.is_object())
        return std::nullopt;
    QList<DiffText::Line> lines;
    if (const auto path = text(input, "file_path"); path && !path->isEmpty())
        lines.append({DiffText::Line::Kind::marker, lastPathComponent(*path)});

    const auto oldString = text(input, "old_string");
    const auto newString = text(input, "new_string");
    if (oldString && newString)
        return lines + DiffText::between(*oldString, *newString);
    // A whole file written: its code, every line added, never the call's JSON.
    if (const auto content = text(input, "content"); content && !lines.isEmpty()) {
        // A closing line feed ends the last line and does not start another: "a\nb\n" splits into
        // "a", "b" and "", and dropping the last leaves "+a" and "+b".
        QStringList written = content->split(u'\n');
        if (content->endsWith(u'\n'))
            written.removeLast();
        for (const QString& line : written)
            lines.append({DiffText::Line::Kind::added, u'+' + line});
        return lines;
    }

    const auto edits = input.find("edits");
    if (edits == input.end() || !edits->is_array())
        return std::nullopt;
    for (std::size_t at = 0; at < edits->size(); ++at) {
        const Json& edit = (*edits)[at];
        // One element that is not an object rejects the whole list, while an edit lacking either
        // string is only skipped.
        if (!edit.is_object())
            return std::nullopt;
        const auto before = text(edit, "old_string");
        const auto after = text(edit, "new_string");
        if (!before || !after)
            continue;
        // The number is the position in the array, so the second edit reads "@@ edit 2 @@" even if
        // the first was skipped.
        if (at > 0)
            lines.append({DiffText::Line::Kind::marker, QStringLiteral("@@ edit %1 @@").arg(at + 1)});
        lines += DiffText::between(*before, *after);
    }
    // A lone path marker, as left by an empty list of edits, does not count as a diff.
    if (lines.size() > 1)
        return lines;
    return std::nullopt;
}

QString FoldedLineModel::headerStep(const QString& step)
{
    if (step.size() <= headerStepLimit)
        return step;
    // If the last unit kept would be the first half of a surrogate pair, the cut moves one unit
    // back so that no broken character stands before the ellipsis.
    const qsizetype kept = step.at(headerStepLimit - 1).isHighSurrogate() ? headerStepLimit - 1 : headerStepLimit;
    return step.left(kept) + u'\u2026';
}

QString FoldedLineModel::blockText(const QString& text)
{
    return text.left(blockTextLimit);
}

bool operator==(const FoldedLineModel& a, const FoldedLineModel& b)
{
    using HarnessTranscript::sameItems;
    // The group summary is not compared because it follows from the items and the live flag, which
    // are.
    if (!a.m_item.hasSameDisplay(b.m_item) || a.m_tint != b.m_tint || a.m_isLive != b.m_isLive
        || !sameItems(a.m_children, b.m_children) || !sameItems(a.m_groupedItems, b.m_groupedItems)
        || a.m_childrenByParent.size() != b.m_childrenByParent.size())
        return false;
    // Looking up one side's keys is enough, as the sizes are already known to be equal.
    for (auto entry = a.m_childrenByParent.cbegin(); entry != a.m_childrenByParent.cend(); ++entry) {
        const auto other = b.m_childrenByParent.constFind(entry.key());
        if (other == b.m_childrenByParent.cend() || !sameItems(*entry, *other))
            return false;
    }
    return true;
}

} // namespace mirovanti
