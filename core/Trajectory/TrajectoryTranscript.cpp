/*
 * Rebuilds conversation rows from parsed events. `transcriptItems` first indexes the results by
 * tool-use id and has `restoredUserItems` merge each line's user blocks, then walks the events
 * once to place the rows. Both lookups are needed up front: a result comes after the call whose
 * row shows it, and a user row needs all blocks of its line.
 */
#include "core/Trajectory/TrajectoryTranscript.h"

#include "core/Session/ReplyLanguage.h"

#include <QSet>

namespace mirovanti::TrajectoryTranscript {

using Source = TrajectoryEvent::Source;

QHash<qint64, HarnessItem> restoredUserItems(const std::vector<TrajectoryEvent>& events)
{
    QHash<qint64, HarnessItem> rows;
    for (const TrajectoryEvent& event : events) {
        // What the app added to the person's message (reply language, retrieved context) was
        // never shown in the row the person saw.
        const QString text = event.source == Source::user
            ? HarnessItem::strippingHarnessContext(event.fullText).trimmed()
            : QString();
        // A block that holds nothing but added context is empty after stripping and gives no row,
        // unless it has attachments.
        if (event.source != Source::user || (text.isEmpty() && event.attachments.empty()))
            continue;
        // Blocks of one line share its offset. The first one kept names the row, so its id may be
        // "u#1" if block 0 was dropped.
        auto it = rows.find(event.offset);
        if (it == rows.end())
            it = rows.insert(event.offset, HarnessItem(event.id, HarnessItem::Kind::user));
        HarnessItem& row = it.value();
        if (!text.isEmpty()) {
            if (!row.text().isEmpty())
                row.appendText(u"\n\n");
            row.appendText(text);
        }
        if (!event.attachments.empty()) {
            auto attachments = row.attachments();
            attachments.insert(attachments.end(), event.attachments.begin(), event.attachments.end());
            row.setAttachments(std::move(attachments));
        }
        // Judged again after each block, on the text joined so far; the verdict on the full text
        // is the one that stays.
        row.setKind(ReplyLanguage::isInjected(row.text()) ? HarnessItem::Kind::context : HarnessItem::Kind::user);
    }
    return rows;
}

std::vector<HarnessItem> transcriptItems(const std::vector<TrajectoryEvent>& events, HarnessProvider provider)
{
    // Holds pointers into `events`, which must stay unchanged meanwhile. If two results answer the
    // same id, the later one wins.
    QHash<QString, const TrajectoryEvent*> results;
    for (const TrajectoryEvent& event : events)
        if (event.source == Source::result && event.toolUseID)
            results.insert(*event.toolUseID, &event);
    const QHash<qint64, HarnessItem> userRows = restoredUserItems(events);
    const bool folds = provider != HarnessProvider::claude;

    std::vector<HarnessItem> rows;
    QSet<qint64> seen;
    for (const TrajectoryEvent& event : events) {
        switch (event.source) {
        case Source::user:
            // The merged row goes where the line's first user event stands; the line's other
            // blocks add nothing more.
            if (!seen.contains(event.offset)) {
                seen.insert(event.offset);
                if (const auto it = userRows.constFind(event.offset); it != userRows.constEnd())
                    rows.push_back(it.value());
            }
            break;
        case Source::assistant:
            if (!event.fullText.isEmpty())
                rows.push_back(HarnessItem({.id = event.id, .kind = HarnessItem::Kind::assistant,
                                            .text = event.fullText, .foldsBeforeTool = folds}));
            break;
        case Source::thinking:
            // The parser fills only the preview of a thought, so that is the text shown.
            if (!event.preview.isEmpty())
                rows.push_back(HarnessItem(event.id, HarnessItem::Kind::thinking, event.preview));
            break;
        case Source::tool: {
            HarnessItem::Fields row {.id = event.id, .kind = HarnessItem::Kind::tool, .name = event.toolName,
                                     .summary = event.preview};
            // A call not yet answered keeps the default status and an empty result.
            if (const TrajectoryEvent* result = event.toolUseID ? results.value(*event.toolUseID) : nullptr) {
                row.status = result->isError ? HarnessItem::Status::error : HarnessItem::Status::ok;
                row.isError = result->isError;
                row.result = result->preview;
            }
            rows.push_back(HarnessItem(std::move(row)));
            break;
        }
        case Source::system:
        case Source::context:
        // A result shows only inside its call's row; one without a matching call is left out.
        case Source::result:
        case Source::meta:
            break;
        }
    }
    return rows;
}

} // namespace mirovanti::TrajectoryTranscript
