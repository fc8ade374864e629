#pragma once

// What a folded line of the transcript says: a context, thinking or tool row
// on its own, or a run of tool calls, in one header line (icon, title, latest
// step, failures, count) that opens to each call, its arguments, its result
// and, for file edits, a line diff. Pure values; the view draws them.

#include "core/Harness/HarnessItem.h"
#include "core/Models/TintColor.h"
#include "core/Render/DiffText.h"

#include <QHash>
#include <optional>
#include <vector>

namespace mirovanti {

class FoldedLineModel {
public:
    using ChildRows = QHash<QString, std::vector<HarnessItem>>;

    // The summary of a run's tool calls.
    struct GroupSummary {
        // The row whose title and step the group line shows.
        HarnessItem headline;
        bool pending = false;
        int failedCount = 0;
        // "3 commands", "1 action".
        QString actionCount;

        static GroupSummary of(const HarnessItem& item, const std::vector<HarnessItem>& items, bool isLive);
    };

    struct Header {
        // The working mark instead of a symbol.
        bool working = false;
        QString symbol;
        QString title;
        bool monospacedTitle = false;
        // Shown only when it is more than white space.
        std::optional<QString> step;
        bool monospacedStep = false;
        // "N failed"; none without failures.
        std::optional<QString> failedBadge;
        std::optional<QString> countBadge;
        bool pendingMark = false;
        // Icon and title colour; none is the secondary label colour.
        std::optional<TintColor> color;
    };

    // A context, thinking or tool row on its own, with its child rows.
    static FoldedLineModel single(HarnessItem item, TintColor tint, std::vector<HarnessItem> children);
    // A run of tool calls; `isLive` while the run is still being written.
    static FoldedLineModel run(std::vector<HarnessItem> items, TintColor tint, ChildRows childrenByParent,
                               bool isLive);

    const HarnessItem& item() const { return m_item; }
    TintColor tint() const { return m_tint; }
    const std::vector<HarnessItem>& children() const { return m_children; }
    const std::vector<HarnessItem>& groupedItems() const { return m_groupedItems; }
    const ChildRows& childrenByParent() const { return m_childrenByParent; }
    bool isLive() const { return m_isLive; }
    bool isGroup() const { return !m_groupedItems.empty(); }
    const GroupSummary& group() const { return m_group; }

    Header header() const;
    // The step a group or a single row with children shows; none for a single row without.
    std::optional<QString> latestStep() const;
    // The rows the opened line lists: the run's, else the row's children.
    const std::vector<HarnessItem>& laneRows() const { return isGroup() ? m_groupedItems : m_children; }

    // The line diff of an edit call's input: a marker with the file name,
    // then the old and new strings, or each of several edits, or a written
    // file's whole content as added lines; none otherwise.
    static std::optional<QList<DiffText::Line>> editDiff(const Json& input);
    // What a header shows of a step an agent wrote: eliding a line to the
    // row's width measures all of it, so a longer one is cut first.
    static QString headerStep(const QString& step);
    static constexpr qsizetype headerStepLimit = 1000;
    // What a framed text block shows of a text.
    static QString blockText(const QString& text);
    static constexpr qsizetype blockTextLimit = 6000;

    // Equal when every row still displays the same, with the same tint and live flag.
    friend bool operator==(const FoldedLineModel& a, const FoldedLineModel& b);

private:
    FoldedLineModel(HarnessItem item, TintColor tint);
    // A row's own step: folded text, argument summary or text by kind.
    static QString ownStep(const HarnessItem& row);

    HarnessItem m_item;
    TintColor m_tint;
    std::vector<HarnessItem> m_children;
    std::vector<HarnessItem> m_groupedItems;
    ChildRows m_childrenByParent;
    bool m_isLive = false;
    GroupSummary m_group;
};

} // namespace mirovanti
