#pragma once

#include "app/Models/Project.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

// Naming a project in typed text with "@" and the start of its name.
namespace ProjectMention {

constexpr int maximumMatches = 8;

struct Mention {
    qsizetype start = 0; // the "@"; the mention runs to the end of the text
    QString query; // what follows the "@", possibly empty
    bool operator==(const Mention&) const = default;
};

// The mention the text ends in: its last "@", at the start or after white
// space, followed by a word without white space.
std::optional<Mention> query(const QString& text);
// Names beginning with the query first, then names containing it, each in
// list order, at most 8; the first 8 projects for an empty query.
std::vector<Project> matches(const QString& query, const std::vector<Project>& projects);

} // namespace ProjectMention

// The candidates of a mention in a compact list, one row selected; a click
// chooses a row. The caller moves the selection by keyboard.
class ProjectMentionList : public QWidget {
public:
    ProjectMentionList(std::vector<Project> projects, int selection, QColor tint,
        std::function<void(const Project&)> choose, QWidget* parent = nullptr);

    const std::vector<Project>& projects() const { return m_projects; }
    int selection() const { return m_selection; }
    void setSelection(int selection);
    QRect rowRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int rowHeight() const;

    std::vector<Project> m_projects;
    int m_selection;
    QColor m_tint;
    std::function<void(const Project&)> m_choose;
};

} // namespace mirovanti
