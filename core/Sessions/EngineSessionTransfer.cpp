#include "core/Sessions/EngineSessionTransfer.h"

#include "core/Foundation/StoredFile.h"
#include "core/Sessions/EngineSessionDiscovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

namespace mirovanti::EngineSessionTransfer {

struct Receipt::State {
    struct Installed {
        QString destination;
        std::optional<QString> backup;
    };
    std::mutex lock;
    std::vector<Installed> installed;
    QStringList directories; // outermost first

    // Once nobody can roll the transfer back, the replaced files are dropped.
    ~State()
    {
        for (const Installed& entry : installed)
            if (entry.backup)
                QFile::remove(*entry.backup);
    }
};

namespace {

QString canonical(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(Failure::Kind::fileError, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

void undo(Receipt::State& state)
{
    std::lock_guard guard(state.lock);
    QStringList problems;
    for (auto entry = state.installed.rbegin(); entry != state.installed.rend(); ++entry) {
        QFile::remove(entry->destination);
        if (entry->backup && !QFile::rename(*entry->backup, entry->destination))
            problems << entry->destination;
    }
    state.installed.clear();
    for (auto folder = state.directories.crbegin(); folder != state.directories.crend(); ++folder)
        QDir().rmdir(*folder);
    state.directories.clear();
    if (!problems.isEmpty())
        throw Failure(Failure::Kind::fileError,
                      QStringLiteral("Could not restore %1.").arg(problems.join(QStringLiteral(", "))));
}

void makeFolders(const QString& folder, Receipt::State& state)
{
    QStringList missing;
    for (QString path = folder; !QFileInfo::exists(path); path = QFileInfo(path).path())
        missing.prepend(path);
    for (const QString& path : missing) {
        if (!QDir().mkdir(path))
            throw Failure(Failure::Kind::fileError, QStringLiteral("Cannot create the folder %1.").arg(path));
        state.directories << path;
    }
}

void install(const QString& source, const QString& destination, Receipt::State& state)
{
    const QByteArray bytes = readAll(source);
    std::optional<QString> backup;
    if (QFileInfo::exists(destination)) {
        const QByteArray present = readAll(destination);
        if (present == bytes)
            return;
        if (!bytes.startsWith(present))
            throw Failure(Failure::Kind::conflict,
                          QStringLiteral("%1 already exists with other content.").arg(destination));
        backup = destination + QStringLiteral(".transfer-backup");
        QFile::remove(*backup);
        if (!QFile::rename(destination, *backup))
            throw Failure(Failure::Kind::fileError, QStringLiteral("Cannot move %1 aside.").arg(destination));
    }
    makeFolders(QFileInfo(destination).path(), state);
    try {
        writeFileAtomically(destination, bytes);
    } catch (const std::exception& error) {
        if (backup)
            QFile::rename(*backup, destination);
        throw Failure(Failure::Kind::fileError, QString::fromUtf8(error.what()));
    }
    state.installed.push_back({destination, backup});
}

} // namespace

Receipt::Receipt(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

QStringList Receipt::copied() const
{
    std::lock_guard guard(m_state->lock);
    QStringList out;
    for (const State::Installed& entry : m_state->installed)
        out << entry.destination;
    return out;
}

void Receipt::rollback() const
{
    undo(*m_state);
}

Receipt transfer(const Request& request)
{
    const QString source = canonical(request.sourceHome);
    const QString destination = canonical(request.destinationHome);
    if (source == destination)
        throw Failure(Failure::Kind::sameHome, QStringLiteral("Both accounts use the same folder."));
    if (request.provider == HarnessProvider::gemini)
        throw Failure(Failure::Kind::unsupported, QStringLiteral("agy conversations are not copied between accounts."));
    const auto session = EngineSessionDiscovery::locate(
        request.provider, request.cliID, {.provider = request.provider, .path = request.sourceHome},
        request.projectPath);
    if (!session)
        throw Failure(Failure::Kind::sourceMissing, QStringLiteral("The session was not found in the source account."));
    auto state = std::make_shared<Receipt::State>();
    try {
        for (const QString& file : session->files) {
            const QString relative = QDir(request.sourceHome).relativeFilePath(file);
            install(file, QDir(request.destinationHome).filePath(relative), *state);
        }
    } catch (...) {
        // What this transfer did is undone before its error is reported.
        try {
            undo(*state);
        } catch (const Failure&) {
        }
        throw;
    }
    return Receipt(state);
}

} // namespace mirovanti::EngineSessionTransfer
