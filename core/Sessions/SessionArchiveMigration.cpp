// A project's first archive, and one whose index could not be read, is
// seeded from the conversations the registry stored for it, so they are
// listed from the first run and keep their ids, titles, origin and model.

#include "core/Sessions/SessionArchive.h"

#include "core/Foundation/Defaults.h"
#include "core/Harness/ThreadOptions.h"
#include "core/Sessions/SessionJSONLines.h"

#include <QFileInfo>

namespace mirovanti {

namespace {

// The members of a stored conversation the archive reads.
struct LegacyConversation {
    QUuid id;
    std::optional<QUuid> parent;
    std::optional<QString> session;
    std::optional<QString> codex;
    std::optional<QString> gemini;
    std::optional<QString> name;
    std::optional<QString> title;
    std::optional<QString> kind;
    std::optional<QString> model;
    std::optional<QString> roleOverride;
    std::optional<QString> mainRole;
    // Read leniently: a compaction that does not decode costs only itself.
    std::optional<TranscriptCompaction> compaction;

    static LegacyConversation fromJson(const JsonDecoder& decoder)
    {
        const KeyedDecoder keyed = decoder.keyed();
        std::optional<TranscriptCompaction> compaction;
        try {
            compaction = keyed.decodeIfPresent<TranscriptCompaction>("compaction");
        } catch (const DecodeError&) {
        }
        return {.id = keyed.decode<QUuid>("id"),
                .parent = keyed.decodeIfPresent<QUuid>("parent"),
                .session = keyed.decodeIfPresent<QString>("session"),
                .codex = keyed.decodeIfPresent<QString>("codex"),
                .gemini = keyed.decodeIfPresent<QString>("gemini"),
                .name = keyed.decodeIfPresent<QString>("name"),
                .title = keyed.decodeIfPresent<QString>("title"),
                .kind = keyed.decodeIfPresent<QString>("kind"),
                .model = keyed.decodeIfPresent<QString>("model"),
                .roleOverride = keyed.decodeIfPresent<QString>("roleOverride"),
                .mainRole = keyed.decodeIfPresent<QString>("mainRole"),
                .compaction = compaction};
    }

    SessionRecord record() const
    {
        HarnessProvider engine = HarnessProvider::claude;
        const std::optional<ThreadRole> role = roleOverride ? std::optional(ThreadRole::fromStored(*roleOverride))
            : mainRole                                      ? std::optional(ThreadRole::fromStored(*mainRole))
                                                            : std::nullopt;
        if (codex)
            engine = HarnessProvider::codex;
        else if (gemini)
            engine = HarnessProvider::gemini;
        else if (role)
            engine = role->provider; // unreadable text reads as a Claude role
        // The stored model is the Claude one; another engine's is its role's.
        std::optional<QString> engineModel = engine == HarnessProvider::claude ? model : std::nullopt;
        if (role && role->provider == engine && !role->model.isEmpty())
            engineModel = role->model;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return {.id = uuidText(id),
                .engine = engine,
                .cliID = codex ? codex : gemini ? gemini : session,
                .title = name ? name : title ? SessionJSONLines::title(*title) : std::nullopt,
                .model = engineModel,
                .origin = parent ? SessionRecord::Origin::thread : SessionRecord::Origin::pane,
                .parentID = parent ? std::optional<QString>(uuidText(*parent)) : std::nullopt,
                .kind = kind,
                .created = now,
                .lastActivity = QDateTime::currentDateTimeUtc(),
                .turns = 0,
                .isClosed = false,
                .hasCopy = false,
                .compaction = compaction,
                .archivedRows = compaction ? std::optional<qint64>(compaction->archivedCount) : std::nullopt};
    }
};

} // namespace

void SessionArchive::migrate(bool rebuilding)
{
    const QVariant stored = m_defaults.value(QStringLiteral("harnessConversations.") + uuidText(m_projectID));
    if (!stored.isValid())
        return;
    std::vector<LegacyConversation> conversations;
    try {
        const Json json = parseJson(stored.toByteArray());
        conversations = JsonDecoder(json).decode<std::vector<LegacyConversation>>();
    } catch (const DecodeError&) {
        return;
    }
    for (const LegacyConversation& conversation : conversations) {
        SessionRecord record = conversation.record();
        // A copy kept under the id is the conversation's: the refresh must not replace it.
        const QFileInfo copy(copyURL(record.id, m_directory));
        record.hasCopy = copy.exists();
        // A rebuilt record is as recent as its copy, else as its engine's transcript says.
        if (rebuilding)
            record.created = record.lastActivity = record.hasCopy ? copy.lastModified().toUTC() : distantPast();
        m_records.push_back(std::move(record));
    }
    // Preview and turns as the copy last saved them.
    for (SessionRecord& record : m_records)
        if (record.hasCopy)
            if (const auto rows = liveTranscript(record.id))
                summarize(record, *rows);
    publish();
    flush();
}

} // namespace mirovanti
