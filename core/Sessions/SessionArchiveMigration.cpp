// A project's first archive is seeded from the conversations the registry
// stored for it, so they are listed from the first run.

#include "core/Sessions/SessionArchive.h"

#include "core/Foundation/Defaults.h"
#include "core/Harness/ThreadOptions.h"
#include "core/Sessions/SessionJSONLines.h"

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

    static LegacyConversation fromJson(const JsonDecoder& decoder)
    {
        const KeyedDecoder keyed = decoder.keyed();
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
                .mainRole = keyed.decodeIfPresent<QString>("mainRole")};
    }

    SessionRecord record() const
    {
        HarnessProvider engine = HarnessProvider::claude;
        if (codex)
            engine = HarnessProvider::codex;
        else if (gemini)
            engine = HarnessProvider::gemini;
        else if (const auto& role = roleOverride ? roleOverride : mainRole)
            engine = ThreadRole::fromStored(*role).provider; // unreadable text reads as a Claude role
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return {.id = uuidText(id),
                .engine = engine,
                .cliID = codex ? codex : gemini ? gemini : session,
                .title = name ? name : title ? SessionJSONLines::title(*title) : std::nullopt,
                .model = model,
                .origin = parent ? SessionRecord::Origin::thread : SessionRecord::Origin::pane,
                .parentID = parent ? std::optional<QString>(uuidText(*parent)) : std::nullopt,
                .kind = kind,
                .created = now,
                .lastActivity = QDateTime::currentDateTimeUtc(),
                .turns = 0,
                .isClosed = false,
                .hasCopy = false};
    }
};

} // namespace

void SessionArchive::migrate()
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
    for (const LegacyConversation& conversation : conversations)
        m_records.push_back(conversation.record());
    publish();
    flush();
}

} // namespace mirovanti
