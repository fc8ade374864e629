#include "app/Brisenta/BrisentaProjects.h"

#include "app/Brisenta/BrisentaStore.h"

namespace mirovanti {

BrisentaProjects& BrisentaProjects::shared()
{
    static BrisentaProjects projects(BrisentaStore::shared());
    return projects;
}

BrisentaProjects::BrisentaProjects(BrisentaStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_onboardingDone(store.value(QStringLiteral("onboardingDone")) == QLatin1String("1"))
    , m_onboardingSkipped(store.value(QStringLiteral("onboardingSkipped")) == QLatin1String("1"))
    , m_activeProjectID(store.value(QStringLiteral("activeProjectId")))
{
}

void BrisentaProjects::setOnboardingDone(bool done)
{
    if (done == m_onboardingDone)
        return;
    m_onboardingDone = done;
    Q_EMIT changed();
}

void BrisentaProjects::setOnboardingSkipped(bool skipped)
{
    if (skipped == m_onboardingSkipped)
        return;
    m_onboardingSkipped = skipped;
    Q_EMIT changed();
}

void BrisentaProjects::finishOnboarding(bool skipped)
{
    setOnboardingSkipped(skipped);
    m_store.setValue(skipped ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("onboardingSkipped"));
    setOnboardingDone(true);
    m_store.setValue(QStringLiteral("1"), QStringLiteral("onboardingDone"));
}

void BrisentaProjects::setActiveProjectID(const std::optional<QString>& id)
{
    if (id == m_activeProjectID)
        return;
    m_activeProjectID = id;
    Q_EMIT changed();
}

void BrisentaProjects::touch(const QString&)
{
}

} // namespace mirovanti
