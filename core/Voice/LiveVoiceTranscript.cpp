/*
 * Collects transcription pieces into rows that grow until they are finished. The caller keeps the
 * open row's id: append sets it when it opens a row, and finish clears it, so separate ids let
 * several speakers have open rows at once.
 */
#include "core/Voice/LiveVoiceTranscript.h"

#include "core/Harness/HarnessText.h"
#include "core/Voice/LiveVoiceWire.h"

namespace mirovanti {

// The pointer is good only until m_rows next grows or is trimmed.
LiveVoiceRow* LiveVoiceTranscript::find(const QUuid& id)
{
    for (LiveVoiceRow& row : m_rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

std::optional<LiveVoiceTranscript::Written> LiveVoiceTranscript::append(const Json& value, const QString& speaker,
                                                                        std::optional<QUuid>& rowID,
                                                                        const QString& key)
{
    const std::optional<QString> text = value.is_object() ? LiveVoiceWire::string(value, "text") : std::nullopt;
    if (!text || text->isEmpty())
        return std::nullopt;
    const QString piece = LiveVoiceWire::redacted(*text, key);
    // An id whose row has already been trimmed away finds nothing, so the piece opens a new row
    // and replaces the id.
    if (LiveVoiceRow* row = rowID ? find(*rowID) : nullptr) {
        // Joined first, so a key split across two pieces is caught too.
        row->text = text::trailingCharacters(LiveVoiceWire::redacted(row->text + piece, key), textLimit);
        return Written {*row, false};
    }
    LiveVoiceRow row {QUuid::createUuid(), speaker, text::leadingCharacters(piece, textLimit), false};
    rowID = row.id;
    m_rows.push_back(row);
    // Drops the oldest rows: at 201 rows, the first one goes.
    if (qsizetype(m_rows.size()) > rowLimit)
        m_rows.erase(m_rows.begin(), m_rows.end() - rowLimit);
    return Written {row, true};
}

std::optional<LiveVoiceRow> LiveVoiceTranscript::finish(std::optional<QUuid>& rowID)
{
    if (!rowID)
        return std::nullopt;
    // The id is cleared even when its row is no longer kept.
    const QUuid id = *std::exchange(rowID, std::nullopt);
    LiveVoiceRow* row = find(id);
    if (!row)
        return std::nullopt;
    row->finished = true;
    return *row;
}

} // namespace mirovanti
