#pragma once

// A value snapshot of a ChangesModel for the Changes views, which never hold
// the model itself.

#include "app/Changes/ChangesModel.h"

namespace mirovanti {

struct ChangesPanelData {
    std::vector<ChangedFile> files;
    std::vector<FileTreeNode> tree;
    std::optional<QString> baseRef;
    std::optional<QString> branch;
    std::optional<PullRequest> pr;
    PRState state = PRState::none;
    std::vector<PRCheck> checks;
    std::vector<PRReviewComment> comments;
    std::vector<PRReview> reviews;
    GitHubAvailability gitHub;
    bool isRefreshing = false;
    bool isMerging = false;
    bool isCreatingPR = false;
    std::optional<QDateTime> lastRefresh;
    std::optional<QString> error;
    QHash<QString, QString> logs;

    static ChangesPanelData of(const ChangesModel& model)
    {
        return {model.files(), model.tree(), model.baseRef(), model.branch(), model.pr(), model.state(), model.checks(),
            model.reviewComments(), model.reviews(), model.gitHub(), model.isRefreshing(), model.isMerging(),
            model.isCreatingPR(), model.lastRefresh(), model.error(), model.logs()};
    }
};

} // namespace mirovanti
