// Saving a conversation, its state file as a standalone browser or design
// agent, its record in the project's session archive, and the two hooks that
// change its transcript from outside the turn road.

#include "app/Harness/Session/HarnessSession.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Harness/BrowserTranscriptRow.h"
#include "app/Host/HostRegistry.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Host/SessionRuntimeError.h"
#include "app/Models/EngineProfiles.h"
#include "core/Session/SessionCore.h"
#include "app/Sessions/EngineProfileHomes.h"
#include "core/Sessions/SessionArchive.h"
#include "app/Web/BrowserAgentActivity.h"

#include <QFileInfo>

namespace mirovanti {

namespace {

// Each value is converted to JSON by itself and stored under its unchanged map key. Starting from
// Json::object() matters for an empty map, which then becomes {} and not null.
Json uuidMap(const QMap<QString, QUuid>& map)
{
    Json out = Json::object();
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        out[entry.key().toStdString()] = entry.value();
    return out;
}

// Walks the raw JSON for the key names but decodes each value through the keyed decoder. Nothing
// is caught here, so one malformed UUID makes the whole map fail.
QMap<QString, QUuid> decodeUuidMap(const KeyedDecoder& object)
{
    QMap<QString, QUuid> out;
    for (auto entry = object.json().begin(); entry != object.json().end(); ++entry)
        out.insert(QString::fromStdString(entry.key()), object.decode<QUuid>(entry.key().c_str()));
    return out;
}

} // namespace

// ---- The state file of a browser or design agent ---------------------------------------------

Json HarnessSession::BrowserState::toJson() const
{
    // These three are written unconditionally because fromJson requires them. The fields below are
    // left out when unset, and fromJson reads them as optional.
    Json out = {{"id", id}, {"model", model}, {"permission", permission}};
    putIfPresent(out, "session", session);
    putIfPresent(out, "language", language);
    putIfPresent(out, "role", role);
    // Tests whether the map is set, not whether it has entries: a design agent saves an empty map,
    // which still produces the key.
    if (profiles)
        out["profiles"] = uuidMap(*profiles);
    putIfPresent(out, "codex", codex);
    putIfPresent(out, "gemini", gemini);
    putIfPresent(out, "conversationID", conversationID);
    // A set but empty transcript is written as [], which keeps it distinct from a state that
    // carries no transcript.
    if (transcript) {
        Json rows = Json::array();
        for (const HarnessItem& row : *transcript)
            rows.push_back(BrowserTranscriptRow::from(row).toJson());
        out["transcript"] = rows;
    }
    putIfPresent(out, "counter", counter);
    putIfPresent(out, "codexTurn", codexTurn);
    putIfPresent(out, "geminiTurn", geminiTurn);
    putIfPresent(out, "name", name);
    putIfPresent(out, "profileState", profileState);
    putIfPresent(out, "titleAttempted", titleAttempted);
    putIfPresent(out, "automaticTitle", automaticTitle);
    putIfPresent(out, "browserMode", browserMode);
    putIfPresent(out, "browserSteps", browserSteps);
    putIfPresent(out, "browserTurns", browserTurns);
    return out;
}

// Strict about id, model and permission, lenient about single transcript rows. A row that cannot
// be decoded is dropped and described in skippedRows, while an error in another field passes on to
// the caller.
HarnessSession::BrowserState HarnessSession::BrowserState::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    BrowserState state;
    state.id = keyed.decode<QUuid>("id");
    state.session = keyed.decodeIfPresent<QString>("session");
    state.model = keyed.decode<QString>("model");
    state.permission = keyed.decode<QString>("permission");
    state.language = keyed.decodeIfPresent<QString>("language");
    state.role = keyed.decodeIfPresent<QString>("role");
    if (keyed.hasValue("profiles"))
        state.profiles = decodeUuidMap(keyed.nested("profiles"));
    state.codex = keyed.decodeIfPresent<QString>("codex");
    state.gemini = keyed.decodeIfPresent<QString>("gemini");
    state.conversationID = keyed.decodeIfPresent<QUuid>("conversationID");
    if (keyed.hasValue("transcript")) {
        const JsonDecoder rows = keyed.at("transcript");
        // This check stands outside the per-row catch below, so a transcript of the wrong shape is
        // not taken for a skipped row.
        if (!rows.json().is_array())
            rows.typeMismatch("Array");
        std::vector<HarnessItem> transcript;
        for (std::size_t i = 0; i < rows.json().size(); ++i) {
            // The try surrounds a single row, so one bad row costs only itself. With rows 0, 1 and
            // 2 and a broken row 1, the transcript holds 0 and 2 in that order and skippedRows
            // gains one line. Only DecodeError is handled this way.
            try {
                transcript.push_back(rows.element(i).decode<BrowserTranscriptRow>().item());
            } catch (const DecodeError& error) {
                const Json& row = rows.json()[i];
                // The row has just failed to decode and may be any JSON value, so its shape is
                // tested before the id is read. Without a string id, the message names the row by
                // index alone.
                const QString rowID = row.is_object() && row.contains("id") && row["id"].is_string()
                    ? QStringLiteral(" (id \"%1\")").arg(QString::fromStdString(row["id"].get<std::string>()))
                    : QString();
                // The index fills %1 first, then the three-argument call fills %2 to %4 in one
                // pass, so a percent sign in the id or the error text is not taken for a
                // placeholder. toJson does not write skippedRows: it describes this one read.
                state.skippedRows << QStringLiteral("row %1%2: %3 at %4")
                                         .arg(i)
                                         .arg(rowID, error.description(), error.pathText());
            }
        }
        // Set even when every row was skipped, so the caller can tell an emptied transcript from
        // an absent one.
        state.transcript = std::move(transcript);
    }
    state.counter = keyed.decodeIfPresent<qint64>("counter");
    state.codexTurn = keyed.decodeIfPresent<int>("codexTurn");
    state.geminiTurn = keyed.decodeIfPresent<int>("geminiTurn");
    state.name = keyed.decodeIfPresent<QString>("name");
    state.profileState = keyed.decodeIfPresent<SessionProfileSwitch::State>("profileState");
    state.titleAttempted = keyed.decodeIfPresent<bool>("titleAttempted");
    state.automaticTitle = keyed.decodeIfPresent<QString>("automaticTitle");
    state.browserMode = keyed.decodeIfPresent<QString>("browserMode");
    state.browserSteps = keyed.decodeIfPresent<Json>("browserSteps");
    state.browserTurns = keyed.decodeIfPresent<Json>("browserTurns");
    return state;
}

