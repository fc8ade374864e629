/*
 * Converts the host layer's plain values to and from their JSON form, settles what a process run
 * may take and print, names a run for its failures, and draws random UUIDs. Each toJson leaves an
 * absent optional field out instead of writing a placeholder, and the matching fromJson reads a
 * missing key back as none. Required keys go through decode, optional ones through
 * decodeIfPresent. The functions keep no state between calls.
 */
#include "core/Host/HostValues.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <sys/random.h>

namespace mirovanti {

Json HostInfo::toJson() const
{
    Json json = { { "id", id }, { "displayName", displayName }, { "os", os }, { "architecture", architecture },
        { "home", home } };
    putIfPresent(json, "hostdVersion", hostdVersion);
    putIfPresent(json, "projectsRoot", projectsRoot);
    return json;
}

// Both folders are cleaned on the way in, so "/home/a/" is held as "/home/a" and later comparisons
// of paths see one spelling.
HostInfo HostInfo::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    const auto projectsRoot = keyed.decodeIfPresent<QString>("projectsRoot");
    return HostInfo(keyed.decode<QString>("id"), keyed.decode<QString>("displayName"), keyed.decode<QString>("os"),
        keyed.decode<QString>("architecture"), QDir::cleanPath(keyed.decode<QString>("home")),
        keyed.decodeIfPresent<QString>("hostdVersion"),
        projectsRoot ? std::optional(QDir::cleanPath(*projectsRoot)) : std::nullopt);
}

// Comparing with the four known values, not casting, keeps a number such as 3 from becoming a
// HostSignal without a name; 15 gives Terminate.
std::optional<HostSignal> hostSignalFromRaw(qint32 raw)
{
    for (HostSignal signal : { HostSignal::Hangup, HostSignal::Interrupt, HostSignal::Kill, HostSignal::Terminate })
        if (qint32(signal) == raw)
            return signal;
    return std::nullopt;
}

Json HostFileAttributes::toJson() const
{
    Json json = { { "kind", kind }, { "size", size }, { "posixPermissions", posixPermissions } };
    // Written by hand because the date must first become a number of seconds; without a date the
    // key is left out.
    if (modified)
        json["modified"] = unixSeconds(*modified);
    putIfPresent(json, "symlinkTarget", symlinkTarget);
    return json;
}

HostFileAttributes HostFileAttributes::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    const auto modified = keyed.decodeIfPresent<double>("modified");
    return HostFileAttributes(keyed.decode<HostFileKind>("kind"), keyed.decode<qint64>("size"),
        modified ? std::optional(fromUnixSeconds(*modified)) : std::nullopt, keyed.decode<quint16>("posixPermissions"),
        keyed.decodeIfPresent<QString>("symlinkTarget"));
}

Json HostFileEntry::toJson() const
{
    return { { "name", name }, { "path", path }, { "attributes", attributes.toJson() } };
}

HostFileEntry HostFileEntry::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {
        .name = keyed.decode<QString>("name"),
        .path = QDir::cleanPath(keyed.decode<QString>("path")),
        .attributes = keyed.decode<HostFileAttributes>("attributes"),
    };
}

Json HostWatchEvent::toJson() const
{
    return { { "path", path }, { "events", events } };
}

HostWatchEvent HostWatchEvent::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // The path stays as it was sent, not cleaned as an entry's is. The events are raw bits: 5 is
    // Write (1) with Remove (4).
    return { .path = keyed.decode<QString>("path"), .events = keyed.decode<quint8>("events") };
}

Json HostListeningPort::toJson() const
{
    Json json = { { "port", port } };
    putIfPresent(json, "pid", pid);
    putIfPresent(json, "command", command);
    putIfPresent(json, "projectID", projectID);
    putIfPresent(json, "cwd", cwd);
    return json;
}

HostListeningPort HostListeningPort::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return HostListeningPort(keyed.decode<int>("port"), keyed.decodeIfPresent<qint32>("pid"),
        keyed.decodeIfPresent<QString>("command"), keyed.decodeIfPresent<QUuid>("projectID"),
        keyed.decodeIfPresent<QString>("cwd"));
}

std::chrono::milliseconds HostProcessSpec::runTimeLimit() const
{
    // Only an absent limit takes the default; a limit of zero is kept as zero.
    return timeout.value_or(defaultRunTimeLimit);
}

qint64 HostProcessSpec::runOutputLimit() const
{
    return outputLimit.value_or(defaultRunOutputLimit);
}

// For "/usr/bin/env LANG=C git -C /repo status" the first loop passes LANG=C, git becomes the
// program, and the second loop passes -C with its value, giving "git status". The index next
// carries over between the two, so the search for a subcommand starts after the program.
QString HostProcessSpec::commandName() const
{
    QString program = executable;
    qsizetype next = 0;
    // /usr/bin/env runs the first argument that is neither an option nor a variable.
    if (QFileInfo(program).fileName() == QLatin1String("env")) {
        while (next < arguments.size()
            && (arguments[next].startsWith(QLatin1Char('-')) || arguments[next].contains(QLatin1Char('='))))
            ++next;
        // With nothing left to run, the program stays env and that is the name given.
        if (next < arguments.size())
            program = arguments[next++];
    }
    QString name = QFileInfo(program).fileName();
    if (name != QLatin1String("git"))
        return name;
    for (; next < arguments.size(); ++next) {
        const QString& argument = arguments[next];
        // Without the extra step the value would be taken for the subcommand, and "git -C /repo
        // status" would be named "git /repo".
        if (argument == QLatin1String("-c") || argument == QLatin1String("-C"))
            ++next; // its value
        else if (!argument.startsWith(QLatin1Char('-')))
            return name + QLatin1Char(' ') + argument;
    }
    return name;
}

QUuid uuidFromSystemRandom()
{
    // Each byte is the low byte of one 64-bit draw.
    quint64 draws[16];
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted. A short draw moves filled on
    // by what came, a failed one leaves it, and the loop asks for the rest until all 128 bytes are
    // there.
    while (filled < sizeof draws) {
        const ssize_t count = getrandom(reinterpret_cast<char*>(draws) + filled, sizeof draws - filled, 0);
        if (count > 0)
            filled += size_t(count);
    }
    QByteArray bytes(16, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i)
        bytes[i] = char(draws[i] & 0xFF);
    // Only the marker bits are overwritten, the rest stay random: in byte 6, 0xAB becomes 0x4B; in
    // byte 8, 0xFF becomes 0xBF.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = char((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(bytes);
}

} // namespace mirovanti
