/*
 * Converts session listings to and from the index's JSON and derives a listing from a state file.
 * Times that enter through fromJson or entry are cut to whole seconds, so a time read back from
 * the index can be compared with one taken from the file. The blank test and the signature read a
 * live session without changing it.
 */
#include "app/Harness/AgentSessionIndex.h"

#include <QFileInfo>
#include <algorithm>

namespace mirovanti {

QDateTime agentSessionSeconds(const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    // The index text has no milliseconds: 10:15:30.750 becomes 10:15:30.000 here and so still
    // equals itself after a round trip.
    return utc.addMSecs(-utc.time().msec());
}

Json AgentSessionEntry::toJson() const
{
    Json out = {{"id", id},
                {"title", title},
                {"updated", updated.toUTC().toString(Qt::ISODate)},
                {"provider", provider}};
    putIfPresent(out, "profileID", profileID);
    putIfPresent(out, "profileName", profileName);
    return out;
}

AgentSessionEntry AgentSessionEntry::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    AgentSessionEntry entry;
    entry.id = keyed.decode<QUuid>("id");
    entry.title = keyed.decode<QString>("title");
    const auto updated = parseInternetDate(keyed.decode<QString>("updated"));
    // The fail call must not return, since the next statement reads the parsed date.
    if (!updated)
        keyed.at("updated").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("invalid date"));
    entry.updated = agentSessionSeconds(*updated);
    entry.provider = keyed.decode<HarnessProvider>("provider");
    entry.profileID = keyed.decodeIfPresent<QUuid>("profileID");
    entry.profileName = keyed.decodeIfPresent<QString>("profileName");
    return entry;
}

Json AgentSessionIndex::toJson() const
{
    Json out = {{"sessions", sessions}};
    putIfPresent(out, "current", current);
    putIfPresent(out, "defaults", defaults);
    return out;
}

AgentSessionIndex AgentSessionIndex::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    AgentSessionIndex index;
    index.current = keyed.decodeIfPresent<QUuid>("current");
    index.sessions = keyed.decode<std::vector<AgentSessionEntry>>("sessions");
    index.defaults = keyed.decodeIfPresent<HarnessSession::BrowserChoices>("defaults");
    return index;
}

std::optional<AgentSessionEntry> AgentSessionIndex::entry(const QString& stateFile)
{
    const std::optional<HarnessSession::BrowserSummary> summary = HarnessSession::browserSummary(stateFile);
    if (!summary)
        return std::nullopt;
    // Qt gives an invalid time when the file has gone or its time can't be read; the present time
    // then stands in, which sorts the entry as recent.
    const QDateTime modified = QFileInfo(stateFile).lastModified();
    return AgentSessionEntry {summary->id,
                              summary->title,
                              agentSessionSeconds(modified.isValid() ? modified : QDateTime::currentDateTimeUtc()),
                              summary->provider,
                              summary->profileID,
                              std::nullopt};
}

bool AgentSessionIndex::isBlank(const HarnessSession& session)
{
    // A busy session or one with a queued turn has no rows yet perhaps, but is already in use.
    return session.items().empty() && !session.claudeSessionID() && !session.codexThreadID()
        && !session.geminiThreadID() && !session.isBusy() && session.queuedTurns().empty();
}

QString AgentSessionIndex::signature(const HarnessSession& session)
{
    const std::vector<HarnessItem>& rows = session.items();
    // Twelve rows, a last row r12 of 340 code units and just a Claude id abc give
    // "12|r12|340|abc||". The text length makes a reply that is still growing change the signature
    // while the row count and id stay the same.
    return QStringList {QString::number(rows.size()),
                        rows.empty() ? QString() : rows.back().id(),
                        QString::number(rows.empty() ? 0 : rows.back().text().size()),
                        session.claudeSessionID().value_or(QString()),
                        session.codexThreadID().value_or(QString()),
                        session.geminiThreadID().value_or(QString())}
        .join(QLatin1Char('|'));
}

void AgentSessionIndex::sort(std::vector<AgentSessionEntry>& entries)
{
    // Whole-second times make ties likely, hence the stable sort. The comparison must stay strict,
    // because std::stable_sort requires that equal entries compare false both ways.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AgentSessionEntry& a, const AgentSessionEntry& b) { return a.updated > b.updated; });
}

} // namespace mirovanti
