#pragma once

#include "core/Foundation/Json.h"

#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

struct LiveVoiceRow {
    QUuid id;
    QString speaker; // "You" or "Gemini"
    QString text;
    bool finished = false;
};

// The transcript of both voices: pieces of the service's transcriptions
// joined into rows, bounded in rows and in text, the key never kept.
class LiveVoiceTranscript {
public:
    static constexpr qsizetype rowLimit = 200;
    static constexpr qsizetype textLimit = 8000;

    struct Written {
        LiveVoiceRow row;
        bool opened = false;
    };

    const std::vector<LiveVoiceRow>& rows() const { return m_rows; }

    // Adds a transcription piece ({"text", "finished"}) to the open row whose
    // id `rowID` holds, or opens one; nothing for a value without text.
    std::optional<Written> append(const Json& value, const QString& speaker, std::optional<QUuid>& rowID,
                                  const QString& key);
    // Closes the row `rowID` names and clears it; the row, if it is still kept.
    std::optional<LiveVoiceRow> finish(std::optional<QUuid>& rowID);

private:
    LiveVoiceRow* find(const QUuid& id);

    std::vector<LiveVoiceRow> m_rows;
};

} // namespace mirovanti