// Chooses where the conversation is saved. A mirror of a host's session saves nothing here, an
// ordinary conversation goes through the project's persistence, and one with a state file of its
// own writes that file.
void HarnessSession::persistSession()
{
    if (remoteLink)
        return;
    if (!browserStateURL) {
        persist(projectID, id);
        // During an account switch the project's save is flushed at once, so that the step just
        // reached does not wait for a later write.
        if (switchingProfile)
            flushPersistence(projectID);
        return;
    }
    writeBrowserState();
}

// Takes a snapshot of the live session into a BrowserState and writes it as one JSON document.
// Failures do not reach the caller: they become the session's startup error.
void HarnessSession::writeBrowserState()
{
    // A design agent whose project folder is gone has nothing to save into.
    if (isDesignAgent && !QFileInfo(projectPath).isDir())
        return;
    try {
        const QString folder = QFileInfo(*browserStateURL).path();
        // The folder is created only if it is missing, and only for a browser agent. A design
        // agent's write creates its intermediate directories itself, through the mode set below.
        if (!isDesignAgent && !QFileInfo(folder).isDir() && !makePrivateFolder(folder))
            throw Error(QStringLiteral("cannot create ") + folder);
        BrowserState state;
        state.id = id;
        state.session = m_claudeSessionID;
        state.model = toString(m_model);
        state.permission = toString(m_permission);
        state.language = userLanguage();
        state.role = selectedMainRole().stored();
        // The two kinds of agent keep their accounts in different fields: a browser agent in this
        // map, a design agent in profileState further down.
        state.profiles = isDesignAgent ? QMap<QString, QUuid>() : browserProfiles;
        state.codex = m_codexThreadID;
        state.gemini = m_geminiThreadID;
        state.conversationID = m_browserConversationID;
        state.transcript = m_items;
        state.counter = core().counter;
        state.codexTurn = core().codexTurn;
        state.geminiTurn = core().geminiTurn;
        state.name = m_name;
        if (isDesignAgent)
            state.profileState = profileState;
        state.titleAttempted = titleAttempted;
        state.automaticTitle = m_automaticTitle;
        // Without browser activity the three fields stay unset, and toJson then leaves their keys
        // out.
        if (browserActivity) {
            state.browserMode = toString(browserActivity->mode());
            state.browserSteps = browserActivity->stepsJson();
            state.browserTurns = browserActivity->turnsJson();
        }
        // It holds the whole transcript: for its owner's eyes only.
        if (isDesignAgent) {
            // In the design's folder, a project's: no link below it is followed.
            HostWriteMode mode;
            mode.posixPermissions = 0600;
            mode.createIntermediateDirectories = true;
            HostFiles(LocalHost::shared(), projectPath).write(*browserStateURL, dumpJson(state.toJson()), mode);
        } else {
            writeSupportFile(*browserStateURL, dumpJson(state.toJson()), 0600);
        }
    } catch (const std::exception& error) {
        setStartupError(QStringLiteral("Cannot save browser conversation: ") + QString::fromUtf8(error.what()));
    }
    // Stands after the catch, so the callback runs after a failed write too. Only the early return
    // for a missing project folder skips it.
    if (onBrowserPersist)
        onBrowserPersist(*this);
}

