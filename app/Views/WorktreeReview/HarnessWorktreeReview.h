#pragma once

// The banner of a session pane that offers to clean up the project
// repository's leftover worktrees once three or more can go, and the review
// popover it opens. Hidden (taking no room) otherwise, and always for a
// project on a server, whose path is not on this computer.

#include "app/Models/Project.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QToolButton;

namespace mirovanti {

class WorktreeReviewContents;
class WorktreeReviewModel;

class HarnessWorktreeReview : public QWidget {
    Q_OBJECT
public:
    explicit HarnessWorktreeReview(const Project& project, QWidget* parent = nullptr);
    ~HarnessWorktreeReview() override;

    // Scans again when the project's folder changed; a scan still running
    // for the former folder is dropped.
    void setProject(const Project& project);

    WorktreeReviewModel& model() const { return *m_model; }
    QToolButton* button() const { return m_button; }
    // The open popover's contents; none while it is closed.
    WorktreeReviewContents* contents() const { return m_contents; }
    void openReview();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void showModel();
    void recolor();

    Project m_project;
    WorktreeReviewModel* m_model;
    std::shared_ptr<bool> m_dropped;
    QToolButton* m_button;
    QPointer<QWidget> m_popover;
    WorktreeReviewContents* m_contents = nullptr; // inside the popover
};

} // namespace mirovanti
