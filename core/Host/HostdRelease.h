#pragma once

#include "core/Foundation/Json.h"

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace mirovanti {

// The host daemon's release manifest, "hostd.json" on our update server: the
// published version and its builds.
struct HostdRelease {
    struct Artifact {
        QString arch;
        QUrl url;
        QString sha256;
        qint64 size = 0;
        QString glibc;

        static Artifact fromJson(const JsonDecoder& decoder);
        bool operator==(const Artifact&) const = default;
    };

    QString version;
    std::vector<Artifact> files;

    // The update server every manifest and build comes from.
    static const QString updateServerHost;
    static QUrl manifestURL();

    static HostdRelease fromJson(const JsonDecoder& decoder);
    // Candidate and current are both three plain decimal numbers, and the
    // candidate comes later.
    static bool newer(const QString& candidate, const QString& current);
    // The first build we can install: x86_64 for glibc 2.39, from the update
    // server over https, with a whole digest and a size.
    std::optional<Artifact> artifact() const;
    bool operator==(const HostdRelease&) const = default;
};

// What a server's "uname -sm; getconf GNU_LIBC_VERSION" says of an update:
// none when it can take one, else the status line that says why not.
std::optional<QString> hostdHostProblem(const QByteArray& probeOutput);

// "MIROVANTI_HOSTD_RESULT ok <version>" on a line of its own, spaces and tabs
// around it aside.
bool hostdUpdateSucceeded(const QString& log, const QString& version);

// The command line that runs the updater script on the server.
QString hostdUpdateCommand(const QString& script, const HostdRelease::Artifact& artifact, const QString& version);

} // namespace mirovanti
