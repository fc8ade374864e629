/*
 * Carries a conversation to another account in a fixed order: check, stop, archive, copy the
 * engine session, commit. The caller gets a future at once, and the later steps share its promise
 * as continuations on the context's thread; only the copy and its rollback run in the thread pool.
 * An error in checking, stopping, archiving or committing ends the future with an exception, while
 * a copy that fails only changes the outcome to a summary. The file also converts the stored
 * account state to and from JSON and words the failures shown to the person.
 */
#include "app/Harness/Parts/SessionProfileSwitch.h"

#include "core/Foundation/ReceivedFuture.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/EngineSessionTransfer.h"

#include <QFileInfo>

#include <QObject>
#include <QPromise>
#include <QtConcurrent>

namespace mirovanti {

namespace {

QString accountName(const EngineSessionHome& home)
{
    return home.profileName.value_or(QStringLiteral("Default"));
}

// What the copy step hands to the commit step. The receipt is there only when files were copied in
// this run, and it is what a rollback needs; a native outcome without one means there is nothing
// to undo.
struct Decision {
    SessionProfileSwitch::Outcome outcome;
    std::optional<EngineSessionTransfer::Receipt> receipt;
};

// Runs on a pool thread, so it works from the request alone and leaves the conversation untouched.
Decision decide(const SessionProfileSwitch::Request& request)
{
    const auto summary = SessionProfileSwitch::Outcome::withSummary(request.summary);
    // Without an engine session id there is nothing to copy.
    if (!request.cliID)
        return {summary, std::nullopt};
    try {
        return {SessionProfileSwitch::Outcome::native(),
                EngineSessionTransfer::transfer({request.provider, *request.cliID, request.source.path,
                                                 request.target.home.path, request.projectPath, true})};
    } catch (const EngineSessionTransfer::Failure& failure) {
        // Source and target share one home, so the session is already where it should be: the move
        // counts as native with no receipt. Other failure kinds leave the handler and end in the
        // summary below.
        if (failure.kind() == EngineSessionTransfer::Failure::Kind::sameHome)
            return {SessionProfileSwitch::Outcome::native(), std::nullopt};
    } catch (const std::exception&) {
    }
    // A copy that cannot be made is no error: the summary carries the conversation.
    return {summary, std::nullopt};
}

using SwitchPromise = std::shared_ptr<QPromise<SessionProfileSwitch::Outcome>>;

// The exception has to be set before the promise is finished, because a finished promise accepts
// nothing more.
void failSwitch(const SwitchPromise& promise, const std::exception_ptr& error)
{
    promise->setException(error);
    promise->finish();
}

// Runs on the context's thread. The future gets its result only after the commit has returned, so
// whoever waits on it finds the outcome already applied.
void commitDecision(const SwitchPromise& promise, const Decision& decision, const SessionProfileSwitch::Commit& commit,
                    QObject* context)
{
    try {
        commit(decision.outcome);
    } catch (...) {
        // Held in a variable because the rollback ends long after this handler has been left, when
        // the current exception is no longer available.
        const std::exception_ptr error = std::current_exception();
        if (!decision.receipt) {
            failSwitch(promise, error);
            return;
        }
        // The receipt is copied into the task, since the decision is only a reference here and may
        // be gone by the time the pool runs it.
        receivedBy(context, QtConcurrent::run([receipt = *decision.receipt] { receipt.rollback(); }))
            .then(context, [promise, error](QFuture<void> rolledBack) {
                // Taking the future itself, not its value, lets this continuation run after a
                // failed rollback too; waiting on it rethrows that failure.
                try {
                    rolledBack.waitForFinished();
                    failSwitch(promise, error);
                } catch (...) {
                    // A failed rollback replaces the commit's error in what the caller sees.
                    failSwitch(promise, std::current_exception());
                }
            });
        return;
    }
    promise->addResult(decision.outcome);
    promise->finish();
}

} // namespace

QString SessionProfileSwitch::Outcome::note(const QString& profileName) const
{
    if (kind == Kind::native)
        return QStringLiteral("Continuing on %1.").arg(profileName);
    return QStringLiteral("Started a new session on %1 with a summary of this conversation. The full history stays "
                          "here.")
        .arg(profileName);
}

Json SessionProfileSwitch::NativeRetry::toJson() const
{
    return {{"provider", provider}, {"summary", summary}, {"profileName", profileName}};
}

SessionProfileSwitch::NativeRetry SessionProfileSwitch::NativeRetry::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<HarnessProvider>("provider"), keyed.decode<QString>("summary"),
            keyed.decode<QString>("profileName")};
}

// Absent transcript paths write no key, while an empty map writes an empty object, so the stored
// form tells the two apart.
Json SessionProfileSwitch::State::toJson() const
{
    Json pins = Json::object();
    for (auto pin = profiles.cbegin(); pin != profiles.cend(); ++pin)
        pins[pin.key().toStdString()] = pin.value();
    Json out = {{"profiles", pins}};
    if (transcriptPaths) {
        Json paths = Json::object();
        for (auto path = transcriptPaths->cbegin(); path != transcriptPaths->cend(); ++path)
            paths[path.key().toStdString()] = path.value();
        out["transcriptPaths"] = paths;
    }
    putIfPresent(out, "pendingSummary", pendingSummary);
    putIfPresent(out, "nativeRetry", nativeRetry);
    return out;
}

