#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

class ClaudeProfiles;
class CodexProfiles;
class EngineProfileStore;
class GeminiProfiles;

// An account's sign-in as its card shows it.
struct AccountSignIn {
    enum class Kind { signedIn, unknown, checking, signedOut };
    Kind kind = Kind::unknown;
    QString status;               // the status line
    std::optional<QString> badge; // beside the name while signed in: Claude's plan, Codex's method
};

// What the accounts window and its cards need of one engine: its account
// store, how an account's sign-in reads, and the engine's own words.
struct AccountsEngine {
    HarnessProvider provider = HarnessProvider::claude;
    EngineProfileStore* store = nullptr;
    std::function<AccountSignIn(const QUuid&)> signIn;
    std::function<void(const QUuid&)> refreshSignIn;
    std::function<void(const QUuid&)> signOut;
    QString title;             // "Claude Accounts"
    QString folderTitle;       // the folder row's label
    QString chooseFolderTitle; // the menu item that re-points a profile
    QString panelMessage;      // the folder panel's message, before the profile's name
    QString profilesFolder;    // under the home folder: where the panel opens
    QString sharedFolder;      // under the home folder: revealed for the Default profile
    QString sizePrefix;        // before the folder's size
    QString removalMessage;
    bool showsLimits = false;     // Claude: usage-limit bars, polled while the window is shown
    bool confirmsSignOut = false; // agy: the Default's sign-out and every switch are asked first
    bool refreshesAfterSheets = false; // agy: every sheet that closes re-checks all accounts
    // agy: readies a profile's own home before its sign-in sheet opens.
    std::function<void(const QString& home)> prepareHome;

    static AccountsEngine claude(ClaudeProfiles& store);
    static AccountsEngine codex(CodexProfiles& store);
    static AccountsEngine gemini(GeminiProfiles& store);
};

} // namespace mirovanti
