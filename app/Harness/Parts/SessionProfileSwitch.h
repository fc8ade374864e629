#pragma once

#include "core/Foundation/Error.h"
#include "core/Harness/HarnessItem.h"
#include "core/Sessions/EngineSessionHome.h"

#include <QFuture>
#include <QMap>
#include <QSet>
#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace mirovanti {

// Moves one conversation to another account of the same engine: the engine
// session itself continues there when its files can be copied into the new
// account's home (native), else a fresh session opens with a summary.
class SessionProfileSwitch {
public:
    // An account a conversation may move to.
    struct Target {
        EngineSessionHome home;
        bool exists = false;
        // Absent while the sign-in state is not known.
        std::optional<bool> signedIn;
        // Absent when the account lists no models.
        std::optional<QSet<QString>> models;
    };

    struct Request {
        HarnessProvider provider = HarnessProvider::claude;
        std::optional<QString> cliID;
        EngineSessionHome source;
        Target target;
        // The folder whose engine sessions belong to the conversation.
        QString projectPath;
        QString model;
        QString summary;
        bool isRunning = false;
        bool confirmed = false;
    };

    struct Outcome {
        enum class Kind { summary, native };
        Kind kind = Kind::summary;
        QString summary;

        static Outcome withSummary(const QString& text) { return {Kind::summary, text}; }
        static Outcome native() { return {Kind::native, {}}; }
        // The transcript note announcing the result on the account named so.
        QString note(const QString& profileName) const;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // Kept after a native move so the conversation can still fall back to the summary.
    struct NativeRetry {
        HarnessProvider provider = HarnessProvider::claude;
        QString summary;
        QString profileName;

        Json toJson() const;
        static NativeRetry fromJson(const JsonDecoder& decoder);
        friend bool operator==(const NativeRetry&, const NativeRetry&) = default;
    };

    // The account state of one conversation, stored with it.
    struct State {
        // Engine key ("claude", "codex", "gemini") → the pinned profile.
        QMap<QString, QUuid> profiles;
        std::optional<QMap<QString, QString>> transcriptPaths;
        std::optional<QString> pendingSummary;
        std::optional<NativeRetry> nativeRetry;

        Json toJson() const;
        static State fromJson(const JsonDecoder& decoder);
        friend bool operator==(const State&, const State&) = default;
    };

    class Failure : public Error {
    public:
        enum class Kind { missingProfile, signedOut, missingModel, archiveFailed, confirmationRequired, inProgress };

        static Failure missingProfile(const std::optional<QString>& name);
        static Failure signedOut(const QString& name);
        static Failure missingModel(const QString& model, const QString& account);
        static Failure archiveFailed(const QString& message);
        static Failure confirmationRequired();
        static Failure inProgress();

        Kind kind() const { return m_kind; }

    private:
        Failure(Kind kind, const QString& message) : Error(message), m_kind(kind) {}
        Kind m_kind;
    };

    // Stops a running turn and waits for the engine processes to end.
    using Stop = std::function<QFuture<void>()>;
    // Saves the conversation to the session archive; throws Failure.
    using Archive = std::function<void()>;
    // Applies the outcome to the conversation; throws to undo the move.
    using Commit = std::function<void(const Outcome&)>;

    // Throws Failure when the switch may not go ahead; changes nothing.
    static void preflight(const Request& request);
    // Preflight, stop, archive, the copy of the engine session (off the main
    // thread; a failed copy degrades to the summary), then commit on
    // `context`'s thread. A commit that throws after a copy rolls the copy back.
    static QFuture<Outcome> run(const Request& request, const Stop& stop, const Archive& archive,
                                const Commit& commit, QObject* context);
    // Whether a move of the conversation's engine session (`cliID`, living in
    // `home` for the folder) will fall back to the summary: no session yet,
    // none found there, or an agy conversation whose database still holds
    // unmerged writes.
    static bool predictsSummary(HarnessProvider provider, const std::optional<QString>& cliID,
                                const EngineSessionHome& home, const std::optional<QString>& projectPath);
    // Whether the rows hold engine output: an assistant text or a tool row.
    static bool hasOutput(const std::vector<HarnessItem>& rows);
};

} // namespace mirovanti
