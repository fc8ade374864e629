#pragma once

#include "core/Security/KeychainMigration.h"

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace mirovanti {

// At start, before any other window: when saved keys wait in the login
// keychain while the program uses the data-protection keychain, one window
// offers to move them or to sign in again, and returns only once the choice
// succeeded. Here the store is never protected, so nothing is offered.
namespace KeychainMigrationPresentation {

void runIfNeeded();
// The same with the migration given; blocks (running events) while shown.
void runIfNeeded(const KeychainMigration& migration);

} // namespace KeychainMigrationPresentation

// The prompt: why, what the system may ask, and the two ways out.
class KeychainMigrationView : public QWidget {
    Q_OBJECT
public:
    KeychainMigrationView(const KeychainMigration& migration, std::function<void()> finished,
                          QWidget* parent = nullptr);

    bool isMoving() const { return m_moving; }
    bool hasFailed() const { return m_failed; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startMove(); // "move" names QWidget::move here
    void signInAgain();
    void setState(bool moving, bool failed);

    const KeychainMigration& m_migration;
    std::function<void()> m_finished;
    bool m_moving = false;
    bool m_failed = false;
    QLabel* m_notice;
    QPushButton* m_signIn;
    QProgressBar* m_progress;
    QPushButton* m_move;
};

// The window's content: a backdrop with the lock symbol and the product name,
// and the prompt over it as a sheet that cannot be dismissed.
class KeychainMigrationGate : public QWidget {
public:
    KeychainMigrationGate(const KeychainMigration& migration, std::function<void()> finished,
                          QWidget* parent = nullptr);
    KeychainMigrationView& prompt() const { return *m_prompt; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    KeychainMigrationView* m_prompt;
};

} // namespace mirovanti
