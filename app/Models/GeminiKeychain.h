#pragma once

#include "core/Foundation/Error.h"
#include "core/Security/KeychainStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace mirovanti {

// The private login keychain of an agy account home, on a system where agy
// keeps its Google sign-in in the login keychain of its HOME: each account's
// keychain is made the only one that account's agy sees, so no account reads
// another's sign-in. The keychain tool is driven through an injected runner;
// this system has none, as agy keeps its sign-in in its own files here: the
// homes are still checked and the bookkeeping kept, but no tool runs.
namespace GeminiKeychain {

class Failure : public Error {
public:
    enum class Kind {
        refused,       // the home may not carry a keychain of its own
        commandFailed, // the tool exited with another status than expected
        file,          // a folder or file could not be made or deleted
    };
    Failure(Kind kind, const QString& message)
        : Error(message)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// One run of the keychain tool. A command that needs the keychain password
// gets it on standard input: it never stands in an argument list, which
// every local user can read.
struct Command {
    QStringList arguments;
    bool takesPassword = false;

    bool operator==(const Command&) const = default;
};

// Runs a command with HOME set to the home and `input` on standard input,
// within a time limit of its own, and gives its exit status; throws when the
// tool cannot be started. Called only off the main thread.
using Runner = std::function<qint32(const Command& command, const QString& home, const QByteArray& input)>;

// The password of every account keychain: 32 random bytes made once and kept
// in the keychain store (as hexadecimal text), never anywhere else. Throws
// KeychainStore::Failure, or Error when the system has no random bytes.
QByteArray password(const KeychainStore& store);

// How keychains are driven; without a runner no tool runs and nothing needs
// unlocking.
struct Tool {
    Runner run;
    // Whether the keychain file can be opened and is unlocked.
    std::function<bool(const QString& keychain)> unlocked;
    // Asked only when a command takes the password.
    std::function<QByteArray()> password = [] { return GeminiKeychain::password(KeychainStore::shared()); };
};

// <home>/Library/Keychains/login.keychain-db
QString keychainPath(const QString& home);
// Throws `refused` unless the home is absolute, is not the user's own home
// (links resolved), and holds no link where the keychain's folders and file
// stand.
void validate(const QString& home);
// What makes an account's keychain (when `create`) and takes it into use as
// its home's only and default keychain, unlocked for good.
std::vector<Command> setupCommands(const QString& home, bool create);

// Readies the home's keychain: made or taken into use once per run, later
// only unlocked when it was locked meanwhile. Throws Failure. Serialised
// process-wide with `remove`.
void prepare(const QString& home, const Tool& tool = {});
// Removes agy's stored sign-in from a home: the keychain item (for the
// Default account, from the user's own login keychain), then agy's older
// credential files. Throws Failure.
void signOut(const QString& home, bool isDefault, const Tool& tool = {});
// Deletes the home's keychain file. Throws Failure.
void remove(const QString& home);

} // namespace GeminiKeychain
} // namespace mirovanti
