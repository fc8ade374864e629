#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace mirovanti {

class BrisentaStore;

// A canvas project: a folder of this computer with a display name.
struct BrisentaProject {
    QString id; // from the path, see BrisentaProjects::id
    QString name;
    QString path; // as given when first added
    qint64 createdAt = 0; // milliseconds since 1970
    qint64 lastOpenedAt = 0;
    std::optional<QString> workspaceID; // the linked work project

    // The first two characters of the trimmed name, upper-cased; "··" for a
    // blank name.
    QString initials() const;
    bool operator==(const BrisentaProject&) const = default;
};

// The canvas projects, newest opened first, with the project open in the
// canvas and the two first-run flags, all kept in the canvas database and
// written through at every change. Main thread only.
class BrisentaProjects : public QObject {
    Q_OBJECT
public:
    static BrisentaProjects& shared();
    // Loads the list, the active project and the flags (true exactly when the
    // stored text is "1").
    explicit BrisentaProjects(BrisentaStore& store, QObject* parent = nullptr);

    BrisentaStore& store() const { return m_store; }
    const QList<BrisentaProject>& projects() const { return m_projects; }
    const std::optional<QString>& activeProjectID() const { return m_activeProjectID; }
    bool onboardingDone() const { return m_onboardingDone; }
    bool onboardingSkipped() const { return m_onboardingSkipped; }

    // A new project for the folder, or the one already listed under its id,
    // opened now. A blank name gives a new project its folder's name; for a
    // listed one a non-empty name replaces the stored one and a work project
    // replaces the link; path and creation time stay.
    BrisentaProject add(const QString& path, const std::optional<QString>& name = std::nullopt,
                        const std::optional<QString>& workspaceID = std::nullopt);
    // Leaves the folder alone; clears the active project when it was this one.
    void remove(const QString& id);
    // To the trimmed name, when that is not blank; the order stays.
    void rename(const QString& id, const QString& name);
    // Stamps the project as opened now.
    void touch(const QString& id);
    // The project open in the canvas, or none when the canvas closes.
    void setActiveProject(const std::optional<QString>& id);

    // Setting a flag only publishes it; the caller stores it in `store()`.
    void setOnboardingDone(bool done);
    void setOnboardingSkipped(bool skipped);
    // The end of first-run engine setup, published and stored: skipped or
    // not ("1" or "0" under "onboardingSkipped"), then done ("1").
    void finishOnboarding(bool skipped);

    // A project's folder name: lower-case letters and digits joined by "-";
    // "untitled" when none is left.
    static QString slug(const QString& name);
    // 32-bit FNV-1a of the path's UTF-16 units, as 8 lower-case hex digits;
    // the path is hashed as given.
    static QString id(const QString& path);
    // The last component of a path; the path itself when it has none.
    static QString basename(const QString& path);

    // Milliseconds since 1970; tests set their own.
    std::function<qint64()> clock;

Q_SIGNALS:
    void changed();

private:
    qsizetype indexOf(const QString& id) const;
    void persist(const BrisentaProject& project);
    void sort();

    BrisentaStore& m_store;
    QList<BrisentaProject> m_projects;
    std::optional<QString> m_activeProjectID;
    bool m_onboardingDone;
    bool m_onboardingSkipped;
};

} // namespace mirovanti
