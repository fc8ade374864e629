#pragma once

// The host daemon's wire: its constants, and the one coder of every JSON body
// that crosses it. Bodies are written compact with sorted keys and every "/"
// escaped; dates travel as seconds since 1970 (unixSeconds), bytes as Base64,
// UUIDs in upper case. Host paths in records stay text, only cleaned.

#include "core/Foundation/Json.h"

#include <QByteArrayView>
#include <QString>

namespace mirovanti::HostdWire {

inline constexpr int protocolVersion = 1;
inline constexpr int defaultPort = 8788;
inline constexpr qint64 maxReadBytes = 8388608;
inline constexpr qint64 maxUploadBytes = 67108864;
inline constexpr int eventLogCapacity = 10000;

inline constexpr char projectDiscoveryCapability[] = "project-discovery";
inline constexpr char profileMissingCode[] = "profile_missing";
inline constexpr char sessionBusyCode[] = "session_busy";
inline constexpr char sessionResumeMissingCode[] = "session_resume_missing";

// Relative to the server user's home folder.
inline constexpr char tokenRelativePath[] = ".config/mirovanti/mac-token";
inline constexpr char agentTokenRelativePath[] = ".config/mirovanti/agent-token";
inline constexpr char projectsRootRelativePath[] = "mirovanti/projects";
inline constexpr char uploadsRelativePath[] = ".local/share/mirovanti/hostd/uploads";
inline constexpr char projectsFileRelativePath[] = ".local/share/mirovanti/hostd/projects.json";
inline constexpr char projectRolesFileRelativePath[] = ".local/share/mirovanti/hostd/roles.json";
inline constexpr char sessionsRelativePath[] = ".local/share/mirovanti/hostd/sessions";
inline constexpr char claudeProfilesRelativePath[] = ".claude-profiles";
inline constexpr char codexProfilesRelativePath[] = ".codex-profiles";
inline constexpr char geminiProfilesRelativePath[] = ".gemini-profiles";

// A body that cannot be written: it holds a number that is not finite.
class EncodeError : public Error {
public:
    using Error::Error;
};

// The bytes of one body. Throws EncodeError for NaN or an infinity.
QByteArray encode(const Json& value);

// A body read as the record T (or any type JsonDecoder knows); throws DecodeError.
template <typename T>
T decode(QByteArrayView bytes)
{
    const Json json = parseJson(bytes);
    return JsonDecoder(json).decode<T>();
}

// A path on the host as a record keeps it: text, cleaned, never resolved here.
QString hostPath(const QString& path);

} // namespace mirovanti::HostdWire
