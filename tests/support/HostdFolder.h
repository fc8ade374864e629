/*
 * Puts itself in front of the daemon's fallback handler and answers "/fs/" requests by running
 * them on the local host under a folder prefix. Each request is decoded, its path is checked and
 * mapped to the local folder, and the result is encoded as a reply. Failures come back through one
 * catch block, which swaps the local path for the server path. Watches are only counted: starting
 * one gives an id, and no change events are sent from here.
 */
#pragma once

// A test host daemon's file routes served from a folder of this machine: the
// server path "/srv/app" is "<local>/srv/app" here (an empty `local` serves
// this machine's own paths). Stat, list, read (with ranges), write, mkdir,
// move, remove and watch answer as the daemon answers them, errors with the
// server path; a path that is not absolute or climbs with ".." is refused.
// Routes that are not file routes go to the handler the daemon had before.

#include "core/Host/HostFutures.h"
#include "core/Host/HostdFileMessages.h"
#include "core/Host/HostdQuery.h"
#include "core/Host/HostdWire.h"
#include "core/Host/LocalHost.h"
#include "tests/support/FakeHostDaemon.h"

#include <QUrl>

namespace mirovanti::test {

class HostdFolder {
public:
    HostdFolder(FakeHostDaemon& daemon, QString local)
        : m_local(std::move(local))
    {
        // The old handler is captured before the assignment replaces it, so other routes still
        // reach it. The new one keeps a pointer to this object, which must outlive the daemon's
        // use of it and stay at its address.
        daemon.unscripted = [this, before = daemon.unscripted](const HttpRequest& request) {
            // The request target has no scheme or host, so a placeholder is put in front to make
            // it a full URL.
            const QUrl url(QStringLiteral("http://daemon") + request.target);
            if (!url.path().startsWith(QLatin1String("/fs/")))
                return before ? before(request) : std::optional<FakeHostDaemon::Answer>();
            return std::optional(answer(request, url));
        };
    }

