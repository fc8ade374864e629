#pragma once

// What the views know of each host's daemon updates: the release on offer,
// the status line of its last check, whether an update runs, and the host
// whose update dialog is asked for. The release check and the update run
// fill it. Main thread.

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace mirovanti {

// A daemon release newer than the one a host runs.
struct HostdRelease {
    QString version;
    bool operator==(const HostdRelease&) const = default;
};

class HostUpdates : public QObject {
    Q_OBJECT
public:
    static HostUpdates& shared();

    // Per host id: the release on offer, and the line on its last check.
    QHash<QString, HostdRelease> available;
    QHash<QString, QString> reasons;
    // An update runs on some host.
    bool running = false;
    // The host whose update dialog is open.
    std::optional<QString> selected;

    // Opens the update dialog for the host; nothing while an update runs.
    void prepare(const QString& id);

Q_SIGNALS:
    // Any of the members above changed.
    void changed();
};

} // namespace mirovanti
