#include "core/Sessions/EngineSessionTransfer.h"

#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/EngineSessionHomes.h"
#include "core/System/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace mirovanti::EngineSessionTransfer {

struct Receipt::State {
    struct Installed {
        QString destination;
        std::optional<QString> backup;
    };
    std::mutex lock;
    std::vector<Installed> installed;
    QStringList directories; // outermost first

    // Once nobody can roll the transfer back, the replaced files are dropped;
    // a backup whose file is gone (a rollback that stopped half way) is the
    // only copy left and stays.
    ~State()
    {
        for (const Installed& entry : installed)
            if (entry.backup && QFileInfo::exists(entry.destination))
                QFile::remove(*entry.backup);
    }
};

namespace {

const QString outsideHome = QStringLiteral("Session files must be regular files inside their home.");
const QString agyConversations = QStringLiteral("/.gemini/antigravity-cli/conversations/");
constexpr qsizetype prefixChunk = 65536;

std::filesystem::path osPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

[[noreturn]] void throwErrno(const QString& path)
{
    throw std::system_error(errno, std::generic_category(), path.toStdString());
}

// Something, even a dangling link, stands at the path.
bool occupied(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The path with its links resolved as far as it exists, so a linked folder
// on the way to a file not yet there still shows.
QString resolvedPath(const QString& standardized)
{
    QString existing = standardized;
    QString rest;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest.prepend(QLatin1Char('/') + QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString base = QFileInfo(existing).canonicalFilePath();
    if (base.isEmpty())
        base = existing;
    if (base == QLatin1String("/"))
        return rest.isEmpty() ? base : rest;
    return base + rest;
}

QString withSlash(const QString& root)
{
    return root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

std::optional<Stamp> stampIfAny(const QString& path)
{
    try {
        return stamp(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString besideName(const QString& destination, const QString& prefix)
{
    return QFileInfo(destination).path() + QLatin1Char('/') + prefix + uuidText(QUuid::createUuid());
}

QString description(const std::exception& error)
{
    return QString::fromLocal8Bit(error.what());
}

// Reads up to `size` bytes, fewer only at the end of the file.
qsizetype readUpTo(int fd, char* into, qsizetype size, const QString& path)
{
    qsizetype got = 0;
    while (got < size) {
        const ssize_t count = ::read(fd, into + got, size_t(size - got));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throwErrno(path);
        if (count == 0)
            break;
        got += count;
    }
    return got;
}

UniqueFd openForReading(const QString& path)
{
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        throwErrno(path);
    return fd;
}

// Creates the missing folders above `folder` and it, outermost first, one
// level at a time, noting each for the rollback.
void makeFolders(const QString& folder, Receipt::State& state)
{
    QStringList missing;
    for (QString path = folder; !occupied(path); path = QFileInfo(path).path())
        missing.prepend(path);
    for (const QString& path : missing) {
        std::filesystem::create_directory(osPath(path));
        state.directories << path;
    }
}

void rollBack(Receipt::State& state)
{
    std::lock_guard guard(state.lock);
    while (!state.installed.empty()) {
        const Receipt::State::Installed& entry = state.installed.back();
        if (occupied(entry.destination))
            std::filesystem::remove(osPath(entry.destination));
        if (entry.backup)
            std::filesystem::rename(osPath(*entry.backup), osPath(entry.destination));
        state.installed.pop_back();
    }
    for (auto folder = state.directories.crbegin(); folder != state.directories.crend(); ++folder) {
        std::error_code unreadable;
        const std::filesystem::directory_iterator entries(osPath(*folder), unreadable);
        if (!unreadable && entries == std::filesystem::directory_iterator())
            std::filesystem::remove(osPath(*folder));
    }
    state.directories.clear();
}

struct Plan {
    QString source;
    QString destination;
    Stamp stamp;
    std::optional<Stamp> previous;
    std::optional<QString> stage;
};

class Transfer {
public:
    Transfer(const Request& request, const Hook& hook)
        : m_request(request)
        , m_hook(hook)
        , m_agy(request.provider == HarnessProvider::gemini)
    {
    }

    Receipt run()
    {
        m_sourceRoot = resolvedPath(EngineSessionHomes::standardizedPath(m_request.sourceHome));
        m_destinationRoot = resolvedPath(EngineSessionHomes::standardizedPath(m_request.destinationHome));
        if (m_sourceRoot == m_destinationRoot)
            throw Failure::sameHome();
        const bool safe = EngineSessionDiscovery::safeID(m_request.cliID);
        if (m_agy) {
            if (!m_request.allowGeminiDatabaseSnapshot)
                throw Failure::unsupported(
                    QStringLiteral("Gemini database snapshots require explicit opt-in and a stopped CLI."));
            const QString wal = m_sourceRoot + agyConversations + m_request.cliID + QStringLiteral(".db-wal");
            if (safe && occupied(wal) && stamp(wal).size != 0)
                throw Failure::unsupported(QStringLiteral("active database"));
        }
        m_session = locate();
        if (!m_session)
            throw Failure::sourceMissing();
        if (m_agy) {
            const QString database = m_request.cliID + QStringLiteral(".db");
            const bool complete = std::any_of(m_session->files.cbegin(), m_session->files.cend(),
                                              [&](const QString& file) { return QFileInfo(file).fileName() == database; });
            if (!complete || !m_session->transcript.contains(QLatin1String("/antigravity-cli/brain/")))
                throw Failure::unsupported(QStringLiteral("Gemini requires the complete brain and conversation database."));
        }
        auto state = std::make_shared<Receipt::State>();
        try {
            plan();
            if (m_agy)
                checkForeignFiles();
            stage(*state);
            validateSources();
            install(*state);
            validateSources();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            for (const QString& stage : m_staged) {
                std::error_code ignored;
                std::filesystem::remove(osPath(stage), ignored);
            }
            try {
                rollBack(*state);
            } catch (const std::exception& failed) {
                throw Failure::copyFailed(QStringLiteral("Transfer rollback failed: ") + description(failed));
            }
            try {
                std::rethrow_exception(error);
            } catch (const Failure&) {
                throw;
            } catch (const std::exception& other) {
                throw Failure::copyFailed(description(other));
            }
        }
        return Receipt(state);
    }

private:
    std::optional<DiscoveredSession> locate() const
    {
        // locate answers none for an id that is not safe as a path component.
        return EngineSessionDiscovery::locate(m_request.provider, m_request.cliID,
                                              {.provider = m_request.provider, .path = m_sourceRoot},
                                              m_request.projectPath);
    }

    void plan()
    {
        const QString sourcePrefix = withSlash(m_sourceRoot);
        for (const QString& file : m_session->files) {
            const QString source = EngineSessionHomes::standardizedPath(file);
            if (!source.startsWith(sourcePrefix) || resolvedPath(source) != source)
                throw Failure::unsupported(outsideHome);
            const QString destination = withSlash(m_destinationRoot) + source.mid(sourcePrefix.size());
            if (resolvedPath(destination) != destination)
                throw Failure::destinationDiverged();
            Plan planned {source, destination, stamp(source), std::nullopt, std::nullopt};
            if (m_agy && QFileInfo(source).fileName() == m_request.cliID + QStringLiteral(".db-wal")
                && planned.stamp.size != 0)
                throw Failure::unsupported(QStringLiteral("active database"));
            // The destination may only hold an older, shorter or equal state
            // of the same append-only file.
            if (occupied(destination)) {
                planned.previous = stamp(destination);
                if (planned.stamp.size < planned.previous->size || !isPrefix(destination, source))
                    throw Failure::destinationDiverged();
            }
            m_plans.push_back(std::move(planned));
        }
    }

    // Files of another state of the agy conversation in the destination would
    // be left mixed with the copied ones.
    void checkForeignFiles() const
    {
        const QString store = m_destinationRoot + QStringLiteral("/.gemini/antigravity-cli");
        QStringList present = EngineSessionDiscovery::regularFiles(store + QStringLiteral("/brain/") + m_request.cliID);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QString database = m_destinationRoot + agyConversations + m_request.cliID + QStringLiteral(".db")
                + QLatin1String(suffix);
            if (occupied(database))
                present << database;
        }
        QSet<QString> planned;
        for (const Plan& entry : m_plans)
            planned.insert(entry.destination);
        for (const QString& file : present)
            if (!planned.contains(file))
                throw Failure::destinationDiverged();
    }

    void stage(Receipt::State& state)
    {
        for (qsizetype index = 0; index < qsizetype(m_plans.size()); ++index) {
            Plan& entry = m_plans[size_t(index)];
            m_hook(Step::stage, index);
            if (entry.previous && entry.previous->size == entry.stamp.size)
                continue;
            makeFolders(QFileInfo(entry.destination).path(), state);
            const QString staged = besideName(entry.destination, QStringLiteral(".session-stage-"));
            m_staged << staged;
            std::filesystem::copy_file(osPath(entry.source), osPath(staged));
            entry.stage = staged;
            if (stampIfAny(entry.source) != entry.stamp)
                throw Failure::sourceChanged();
            if (stamp(staged).size != entry.stamp.size || !isPrefix(staged, entry.source))
                throw Failure::verificationFailed();
        }
    }

    void install(Receipt::State& state)
    {
        for (qsizetype index = 0; index < qsizetype(m_plans.size()); ++index) {
            const Plan& entry = m_plans[size_t(index)];
            m_hook(Step::install, index);
            if (stampIfAny(entry.destination) != entry.previous)
                throw Failure::destinationDiverged();
            if (!entry.stage)
                continue;
            std::optional<QString> backup;
            if (entry.previous) {
                backup = besideName(entry.destination, QStringLiteral(".session-rollback-"));
                std::filesystem::rename(osPath(entry.destination), osPath(*backup));
            }
            // Noted before the move, so a failed move is undone too.
            state.installed.push_back({entry.destination, backup});
            std::filesystem::rename(osPath(*entry.stage), osPath(entry.destination));
        }
    }

    void validateSources() const
    {
        for (const Plan& entry : m_plans)
            if (stampIfAny(entry.source) != entry.stamp)
                throw Failure::sourceChanged();
        if (!m_agy)
            return;
        const std::optional<DiscoveredSession> again = locate();
        if (!again || again->files != m_session->files)
            throw Failure::sourceChanged();
    }

    const Request& m_request;
    const Hook& m_hook;
    const bool m_agy;
    QString m_sourceRoot;
    QString m_destinationRoot;
    std::optional<DiscoveredSession> m_session;
    std::vector<Plan> m_plans;
    QStringList m_staged;
};

QString failureWhat(Failure::Kind kind, const QString& text)
{
    if (!text.isEmpty())
        return text;
    switch (kind) {
    case Failure::Kind::sourceMissing:
        return QStringLiteral("The session is not in the source home.");
    case Failure::Kind::sameHome:
        return QStringLiteral("Both accounts use the same home.");
    case Failure::Kind::destinationDiverged:
        return QStringLiteral("The destination holds another state of the session.");
    case Failure::Kind::sourceChanged:
        return QStringLiteral("The session changed while it was copied.");
    case Failure::Kind::verificationFailed:
        return QStringLiteral("A copied session file does not match its source.");
    case Failure::Kind::unsupported:
    case Failure::Kind::copyFailed:
        break;
    }
    return {};
}

} // namespace

Failure::Failure(Kind kind, const QString& text)
    : Error(failureWhat(kind, text))
    , m_kind(kind)
    , m_text(text)
{
}

Receipt::Receipt(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
    for (const State::Installed& entry : m_state->installed)
        m_copied << entry.destination;
}

void Receipt::rollback() const
{
    rollBack(*m_state);
}

Receipt transfer(const Request& request)
{
    return transfer(request, [](Step, qsizetype) {});
}

Receipt transfer(const Request& request, const Hook& hook)
{
    return Transfer(request, hook).run();
}

Stamp stamp(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        throwErrno(path);
    if (!S_ISREG(info.st_mode))
        throw Failure::sourceMissing();
    return {quint64(info.st_size),
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec),
            quint64(info.st_ino)};
}

bool isPrefix(const QString& a, const QString& b)
{
    const UniqueFd first = openForReading(a);
    const UniqueFd second = openForReading(b);
    std::vector<char> chunk(prefixChunk);
    std::vector<char> other(prefixChunk);
    for (;;) {
        const qsizetype got = readUpTo(first.get(), chunk.data(), prefixChunk, a);
        if (got == 0)
            return true;
        if (readUpTo(second.get(), other.data(), got, b) < got || std::memcmp(chunk.data(), other.data(), size_t(got)))
            return false;
    }
}

} // namespace mirovanti::EngineSessionTransfer
