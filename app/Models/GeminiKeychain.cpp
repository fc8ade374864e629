/*
 * Gives an account home a login keychain of its own through the injected tool, and deletes agy's
 * sign-in or the keychain file again. `prepare` validates the home, then runs the full setup or
 * only an unlock, going by a process-wide set of keychains already set up. `remove` takes a
 * keychain out of that set, so the next preparation starts over. Both hold one lock throughout,
 * and failures leave as exceptions.
 */
#include "app/Models/GeminiKeychain.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Security/KeychainStore.h"
#include "core/System/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <mutex>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti::GeminiKeychain {

namespace {

using Kind = Failure::Kind;

// agy's item in a login keychain.
const QString agyService = QStringLiteral("gemini");
const QString agyAccount = QStringLiteral("antigravity");
// The tool's status for "no such item".
constexpr qint32 itemNotFoundStatus = 44;

// Held around every preparation and removal, tool runs included.
std::mutex& keychainLock()
{
    static std::mutex lock;
    return lock;
}

// Keychains whose setup ran in full during this run. Under keychainLock.
QSet<QString>& preparedKeychains()
{
    static QSet<QString> prepared;
    return prepared;
}

bool isSymbolicLink(const QString& path)
{
    // `lstat` looks at the link itself, so a dangling link counts too; a path that does not exist
    // is no link.
    struct stat item {};
    return ::lstat(QFile::encodeName(path).constData(), &item) == 0 && S_ISLNK(item.st_mode);
}

// The path with every link that exists along it resolved.
QString resolvedPath(const QString& path)
{
    // `canonicalFilePath` is empty for a path that does not exist. Such a path is only tidied as
    // text: /a/b/../c becomes /a/c.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

void runChecked(const Tool& tool, const Command& command, const QString& home, QList<qint32> accepted = {0})
{
    // The password is asked for only when the command takes it, because asking may make and store
    // a new one.
    const QByteArray input = command.takesPassword ? tool.password() + '\n' : QByteArray();
    const qint32 status = tool.run(command, home, input);
    if (!accepted.contains(status))
        throw Failure(Kind::commandFailed, QStringLiteral("The keychain command “%1” exited with status %2.")
                                               .arg(command.arguments.value(0))
                                               .arg(status));
}

void deleteIfPresent(const QString& path)
{
    // A file already gone counts as deleted, so a sign-out or removal can be repeated.
    if (::unlink(QFile::encodeName(path).constData()) < 0 && errno != ENOENT)
        throw Failure(Kind::file, QStringLiteral("Could not delete %1: %2").arg(path, systemErrorText(errno)));
}

} // namespace

QString keychainPath(const QString& home)
{
    return QDir::cleanPath(home + QStringLiteral("/Library/Keychains/login.keychain-db"));
}

void validate(const QString& home)
{
    if (!home.startsWith(QLatin1Char('/')))
        throw Failure(Kind::refused, QStringLiteral("The account home “%1” is not an absolute path.").arg(home));
    // Both sides are resolved, so a link that leads to the person's home folder is refused like
    // the folder itself.
    if (resolvedPath(home) == resolvedPath(QDir::homePath()))
        throw Failure(Kind::refused, QStringLiteral("The account home “%1” is your own home folder.").arg(home));
    const QString standard = QDir::cleanPath(home);
    // Each level is checked, since a link at any of them would take the keychain elsewhere: a
    // `Library` linked to the person's own would lead to their login keychain. Levels that do not
    // exist yet pass.
    for (const char* below : {"Library", "Library/Keychains", "Library/Keychains/login.keychain-db"}) {
        const QString path = standard + QLatin1Char('/') + QLatin1String(below);
        if (isSymbolicLink(path))
            throw Failure(Kind::refused, QStringLiteral("“%1” is a link; an account's keychain lives in its own home.")
                                             .arg(path));
    }
}

std::vector<Command> setupCommands(const QString& home, bool create)
{
    const QString keychain = keychainPath(home);
    std::vector<Command> commands;
    // Creation comes first because the later commands name the file. That makes five commands with
    // `create` and four without.
    if (create)
        commands.push_back({{QStringLiteral("create-keychain"), keychain}, true});
    commands.push_back({{QStringLiteral("list-keychains"), QStringLiteral("-d"), QStringLiteral("user"),
                         QStringLiteral("-s"), keychain}});
    commands.push_back({{QStringLiteral("default-keychain"), QStringLiteral("-d"), QStringLiteral("user"),
                         QStringLiteral("-s"), keychain}});
    commands.push_back({{QStringLiteral("unlock-keychain"), keychain}, true});
    // No options: the keychain never locks by itself, after a time or on sleep.
    commands.push_back({{QStringLiteral("set-keychain-settings"), keychain}});
    return commands;
}

void prepare(const QString& home, const Tool& tool)
{
    const std::lock_guard lock(keychainLock());
    validate(home);
    const QString keychain = keychainPath(home);
    // Without a runner only the path is noted; no folder or keychain file is made.
    if (!tool.run) {
        preparedKeychains().insert(keychain);
        return;
    }
    const bool exists = QFileInfo::exists(keychain);
    // Both conditions are needed. A file deleted since its setup is created anew, and a file left
    // from an earlier run gets the setup without the creation.
    if (exists && preparedKeychains().contains(keychain)) {
        // A tool with a runner needs `unlocked` as well: calling an empty function here would
        // throw.
        if (!tool.unlocked(keychain))
            runChecked(tool, {{QStringLiteral("unlock-keychain"), keychain}, true}, home);
        return;
    }
    const QString folder = QFileInfo(keychain).path();
    if (!makeSupportFolder(folder))
        throw Failure(Kind::file, QStringLiteral("Could not create %1.").arg(folder));
    for (const Command& command : setupCommands(home, !exists))
        runChecked(tool, command, home);
    // Noted only after every command has succeeded. A throw on the way leaves the keychain out,
    // and the next call repeats the setup, skipping creation if the file exists by then.
    preparedKeychains().insert(keychain);
}

void signOut(const QString& home, bool isDefault, const Tool& tool)
{
    // The Default account uses the person's own home, which `validate` would refuse, so it gets an
    // exact comparison instead.
    if (isDefault) {
        if (home != QDir::homePath())
            throw Failure(Kind::refused, QStringLiteral("“%1” is not your home folder.").arg(home));
    } else {
        validate(home);
    }
    const QString keychain = keychainPath(home);
    // The "no such item" status is accepted, as the sign-in is then already gone. Any other
    // failure throws before the credential files below are touched.
    if (tool.run && QFileInfo::exists(keychain))
        runChecked(tool,
                   {{QStringLiteral("delete-generic-password"), QStringLiteral("-s"), agyService, QStringLiteral("-a"),
                     agyAccount, keychain}},
                   home, {0, itemNotFoundStatus});
    const QString agyFolder = home + QStringLiteral("/.gemini/");
    deleteIfPresent(agyFolder + QStringLiteral("oauth_creds.json"));
    deleteIfPresent(agyFolder + QStringLiteral("google_accounts.json"));
}

void remove(const QString& home)
{
    const std::lock_guard lock(keychainLock());
    validate(home);
    const QString keychain = keychainPath(home);
    // Deleted before the set is changed: if this throws, the keychain is still there and still
    // counts as prepared.
    deleteIfPresent(keychain);
    preparedKeychains().remove(keychain);
}

QByteArray password(const KeychainStore& store)
{
    static const QString service = QStringLiteral("Mirovanti.GeminiKeychain");
    static const QString account = QStringLiteral("password");
    // A kept password has to come back unchanged, because existing keychains were created with it.
    // An empty one counts as none.
    if (const std::optional<QString> kept = store.get(service, account); kept && !kept->isEmpty())
        return kept->toUtf8();
    QByteArray bytes(32, Qt::Uninitialized);
    if (::RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())) != 1)
        throw Error(QStringLiteral("The system gave no random bytes for the account keychains' password."));
    const QByteArray text = bytes.toHex();
    // 32 bytes make 64 hexadecimal characters. They are stored before they are returned, so a
    // failing store throws before any keychain is made with a password that was not kept.
    store.set(QString::fromLatin1(text), service, account);
    return text;
}

} // namespace mirovanti::GeminiKeychain
