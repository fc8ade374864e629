#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <optional>

namespace mirovanti {

// Whether project folders on this machine exist as folders, as last seen.
// Views never touch the file system while they draw: they read this cache,
// and the checks run on threads of its own, so a hung network mount holds
// one of those threads, never the window.
class FolderExistence : public QObject {
    Q_OBJECT
public:
    static FolderExistence& shared();
    FolderExistence();
    ~FolderExistence() override;

    // Whether the path is a folder; none until its first check ended (which
    // this starts).
    std::optional<bool> isDirectory(const QString& path);
    // Checks the paths again; one check per path runs at a time.
    void refresh(const QStringList& paths);

Q_SIGNALS:
    // A check found another answer than the last one.
    void changed();

private:
    void check(const QString& path);

    QHash<QString, bool> m_known;
    QSet<QString> m_checking;
    QThreadPool m_pool;
};

} // namespace mirovanti