    // Where a server path lives on this machine.
    QString local(const QString& path) const { return m_local + path; }
    // Watches started and not yet ended.
    int openWatches() const { return m_watches.size(); }

private:
    FakeHostDaemon::Answer answer(const HttpRequest& request, const QUrl& url)
    {
        // The query is passed on still escaped, so a "%26" within a path is not mistaken for a
        // separator between parameters.
        const QHash<QString, QString> query = HostdQuery::decode(url.query(QUrl::FullyEncoded));
        const QString route = url.path();
        // Holds the server path being worked on, for the catch block to report. Routes that take
        // their path from the body must set it before anything can fail on that path.
        QString path = query.value(QStringLiteral("path"));
        try {
            if (route == QLatin1String("/fs/stat"))
                return ok(HostdWire::encode(awaitHostResult(LocalHost::shared().stat(checked(path))).toJson()));
            if (route == QLatin1String("/fs/list")) {
                Json entries = Json::array();
                for (HostFileEntry entry : awaitHostResult(LocalHost::shared().listDirectory(checked(path)))) {
                    // Cuts the local prefix off again: with "/tmp/x" as the folder,
                    // "/tmp/x/srv/app/a" becomes "/srv/app/a".
                    entry.path = entry.path.mid(m_local.size());
                    entries.push_back(entry.toJson());
                }
                return ok(HostdWire::encode(entries));
            }
            if (route == QLatin1String("/fs/read")) {
                std::optional<HostByteRange> range;
                // The length becomes an end position: offset 10 and length 5 give the range 10 to
                // 15. Without an offset the whole file is read and a length is ignored.
                if (query.contains(QStringLiteral("offset"))) {
                    const qint64 offset = query.value(QStringLiteral("offset")).toLongLong();
                    range = HostByteRange { offset, offset + query.value(QStringLiteral("length")).toLongLong() };
                }
                return ok(awaitHostResult(LocalHost::shared().readFile(checked(path), range)));
            }
            if (route == QLatin1String("/fs/write")) {
                HostWriteMode mode;
                mode.atomic = query.value(QStringLiteral("atomic")) == QLatin1String("1");
                mode.createIntermediateDirectories = query.value(QStringLiteral("mkdirs")) == QLatin1String("1");
                // The permissions are octal digits, so "644" is read as 420 decimal.
                if (query.contains(QStringLiteral("mode")))
                    mode.posixPermissions = quint16(query.value(QStringLiteral("mode")).toUShort(nullptr, 8));
                // The time arrives in seconds, possibly with a fraction: 1.5 becomes 1500
                // milliseconds.
                if (query.contains(QStringLiteral("ifUnmodifiedSince")))
                    mode.ifUnmodifiedSince = QDateTime::fromMSecsSinceEpoch(
                        qint64(query.value(QStringLiteral("ifUnmodifiedSince")).toDouble() * 1000), Qt::UTC);
                awaitHostResult(LocalHost::shared().writeFile(checked(path), request.body, mode));
                return ok("{}");
            }
            if (route == QLatin1String("/fs/mkdir")) {
                const auto made = HostdWire::decode<HostdMkdirRequest>(request.body);
                path = made.path;
                awaitHostResult(LocalHost::shared().createDirectory(checked(path), made.recursive));
                return ok("{}");
            }
            if (route == QLatin1String("/fs/move")) {
                const auto move = HostdWire::decode<HostdMoveRequest>(request.body);
                path = move.from;
                const QString from = checked(move.from);
                // Set only after the source has passed its check, so a refused source is reported
                // under its own name and any later failure under the destination's.
                path = move.to;
                awaitHostResult(LocalHost::shared().moveItem(from, checked(move.to)));
                return ok("{}");
            }
            if (route == QLatin1String("/fs/remove")) {
                path = HostdWire::decode<HostdPathRequest>(request.body).path;
                awaitHostResult(LocalHost::shared().removeItem(checked(path)));
                return ok("{}");
            }
            if (route == QLatin1String("/fs/watch") && request.method == QLatin1String("POST")) {
                path = HostdWire::decode<HostdWatchRequest>(request.body).path;
                // Called only for its refusal; whether the path exists is not looked at.
                checked(path);
                // Ids run w1, w2 and so on, and are not reused after a watch ends.
                const QString id = QStringLiteral("w%1").arg(++m_lastWatch);
                m_watches.insert(id);
                return ok(HostdWire::encode(HostdWatchStarted { id }.toJson()));
            }
            if (route.startsWith(QLatin1String("/fs/watch/")) && request.method == QLatin1String("DELETE")) {
                // The prefix "/fs/watch/" is 10 characters long, which leaves the id. Ending an
                // unknown watch also succeeds.
                m_watches.remove(route.mid(10));
                return ok("{}");
            }
            return refusal(HostError::unsupported(route).wireDetail());
        } catch (const HostError& error) {
            // The path is replaced only where the error carries one, and before the message is
            // rebuilt, because the message is made from the detail.
            HostdErrorDetail detail = error.wireDetail();
            if (detail.path)
                detail.path = path;
            // The sentence names the server path, as the daemon's does.
            detail.message = HostError::fromWire(detail).message();
            return refusal(detail, error.httpStatus());
        }
    }

    // The local path of a server path a daemon would serve.
    QString checked(const QString& path) const
    {
        // Whole path components are compared, so "/srv/a..b" passes while "/srv/../etc" is
        // refused.
        if (!path.startsWith(QLatin1Char('/')) || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            throw HostError::permissionDenied(path);
        return local(path);
    }

    static FakeHostDaemon::Answer ok(const QByteArray& body) { return { 200, body }; }
    static FakeHostDaemon::Answer refusal(const HostdErrorDetail& detail, int status = 0)
    {
        // A status of 0 means none was given, and it is then derived from the error detail.
        return { status ? status : HostError::fromWire(detail).httpStatus(),
            HostdWire::encode(HostdErrorBody { detail }.toJson()) };
    }

    QString m_local;
    int m_lastWatch = 0;
    QSet<QString> m_watches;
};

} // namespace mirovanti::test
