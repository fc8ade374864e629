#pragma once

#include "core/Usage/UsageEvent.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mirovanti {

class JsonDecoder;

class ClaudeEventDecoder;
struct CLIEvent;

// Turns the JSON lines of an engine's transcript or live stream into usage
// events, one line at a time. What it keeps between lines (session, project,
// model, Codex turn and cumulative totals, excluded requests) is a JSON record,
// so a file can be read in pieces and continued after a restart.
class UsageParser {
public:
    QString session;
    QString project = QStringLiteral("unknown");
    QString model = QStringLiteral("unknown");
    QString turn; // the current Codex turn
    std::map<QString, qint64> totals; // the last Codex cumulative totals, by usage key
    bool sawTokenCount = false; // the current Codex turn produced an event already
    qint64 reset = 0; // how often the Codex totals went down
    // Digests of Claude messages and agy results seen at or before a call's `after`.
    QSet<QString> excludedClaudeMessages;

    UsageParser();

    // The event of one line (without its line break), or nothing. Lines
    // recorded at or before `after` (seconds since 1970) change the state but
    // yield nothing. `fallbackSession` stands while no line named a session.
    std::optional<UsageEvent> parse(QByteArrayView line, const QString& provider, qint64 after,
        const QString& fallbackSession, bool useTypedClaude);

    // Lowercase hexadecimal SHA-256 of the text's UTF-8 bytes.
    static QString digest(const QString& text);
    // Seconds since 1970 of an internet date-time text; nothing for anything else.
    static std::optional<qint64> seconds(const nlohmann::json* value);
    // agy's output count: thinking tokens added unless the total shows them inside.
    static qint64 agyOutput(const nlohmann::json& usage);
    // Without control and format characters, "/" and "\" as "_", at most 160 characters.
    static QString label(const QString& text);
    // A count: a JSON number from 0 to 1,000,000,000, its integer part; else 0.
    static qint64 number(const nlohmann::json& object, const char* key);

    // The state (the line decoder is not part of it).
    nlohmann::json toJson() const;
    static UsageParser fromJson(const JsonDecoder& d);

private:
    std::optional<UsageEvent> parseClaude(const CLIEvent& event, qint64 timestamp, qint64 after);
    std::optional<UsageEvent> parseCodex(
        const QString& type, const nlohmann::json& object, const nlohmann::json& payload, qint64 ts, qint64 after);
    std::optional<UsageEvent> parseGemini(const nlohmann::json& object, qint64 ts, qint64 after);
    // True when the request is excluded (and notes it when recorded at or before `after`).
    bool excluded(const QString& requestDigest, qint64 ts, qint64 after);
    UsageEvent event(const QString& provider, const QString& requestKey, qint64 ts) const;

    // Copies share the decoder (and so its set of logged diagnostics).
    std::shared_ptr<ClaudeEventDecoder> m_claudeDecoder;
};

} // namespace mirovanti
