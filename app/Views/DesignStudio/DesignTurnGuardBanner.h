#pragma once

// The banner in a design conversation's chat that lists what its turns
// changed outside the design folder, with Revert and Dismiss. Hidden while
// nothing is pending.

#include "core/Design/DesignTurnDiff.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace mirovanti {

class ActionButton;
class HarnessSession;

class DesignTurnGuardBanner : public QWidget {
    Q_OBJECT
public:
    explicit DesignTurnGuardBanner(HarnessSession& session, QWidget* parent = nullptr);

    // The uncertain paths ticked; kept for as long as the banner lives.
    const QSet<QString>& chosen() const { return m_chosen; }
    bool isWorking() const { return m_working; }
    // The text of the last failed operation; empty when none.
    QString errorText() const;

    // The row text of an entry: its path, " — " and what happened to it.
    static QString rowText(const DesignTurnDiff::Entry& entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showDiff();
    void rebuildList(const DesignTurnDiff& diff);
    void updateControls();
    void recolor();
    // The ticked paths that are among the current uncertain entries.
    QSet<QString> tickedUncertain() const;
    void run(bool reverting);

    QPointer<HarnessSession> m_session;
    std::optional<DesignTurnDiff> m_shown;
    QSet<QString> m_chosen;
    bool m_working = false;
    QLabel* m_icon;
    QLabel* m_title;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QLabel* m_error;
    QWidget* m_controls;
    ActionButton* m_revert;
    ActionButton* m_dismiss;
    QProgressBar* m_progress;
};

} // namespace mirovanti