// The profiles object is read without a check for its presence, unlike the transcript paths, which
// stay absent when the key has no value. A key renamed here must be renamed in the writer as well.
SessionProfileSwitch::State SessionProfileSwitch::State::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    State state;
    const KeyedDecoder pins = keyed.nested("profiles");
    for (auto pin = pins.json().begin(); pin != pins.json().end(); ++pin)
        state.profiles.insert(QString::fromStdString(pin.key()), pins.decode<QUuid>(pin.key().c_str()));
    if (keyed.hasValue("transcriptPaths")) {
        const KeyedDecoder paths = keyed.nested("transcriptPaths");
        QMap<QString, QString> map;
        for (auto path = paths.json().begin(); path != paths.json().end(); ++path)
            map.insert(QString::fromStdString(path.key()), paths.decode<QString>(path.key().c_str()));
        state.transcriptPaths = map;
    }
    state.pendingSummary = keyed.decodeIfPresent<QString>("pendingSummary");
    state.nativeRetry = keyed.decodeIfPresent<NativeRetry>("nativeRetry");
    return state;
}

SessionProfileSwitch::Failure SessionProfileSwitch::Failure::missingProfile(const std::optional<QString>& name)
{
    return {Kind::missingProfile, name ? QStringLiteral("The %1 account no longer exists. Choose another account.").arg(*name)
                                       : QStringLiteral("That account no longer exists. Choose another account.")};
}

SessionProfileSwitch::Failure SessionProfileSwitch::Failure::signedOut(const QString& name)
{
    return {Kind::signedOut, QStringLiteral("Sign in to %1 before switching this conversation.").arg(name)};
}

SessionProfileSwitch::Failure SessionProfileSwitch::Failure::missingModel(const QString& model, const QString& account)
{
    return {Kind::missingModel,
            QStringLiteral("%1 isn’t available on %2. Choose another model, then switch.").arg(model, account)};
}

SessionProfileSwitch::Failure SessionProfileSwitch::Failure::archiveFailed(const QString& message)
{
    return {Kind::archiveFailed, QStringLiteral("Could not save this conversation before switching: ") + message};
}

SessionProfileSwitch::Failure SessionProfileSwitch::Failure::confirmationRequired()
{
    return {Kind::confirmationRequired, QStringLiteral("Confirm the account switch before stopping a running turn.")};
}

SessionProfileSwitch::Failure SessionProfileSwitch::Failure::inProgress()
{
    return {Kind::inProgress, QStringLiteral("An account switch is already in progress.")};
}

// The order of the checks decides which failure the person reads when several apply. Confirmation
// comes last, so it is asked for only when nothing else prevents the switch.
void SessionProfileSwitch::preflight(const Request& request)
{
    const Target& target = request.target;
    if (!target.exists)
        throw Failure::missingProfile(target.home.profileName);
    // Only a known signed-out state refuses; an absent value does not equal false and lets the
    // switch go on.
    if (target.signedIn == false)
        throw Failure::signedOut(accountName(target.home));
    // Skipped when the request names no model or the account has no list. A list that is present
    // but empty refuses every named model.
    if (!request.model.isEmpty() && target.models && !target.models->contains(request.model))
        throw Failure::missingModel(request.model, accountName(target.home));
    if (request.isRunning && !request.confirmed)
        throw Failure::confirmationRequired();
}

// The check and the call to stop happen on the caller's thread before this returns, yet their
// errors also arrive through the future and are not thrown at the caller. The request and
// callbacks are copied into the continuations, as the caller's references may not live that long.
QFuture<SessionProfileSwitch::Outcome> SessionProfileSwitch::run(const Request& request, const Stop& stop,
                                                                 const Archive& archive, const Commit& commit,
                                                                 QObject* context)
{
    // Shared because a QPromise cannot be copied and several continuations need the same one.
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    QFuture<Outcome> future = promise->future();
    QFuture<void> stopped;
    try {
        // Checked before stopping, so a refused switch leaves a running turn alone.
        preflight(request);
        stopped = stop();
    } catch (...) {
        failSwitch(promise, std::current_exception());
        return future;
    }
    receivedBy(context, stopped).then(context, [promise, request, archive, commit, context](QFuture<void> done) {
        try {
            // Rethrows a failed stop, which skips the archive and everything after it.
            done.waitForFinished();
            // Saving comes after the stop and before the copy and commit, so when it fails the
            // conversation is still on its old account.
            archive();
        } catch (...) {
            failSwitch(promise, std::current_exception());
            return;
        }
        receivedBy(context, QtConcurrent::run(decide, request))
            .then(context, [promise, commit, context](const Decision& decision) {
                commitDecision(promise, decision, commit, context);
            });
    });
    return future;
}

// A forecast that copies nothing. The switch itself does not consult it, so a session found here
// may still end in a summary when its copy fails.
bool SessionProfileSwitch::predictsSummary(HarnessProvider provider, const std::optional<QString>& cliID,
                                           const EngineSessionHome& home, const std::optional<QString>& projectPath)
{
    if (!cliID || !EngineSessionDiscovery::locate(provider, *cliID, home, projectPath))
        return true;
    if (provider != HarnessProvider::gemini)
        return false;
    // agy cannot be copied while its write-ahead log holds what the database does not yet.
    const QFileInfo wal(home.path + QStringLiteral("/.gemini/antigravity-cli/conversations/") + *cliID
                        + QStringLiteral(".db-wal"));
    // A missing or empty log predicts a native move. For the id "abc" the file looked at is
    // "abc.db-wal" in the conversations folder.
    return wal.exists() && wal.size() > 0;
}

// A tool row counts even without text. Assistant text is not trimmed, so whitespace alone counts
// as output.
bool SessionProfileSwitch::hasOutput(const std::vector<HarnessItem>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const HarnessItem& row) {
        return (row.kind() == HarnessItem::Kind::assistant && !row.text().isEmpty())
            || row.kind() == HarnessItem::Kind::tool;
    });
}

} // namespace mirovanti
