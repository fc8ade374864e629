#pragma once

// The bar at the top of the session pane: the shown conversation's name and
// whether its engine runs, the project's conversations to switch to, and a
// new conversation. Past sessions, export and compaction are still to come.

#include "Models/Project.h"
#include "Views/HarnessNavigation.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace mirovanti {

class HarnessSession;
class PaneChip;
class SymbolView;

// A pane header's pill button: a PaneChip in a capsule, tinted while on.
class PaneChipButton : public QAbstractButton {
    Q_OBJECT
public:
    PaneChipButton(const QString& symbol, const QString& label, QColor tint, QWidget* parent = nullptr);
    PaneChip* chip() const { return m_chip; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PaneChip* m_chip;
    QColor m_tint;
    bool m_hovered = false;
};

class HarnessPaneHeader : public QWidget {
    Q_OBJECT
public:
    explicit HarnessPaneHeader(const Project& project, QWidget* parent = nullptr);

    // The conversation shown and the pane's navigation, given at every refresh of the pane.
    void setSession(HarnessSession& session, HarnessNavigation navigation);

    QString title() const;
    // "working", "live", or empty while the engine does not run.
    QString badgeText() const;
    QAbstractButton* sessionsButton() const { return m_sessions; }
    QAbstractButton* newButton() const { return m_new; }
    // The menu of the project's conversations, while it is open.
    QMenu* sessionMenu() const { return m_menu; }
    // Opens that menu under the sessions button.
    void showSessionMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void elideTitle();

    Project m_project;
    QPointer<HarnessSession> m_session;
    HarnessNavigation m_navigation;
    SymbolView* m_symbol;
    QLabel* m_title;
    QString m_titleText;
    QLabel* m_badge;
    PaneChipButton* m_sessions;
    PaneChipButton* m_new;
    QPointer<QMenu> m_menu;
};

} // namespace mirovanti
