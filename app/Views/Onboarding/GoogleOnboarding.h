#pragma once

#include <QObject>
#include <QWidget>
#include <functional>

namespace mirovanti {

class Defaults;

// Whether the first-run Google step is offered on this installation, and
// whether it is done. Whether an installation is offered the step is settled
// by engine onboarding; until then no installation is.
class GoogleOnboardingGate : public QObject {
    Q_OBJECT
public:
    static constexpr const char* eligibleKey = "mirovanti.onboarding.googleStepEligible";
    static constexpr const char* doneKey = "mirovanti.onboarding.googleStepDone";

    explicit GoogleOnboardingGate(Defaults& defaults, QObject* parent = nullptr);

    Defaults& defaults() const { return m_defaults; }
    bool eligible() const { return m_eligible; }
    bool done() const { return m_done; }
    // Stores the step as done; a later sign-out does not undo it.
    void markDone();

Q_SIGNALS:
    void doneChanged();

private:
    Defaults& m_defaults;
    bool m_eligible;
    bool m_done;
};

// The Google step of onboarding: offers to skip it until Google sign-in is
// part of the app.
class GoogleOnboardingView : public QWidget {
public:
    explicit GoogleOnboardingView(std::function<void()> onSkip, QWidget* parent = nullptr);
};

} // namespace mirovanti
