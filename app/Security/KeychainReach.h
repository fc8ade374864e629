#pragma once

#include "core/Foundation/NewestAnswer.h"

#include <QObject>
#include <QString>
#include <optional>

namespace mirovanti {

class KeychainStore;

// Whether this computer's keychain (the Secret Service) answers. Without one
// the secrets are kept only until quit; the person is told once at launch,
// and the Phone pane says it beside the pairing. Main thread.
class KeychainReach : public QObject {
    Q_OBJECT
public:
    static inline const QString unreachableText = QStringLiteral(
        "No Secret Service answers, so paired phones, this computer's secret, engine accounts' tokens, hosts' tokens, "
        "shared designs' links and the Gemini key are kept only until you quit.");
    static inline const QString remedyText = QStringLiteral(
        "To keep them, start a Secret Service provider such as gnome-keyring in your session, then open Mirovanti "
        "again.");

    static KeychainReach& shared();

    // Asks the keychain once, off the GUI thread; changed() tells the answer.
    // The keychain outlives the answer.
    void check(const KeychainStore& keychain);
    // None until the check has answered.
    const std::optional<bool>& reachable() const { return m_reachable; }

Q_SIGNALS:
    void changed();

private:
    std::optional<bool> m_reachable;
    NewestAnswer m_checks;
};

} // namespace mirovanti
