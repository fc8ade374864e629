#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {
class HarnessItem;
}

namespace mirovanti::ReplyLanguage {

// The block asking the engine to reply in the person's language; empty when
// no language is known.
QString context(const std::optional<QString>& language);

// The text is one the system put into a user message (a thread message, a
// reminder, a command echo) rather than the person's own words.
bool isInjected(const QString& text);

// The language the person writes in, named in English ("German",
// "Georgian"), decided by the newest user row that gives an answer; none
// when no row does.
std::optional<QString> detected(const std::vector<HarnessItem>& rows);

// A user row's own words: its spoken text without the attachment list the
// message text ends with.
QString spokenWords(const HarnessItem& row);

// "report.pdf", "main.cc," and "x.py)" look like file names; "v1.2" and
// "end." do not.
bool looksLikeFileName(const QString& word);

// Where the last user row of a transcript stood when its language was
// detected: rows the agent adds after it keep the answer, a new or changed
// user row asks for a new detection.
struct LanguageFingerprint {
    qsizetype lastUserIndex = -1;
    QString lastUserID;
    qsizetype lastUserLength = 0; // UTF-8 bytes
    qsizetype scannedCount = 0;

    static LanguageFingerprint of(const std::vector<HarnessItem>& rows);
    // The fingerprint to keep for the rows now, or none when they need a new detection.
    std::optional<LanguageFingerprint> advanced(const std::vector<HarnessItem>& rows) const;

    friend bool operator==(const LanguageFingerprint&, const LanguageFingerprint&) = default;
};

} // namespace mirovanti::ReplyLanguage
