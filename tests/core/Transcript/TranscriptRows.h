/*
 * Builds harness items from a few arguments and turns transcript blocks into short strings, so
 * that a test can compare a whole grouping with one list of text. A test keeps its items in a
 * vector, takes pointers to them as the transcript's rows, and describes the blocks made from
 * those rows.
 */
#pragma once

// Rows of a transcript as the tests write them.

#include "core/Harness/HarnessItem.h"
#include "core/Transcript/HarnessTranscript.h"

#include <QStringList>

namespace mirovanti::test {

inline HarnessItem row(const QString& id, HarnessItem::Kind kind, const QString& text = {},
                       std::optional<QString> parent = std::nullopt)
{
    HarnessItem item(id, kind, text);
    // The constructor used above takes no parent, so it is set afterwards; nullopt leaves the row
    // without one.
    item.setParentID(std::move(parent));
    return item;
}

// A tool call; an empty `command` leaves the call without an argument summary.
inline HarnessItem toolCall(const QString& id, const QString& name, const QString& command = QStringLiteral("ls"),
                            HarnessItem::Status status = HarnessItem::Status::ok,
                            std::optional<QString> parent = std::nullopt)
{
    HarnessItem::Fields fields {.id = id, .kind = HarnessItem::Kind::tool, .name = name, .status = status,
                                .parentID = std::move(parent)};
    if (!command.isEmpty())
        fields.input["command"] = command;
    return HarnessItem(std::move(fields));
}

// "item:id" or "tools:id,id,…" per block.
inline QStringList describeBlocks(const std::vector<HarnessTranscript::Block>& blocks)
{
    QStringList out;
    for (const HarnessTranscript::Block& block : blocks) {
        QStringList ids;
        for (const HarnessItem* item : block.items)
            ids << item->id();
        out << (block.kind == HarnessTranscript::Block::Kind::tools ? QStringLiteral("tools:") : QStringLiteral("item:"))
                   + ids.join(QLatin1Char(','));
    }
    return out;
}

// The result points into `rows`, so that vector must outlive it and must not grow or shrink in the
// meantime.
inline HarnessTranscript::Rows pointers(const std::vector<HarnessItem>& rows)
{
    HarnessTranscript::Rows out;
    for (const HarnessItem& item : rows)
        out.push_back(&item);
    return out;
}

} // namespace mirovanti::test