// ---- The session archive ---------------------------------------------------------------------

bool HarnessSession::isArchived() const
{
    // A host keeps its mirrors' sessions; drafts, hidden browser sessions and
    // design agents are no past sessions of the project.
    return !remoteLink && !draftProject && !isHiddenBrowserSession && !isDesignAgent;
}

// Builds the archive record afresh from the session's current state and upserts it under the
// session's id. With copy set, the transcript rows are saved under the same id as well.
void HarnessSession::archiveSession(bool copy)
{
    if (!isArchived())
        return;
    SessionArchive& archive = SessionArchive::store(projectID, projectPath);
    const HarnessProvider engine = provider();
    const std::optional<QUuid> profile = launchProfileID(engine);
    const EngineSessionHome home = EngineSessionHomes::home(engine, profile);
    SessionRecord record;
    record.id = uuidText(id);
    record.engine = engine;
    record.cliID = cliID(engine);
    // A name given to the conversation wins. Otherwise the title comes from title() once there are
    // rows, and an unnamed conversation without rows falls back on storedTitle.
    record.title = m_name ? m_name : !m_items.empty() ? std::optional(title()) : storedTitle;
    if (const auto role = launchRole())
        record.model = role->model;
    record.account = EngineProfileStore::of(engine).profile(profile).name;
    // A parent decides the origin: a conversation with one is recorded as a thread together with
    // the parent's id, one without as a pane.
    record.origin = parentID ? SessionRecord::Origin::thread : SessionRecord::Origin::pane;
    if (parentID)
        record.parentID = uuidText(*parentID);
    if (kind)
        record.kind = toString(*kind);
    record.created = QDateTime::currentDateTimeUtc();
    // A conversation with no finish time gets the distant past, so this field cannot make it look
    // recently active.
    record.lastActivity = finishedAt.value_or(distantPast());
    // Turns are counted by user rows alone: two user rows, two assistant rows and a note make 2.
    record.turns = std::count_if(m_items.begin(), m_items.end(),
                                 [](const HarnessItem& row) { return row.kind() == HarnessItem::Kind::user; });
    record.isClosed = isClosed;
    // Transcript paths are kept per engine, under the engine's name. The path is recorded only if
    // this engine has a session id and an entry in the map; otherwise the field stays unset.
    if (record.cliID && profileState.transcriptPaths)
        if (const auto path = profileState.transcriptPaths->constFind(toString(engine));
            path != profileState.transcriptPaths->cend())
            record.transcriptPath = *path;
    record.provenance = SessionProvenance {home.profileID, home.profileName, home.path, std::nullopt};
    // This flag and the meeting flag are set only when they apply. An ordinary conversation leaves
    // them untouched and does not write false.
    if (m_name)
        record.titleRenamed = true;
    if (isMeeting)
        record.meeting = true;
    archive.upsert(std::move(record));
    if (copy)
        archive.saveCopy(uuidText(id), m_items);
}

// ---- Changes from outside the turn road ------------------------------------------------------

void HarnessSession::remoteError(const std::exception& error)
{
    // The pointer form of dynamic_cast yields null for other exception types, which then get the
    // general description. A session runtime error supplies the message from its wire detail.
    const auto* runtime = dynamic_cast<const SessionRuntimeError*>(&error);
    const QString text = runtime ? runtime->wireDetail().message : HostRegistry::describe(error);
    setStartupError(text);
    // The same text goes into the transcript as an error note. The fresh UUID gives each call a
    // row of its own, even when an error repeats.
    HarnessItem note(uuidText(QUuid::createUuid()), HarnessItem::Kind::note, text);
    note.setIsError(true);
    appendItem(std::move(note));
}

// Replaces the rows with a transcript read elsewhere and returns whether it did so. The given
// session id is only compared here, not stored.
bool HarnessSession::adopt(const std::optional<QString>& sessionID, std::vector<HarnessItem> rows)
{
    // Another session's transcript never replaces this conversation's rows.
    const bool same = m_claudeSessionID && m_claudeSessionID == sessionID;
    // Rows are accepted only while no turn runs, and only for the same session or a blank
    // conversation. A session "a" refuses rows of "b", and a conversation with rows but no session
    // id refuses them too.
    if (isRunning() || !(same || (!m_claudeSessionID && m_items.empty())))
        return false;
    setItems(std::move(rows));
    // Searches backwards, so the last assistant row decides, even when user or note rows follow
    // it.
    const auto assistant = std::find_if(m_items.rbegin(), m_items.rend(),
                                        [](const HarnessItem& row) { return row.kind() == HarnessItem::Kind::assistant; });
    // The wedged state is worked out again from the adopted rows, ignoring white space around the
    // reply. Without an assistant row the flag keeps its earlier value.
    if (assistant != m_items.rend())
        m_isWedged = assistant->text().trimmed() == SessionCore::wedgedReply;
    return true;
}

} // namespace mirovanti
