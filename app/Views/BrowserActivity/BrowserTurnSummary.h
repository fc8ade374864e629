#pragma once

#include "app/Web/BrowserAgentActivity.h"
#include "core/Models/TintColor.h"

#include <QAbstractButton>
#include <QWidget>

class QTimer;
class QVariantAnimation;

namespace mirovanti {

class BrowserTurnHeader;
class BrowserTurnNotes;
class GlobalBrowser;

// One turn of the browser agent: how long it worked in how many actions and
// tabs, opening into the action journal of its steps, with its notes below.
// Only a running turn's line is redrawn every second.
class BrowserTurnSummary : public QWidget {
    Q_OBJECT
public:
    using Step = BrowserAgentActivity::Step;

    BrowserTurnSummary(BrowserAgentActivity& activity, qint64 turn, TintColor tint, QWidget* parent = nullptr);

    // The journal's steps of the turn, in journal order.
    static std::vector<Step> steps(const BrowserAgentActivity& activity, qint64 turn);
    // The header's text at a moment: from the turn's start to now while it
    // runs, else to its last step (or its end without steps).
    static QString summary(const BrowserAgentActivity& activity, qint64 turn, const QDateTime& now);
    // "Worked 42s · 3 actions in 1 tab": whole seconds, none below zero.
    static QString text(double duration, qint64 actions, qint64 tabs);
    // The symbol name of a step's verb.
    static QString symbol(const QString& verb);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Whether the one-second redraw runs.
    bool isTicking() const;
    QAbstractButton* header() const;
    // The step rows while the journal is open, top to bottom.
    QList<QAbstractButton*> stepRows() const;
    BrowserTurnNotes* notes() const { return m_notes; }

private:
    void refresh();
    void rebuildRows();

    BrowserAgentActivity& m_activity;
    const qint64 m_turn;
    const TintColor m_tint;
    GlobalBrowser& m_browser;
    bool m_expanded = false;
    std::vector<Step> m_steps;
    BrowserTurnHeader* m_header;
    QWidget* m_journal;
    BrowserTurnNotes* m_notes;
    QTimer* m_tick;
    QVariantAnimation* m_opening;
};

} // namespace mirovanti
