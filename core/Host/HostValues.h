#pragma once

// The plain values that pass into and out of a ProjectHost. HostInfo,
// HostFileKind, HostFileAttributes, HostFileEntry, HostWatchEvent and
// HostListeningPort have the JSON form that the host daemon sends; their dates
// are seconds since 1970 (with fractions), as on the daemon's wire.

#include "core/Foundation/EnumNames.h"
#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <optional>

namespace mirovanti {

struct HostInfo {
    HostInfo() = default;
    HostInfo(QString id, QString displayName, QString os, QString architecture, QString home,
        std::optional<QString> hostdVersion = std::nullopt, std::optional<QString> projectsRoot = std::nullopt)
        : id(std::move(id))
        , displayName(std::move(displayName))
        , os(std::move(os))
        , architecture(std::move(architecture))
        , home(std::move(home))
        , hostdVersion(std::move(hostdVersion))
        , projectsRoot(std::move(projectsRoot))
    {
    }

    QString id;
    QString displayName;
    QString os;
    QString architecture;
    QString home;
    std::optional<QString> hostdVersion;
    std::optional<QString> projectsRoot;

    bool operator==(const HostInfo&) const = default;
    Json toJson() const;
    static HostInfo fromJson(const JsonDecoder& decoder);
};

// How long a run may take.
using HostTimeLimit = std::chrono::milliseconds;
// What a run may take and print unless its caller names more.
inline constexpr HostTimeLimit defaultRunTimeLimit {60'000};
inline constexpr qint64 defaultRunOutputLimit = 64 * 1024 * 1024;

enum class HostStdin { None, Pipe };

struct HostProcessSpec {
    enum class Lifetime { Attached, Detached };

    explicit HostProcessSpec(QString executable)
        : executable(std::move(executable))
    {
    }

    // A path beginning with "/", or a name the host finds on its search path.
    QString executable;
    QStringList arguments;
    QMap<QString, QString> environment;
    // With it, the program's own environment with `environment` laid over it;
    // without it, `environment` alone.
    bool inheritEnvironment = true;
    std::optional<QString> workingDirectory;
    HostStdin stdin = HostStdin::None;
    // Standard error arrives on the stdout stream; the stderr stream stays empty.
    bool mergeStderr = false;
    // When it runs out the host stops the process (reason timedOut). A
    // spawned process without one runs as long as it likes; a run (run,
    // runBlocking) without one has defaultRunTimeLimit, and one past its
    // limit fails with its whole tree ended.
    std::optional<std::chrono::milliseconds> timeout;
    // A blocking run past its limit: how long SIGTERM has before its whole
    // tree is ended (none: ended at once).
    std::optional<std::chrono::milliseconds> killGrace;
    // A run: the most each output may hold (none: defaultRunOutputLimit);
    // one that prints more is stopped and fails, its output never cut short.
    std::optional<qint64> outputLimit;
    // A process group of its own: signals and the time limit reach everything it starts.
    bool killProcessGroup = true;
    // Read by a server; this machine starts both kinds alike.
    Lifetime lifetime = Lifetime::Attached;

    // What a run of this spec may take and print.
    std::chrono::milliseconds runTimeLimit() const;
    qint64 runOutputLimit() const;
    // How a run's failure names it: the program, and for git its subcommand ("git status").
    QString commandName() const;
};

struct HostPTYSpec {
    explicit HostPTYSpec(QString executable)
        : executable(std::move(executable))
    {
    }

    QString executable;
    QStringList arguments;
    QMap<QString, QString> environment;
    std::optional<QString> workingDirectory;
    int columns = 120;
    int rows = 32;
    qint64 scrollbackBytes = 2097152;
};

enum class HostSignal : qint32 { Hangup = 1, Interrupt = 2, Kill = 9, Terminate = 15 };
// None for any number that is not one of the four.
std::optional<HostSignal> hostSignalFromRaw(qint32 raw);

struct HostExitStatus {
    enum class Reason { Exit, Signal, TimedOut, HostLost };
    // The exit code; the signal's number when a signal ended the process
    // (also when it timed out); -1 when the host was lost.
    qint32 code = 0;
    Reason reason = Reason::Exit;

    // Exit status 127: the program to run was not found.
    bool isCommandNotFound() const { return reason == Reason::Exit && code == 127; }
    bool operator==(const HostExitStatus&) const = default;
};

struct HostProcessResult {
    HostExitStatus status;
    QByteArray stdout;
    QByteArray stderr;
};

struct HostGitResult {
    qint32 exitCode = 0;
    QByteArray stdout;
    QByteArray stderr;

    bool succeeded() const { return exitCode == 0; }
    // The output as UTF-8 text, invalid bytes replaced by U+FFFD.
    QString out() const { return QString::fromUtf8(stdout); }
    QString err() const { return QString::fromUtf8(stderr); }
};

enum class HostFileKind { File, Directory, Symlink, Other };
template <> struct EnumNames<HostFileKind> {
    static constexpr std::pair<HostFileKind, const char*> table[] = {
        { HostFileKind::File, "file" },
        { HostFileKind::Directory, "directory" },
        { HostFileKind::Symlink, "symlink" },
        { HostFileKind::Other, "other" },
    };
};

struct HostFileAttributes {
    HostFileAttributes() = default;
    HostFileAttributes(HostFileKind kind, qint64 size, std::optional<QDateTime> modified, quint16 posixPermissions,
        std::optional<QString> symlinkTarget = std::nullopt)
        : kind(kind)
        , size(size)
        , modified(std::move(modified))
        , posixPermissions(posixPermissions)
        , symlinkTarget(std::move(symlinkTarget))
    {
    }

    HostFileKind kind = HostFileKind::Other;
    qint64 size = 0;
    std::optional<QDateTime> modified;
    quint16 posixPermissions = 0;
    std::optional<QString> symlinkTarget;

    bool operator==(const HostFileAttributes&) const = default;
    Json toJson() const;
    static HostFileAttributes fromJson(const JsonDecoder& decoder);
};

struct HostFileEntry {
    QString name;
    QString path;
    HostFileAttributes attributes;

    bool operator==(const HostFileEntry&) const = default;
    Json toJson() const;
    static HostFileEntry fromJson(const JsonDecoder& decoder);
};

struct HostWriteMode {
    // Replace the file in one step: a reader sees the old or the new content.
    bool atomic = true;
    std::optional<quint16> posixPermissions;
    bool createIntermediateDirectories = false;
    // Refuse the write (modifiedSince) when the file was modified later.
    std::optional<QDateTime> ifUnmodifiedSince;
    // This machine only: a folder above the file from which the write walks
    // down without following a link, so a folder swapped for one after the
    // caller's checks never carries the bytes elsewhere.
    std::optional<QString> noFollowBelow;
};

// The quick answer of existence(of:).
struct HostExistence {
    enum class Kind { Exists, Missing, Unknown };
    Kind kind = Kind::Unknown;
    bool isDirectory = false; // read only for Exists

    static HostExistence exists(bool isDirectory) { return { Kind::Exists, isDirectory }; }
    static HostExistence missing() { return { Kind::Missing }; }
    static HostExistence unknown() { return { Kind::Unknown }; }
    bool operator==(const HostExistence& other) const
    {
        return kind == other.kind && (kind != Kind::Exists || isDirectory == other.isDirectory);
    }
};

// A set of kinds of file change, kept as bits; a raw value keeps every bit given.
struct HostWatchEvents {
    quint8 rawValue = 0;

    static const HostWatchEvents Write;
    static const HostWatchEvents Create;
    static const HostWatchEvents Remove;
    static const HostWatchEvents Rename;
    static const HostWatchEvents All;

    constexpr HostWatchEvents operator|(HostWatchEvents other) const { return { quint8(rawValue | other.rawValue) }; }
    constexpr HostWatchEvents operator&(HostWatchEvents other) const { return { quint8(rawValue & other.rawValue) }; }
    constexpr HostWatchEvents operator^(HostWatchEvents other) const { return { quint8(rawValue ^ other.rawValue) }; }
    HostWatchEvents& operator|=(HostWatchEvents other) { return *this = *this | other; }
    void insert(HostWatchEvents other) { *this |= other; }
    void remove(HostWatchEvents other) { rawValue = quint8(rawValue & ~other.rawValue); }
    constexpr bool contains(HostWatchEvents other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isSubset(HostWatchEvents of) const { return of.contains(*this); }
    constexpr bool isEmpty() const { return rawValue == 0; }
    bool operator==(const HostWatchEvents&) const = default;
};
inline constexpr HostWatchEvents HostWatchEvents::Write { 1 };
inline constexpr HostWatchEvents HostWatchEvents::Create { 2 };
inline constexpr HostWatchEvents HostWatchEvents::Remove { 4 };
inline constexpr HostWatchEvents HostWatchEvents::Rename { 8 };
inline constexpr HostWatchEvents HostWatchEvents::All { 15 };

struct HostWatchEvent {
    QString path;
    quint8 events = 0; // HostWatchEvents bits

    bool operator==(const HostWatchEvent&) const = default;
    Json toJson() const;
    static HostWatchEvent fromJson(const JsonDecoder& decoder);
};

struct HostListeningPort {
    HostListeningPort() = default;
    explicit HostListeningPort(int port, std::optional<qint32> pid = std::nullopt,
        std::optional<QString> command = std::nullopt, std::optional<QUuid> projectID = std::nullopt,
        std::optional<QString> cwd = std::nullopt)
        : port(port)
        , pid(pid)
        , command(std::move(command))
        , projectID(projectID)
        , cwd(std::move(cwd))
    {
    }

    int port = 0;
    std::optional<qint32> pid;
    std::optional<QString> command;
    std::optional<QUuid> projectID;
    std::optional<QString> cwd;

    bool operator==(const HostListeningPort&) const = default;
    Json toJson() const;
    static HostListeningPort fromJson(const JsonDecoder& decoder);
};

// A half-open range of byte offsets [lower, upper).
struct HostByteRange {
    qint64 lower = 0;
    qint64 upper = 0;
};

// A new version-4 UUID from the system's secure random source.
QUuid uuidFromSystemRandom();

} // namespace mirovanti
