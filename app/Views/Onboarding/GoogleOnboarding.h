#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace mirovanti {

class ActionButton;
class Defaults;
class GoogleAccount;

// Whether the first-run Google step is offered on this installation, and
// whether it is done. The offer is decided once per installation: a new one
// is offered the step, one set up before the step existed is not.
class GoogleOnboardingGate : public QObject {
    Q_OBJECT
public:
    static constexpr const char* eligibleKey = "mirovanti.onboarding.googleStepEligible";
    static constexpr const char* doneKey = "mirovanti.onboarding.googleStepDone";

    // Takes the decision when the store holds none yet.
    static void prepare(Defaults& defaults);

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

// What the step draws: the brand, the offer, the sign-in button or its
// progress or failure, and "Skip for now". It keeps no state; Return starts
// the sign-in unless one is running.
class GoogleOnboardingCard : public QWidget {
public:
    GoogleOnboardingCard(std::function<void()> signIn, std::function<void()> skip, QWidget* parent = nullptr);

    void present(bool signingIn, const std::optional<QString>& error);
    // While the sign-in waits for a page no browser opened: why, and the button that copies its link.
    void presentUnopened(const QString& text, std::function<void()> copyLink);
    QAbstractButton* copyLinkButton() const;

    bool signingIn() const { return m_signingIn; }
    QAbstractButton* mainButton() const;
    QAbstractButton* skipButton() const;
    QLabel* errorLabel() const { return m_error; }
    QWidget* progressRow() const { return m_progress; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_signIn;
    bool m_signingIn = false;
    QWidget* m_progress;
    QLabel* m_error;
    ActionButton* m_main;
    ActionButton* m_copyLink;
    std::function<void()> m_copy;
    QAbstractButton* m_skip;
};

// The Google step of onboarding: runs the account's sign-in and shows how it
// went; the main window leaves the step once the account has a profile.
class GoogleOnboardingView : public QWidget {
    Q_OBJECT
public:
    GoogleOnboardingView(GoogleAccount& account, std::function<void()> onSkip, QWidget* parent = nullptr);

    GoogleOnboardingCard* card() const { return m_card; }
    void signIn();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Tells a driver from outside that the step shows, and where "Skip for now" is.
    void noteStep();

    GoogleAccount& m_account;
    GoogleOnboardingCard* m_card;
    bool m_signingIn = false;
    std::optional<QString> m_error;
};

} // namespace mirovanti
