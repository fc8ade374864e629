#pragma once

#include "app/Design/WorkTab.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace mirovanti {

class WorkTabButton;

// The row of a Work project's tabs (agent, terminal, design, meet): a mint
// capsule slides to the selected one, and a red dot marks the meeting while
// it is live. It only reports the person's choice; the pane decides what
// the tabs do and writes the selection back.
class WorkModeSwitcher : public QWidget {
    Q_OBJECT
public:
    // Each tab at most once; no project means no live dot.
    WorkModeSwitcher(std::vector<WorkTab> tabs, std::optional<QUuid> projectID, QWidget* parent = nullptr);

    static QString title(WorkTab tab);
    static QString symbol(WorkTab tab);
    // The agent tab names its shortcut in this desktop's form.
    static QString helpText(WorkTab tab);
    // "work-tab-" and the title in lower case.
    static QString identifier(WorkTab tab);

    const std::vector<WorkTab>& tabs() const { return m_tabs; }
    WorkTab selection() const { return m_selection; }
    // Moves the capsule there, sliding unless the desktop asks for less motion.
    void setSelection(WorkTab tab);
    WorkTabButton* button(WorkTab tab) const;
    bool isLive(WorkTab tab) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // Also for the tab already selected.
    void selected(WorkTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF capsuleRect(WorkTab tab) const;
    void refreshLive();

    std::vector<WorkTab> m_tabs;
    std::optional<QUuid> m_projectID;
    WorkTab m_selection;
    std::vector<WorkTabButton*> m_buttons;
    QRectF m_capsule;
    QPointer<QVariantAnimation> m_slide;
};

// One tab of the switcher: its symbol and title, and the live dot.
class WorkTabButton : public QWidget {
    Q_OBJECT
public:
    WorkTabButton(WorkTab tab, WorkModeSwitcher& switcher);

    WorkTab tab() const { return m_tab; }
    // "Selected", "In a meeting", both joined by ", ", or nothing.
    QString accessibleValue() const;
    QWidget* liveDot() const { return m_dot; }
    void setLive(bool live);
    qreal hoverOpacity() const { return m_hoverOpacity; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void placeDot();

    WorkTab m_tab;
    WorkModeSwitcher& m_switcher;
    QWidget* m_dot;
    bool m_pressed = false;
    qreal m_hoverOpacity = 0;
    QPointer<QVariantAnimation> m_fade;
};

} // namespace mirovanti
