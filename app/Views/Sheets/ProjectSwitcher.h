#pragma once

#include "app/Models/Project.h"

#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QLabel;
class QScrollArea;
class QToolButton;

namespace mirovanti {

class ProjectStore;
class ProjectSwitcherList;

// The go-to-project list: a search field over every project with a ranked
// list below, driven by the keyboard (arrows, Return, Escape) or the mouse.
class ProjectSwitcher : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 620;
    static constexpr int cornerRadius = 16;

    ProjectSwitcher(ProjectStore& store, std::function<void(const Project&)> open, std::function<void()> dismiss,
        QWidget* parent = nullptr);

    // The match score of a query against a text; none when it does not match.
    static std::optional<int> score(const QString& query, const QString& target);
    // The projects for the query, best first.
    static std::vector<Project> results(const ProjectStore& store, const QString& query);
    std::vector<Project> results() const;

    QString query() const;
    void setQuery(const QString& query);
    int highlighted() const { return m_highlighted; }
    const std::optional<QUuid>& hovered() const { return m_hovered; }
    void move(int delta);
    void openHighlighted();
    // What the list area shows when nothing matches; empty while there are results.
    QString emptyText() const;

    QLineEdit* field() const { return m_field; }
    ProjectSwitcherList* list() const { return m_list; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ProjectSwitcherList;
    void refresh();
    void setHighlighted(int index);
    void setHovered(const std::optional<QUuid>& id);

    ProjectStore& m_store;
    std::function<void(const Project&)> m_open;
    std::function<void()> m_dismiss;
    int m_highlighted = 0;
    std::optional<QUuid> m_hovered;
    QLineEdit* m_field;
    QToolButton* m_clear;
    QLabel* m_empty;
    QWidget* m_divider;
    QScrollArea* m_scroll;
    ProjectSwitcherList* m_list;
    std::vector<Project> m_shown;
};

// The result rows, 42 points high, 2 apart; only the rows in view are drawn.
class ProjectSwitcherList : public QWidget {
public:
    static constexpr int rowHeight = 42;
    static constexpr int rowSpacing = 2;
    static constexpr int padding = 6;

    explicit ProjectSwitcherList(ProjectSwitcher& switcher);

    QRect rowRect(int index) const;
    int rowAt(const QPoint& point) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ProjectSwitcher& m_switcher;
};

} // namespace mirovanti
