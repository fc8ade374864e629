#pragma once

// The review popover's contents: the leftover worktrees with their branch and
// reason, what the last clean-up could not remove, and the clean-up button.
// It only shows what it is given and calls `clean`.

#include "app/Harness/Parts/WorktreeCleanup.h"

#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class WorktreeReviewContents : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QList<WorktreeCleanup::Candidate> candidates;
        bool isCleaning = false;
        std::optional<QString> error;
    };
    static constexpr int contentWidth = 440;
    static constexpr int maxListHeight = 240;

    explicit WorktreeReviewContents(std::function<void()> clean, QWidget* parent = nullptr);
    void setValues(const Values& values);

    // The branch as shown: without "refs/heads/", or "Detached HEAD".
    static QString branchText(const QString& branch);

    QAbstractButton* cleanButton() const { return m_clean; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* footerLabel() const { return m_footer; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolor();
    void fitList();

    QWidget* m_rows;
    QVBoxLayout* m_rowsColumn;
    QScrollArea* m_list;
    QLabel* m_error;
    QLabel* m_footer;
    QAbstractButton* m_clean;
};

} // namespace mirovanti
