#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace mirovanti {

class BrisentaStore;

// The canvas projects list; of it, the two first-run flags kept in the canvas
// database so far (onboarding finished, and finished by skipping engine
// setup) and the open project's id.
class BrisentaProjects : public QObject {
    Q_OBJECT
public:
    static BrisentaProjects& shared();
    // Reads the flags (true exactly when the stored text is "1") and the open
    // project stored under "activeProjectId".
    explicit BrisentaProjects(BrisentaStore& store, QObject* parent = nullptr);

    BrisentaStore& store() const { return m_store; }
    bool onboardingDone() const { return m_onboardingDone; }
    bool onboardingSkipped() const { return m_onboardingSkipped; }
    // Setting a flag only publishes it; the caller stores it in `store()`.
    void setOnboardingDone(bool done);
    void setOnboardingSkipped(bool skipped);
    // The end of first-run engine setup, published and stored: skipped or
    // not ("1" or "0" under "onboardingSkipped"), then done ("1").
    void finishOnboarding(bool skipped);

    // The open canvas project's id; setting it only publishes it.
    const std::optional<QString>& activeProjectID() const { return m_activeProjectID; }
    void setActiveProjectID(const std::optional<QString>& id);
    // Stamps a listed project as opened now; an id it does not list changes
    // nothing, and the list holds no project yet.
    void touch(const QString& id);

Q_SIGNALS:
    void changed();

private:
    BrisentaStore& m_store;
    bool m_onboardingDone;
    bool m_onboardingSkipped;
    std::optional<QString> m_activeProjectID;
};

} // namespace mirovanti
