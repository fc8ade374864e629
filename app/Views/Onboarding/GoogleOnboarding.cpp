#include "app/Views/Onboarding/GoogleOnboarding.h"

#include "core/Foundation/Defaults.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mirovanti {

GoogleOnboardingGate::GoogleOnboardingGate(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_eligible(defaults.value(QLatin1String(eligibleKey)).toBool())
    , m_done(defaults.value(QLatin1String(doneKey)).toBool())
{
}

void GoogleOnboardingGate::markDone()
{
    m_defaults.setValue(QLatin1String(doneKey), true);
    if (m_done)
        return;
    m_done = true;
    Q_EMIT doneChanged();
}

GoogleOnboardingView::GoogleOnboardingView(std::function<void()> onSkip, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("Sign in with Google"), this);
    title->setFont(systemFont(17, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    auto* skip = new ActionButton(QStringLiteral("Skip for now"), ActionButton::Size::regular, this);
    connect(skip, &QAbstractButton::clicked, this, [onSkip = std::move(onSkip)] { onSkip(); });
    layout->addWidget(title);
    layout->addWidget(skip, 0, Qt::AlignCenter);
}

} // namespace mirovanti
