/*
 * Gathers the model's state into one struct through of(), so a view can keep and compare it apart
 * from the model. The folder tree sits behind a shared pointer to const nodes, so copying a
 * snapshot copies only that pointer.
 */
#pragma once

// A value snapshot of a ChangesModel for the Changes views, which never hold
// the model itself.

#include "app/Changes/ChangesModel.h"

namespace mirovanti {

// The folder tree of a snapshot, shared rather than copied: it may hold a
// hundred thousand files.
class ChangesTree {
public:
    ChangesTree() = default;
    ChangesTree(std::vector<FileTreeNode> nodes)
        : m_nodes(std::make_shared<const std::vector<FileTreeNode>>(std::move(nodes)))
    {
    }
    ChangesTree(std::shared_ptr<const std::vector<FileTreeNode>> nodes)
        : m_nodes(std::move(nodes))
    {
    }
    const std::vector<FileTreeNode>& nodes() const
    {
        // A null pointer reads as an empty tree, so callers need no null check.
        static const std::vector<FileTreeNode> none;
        return m_nodes ? *m_nodes : none;
    }
    const std::shared_ptr<const std::vector<FileTreeNode>>& shared() const { return m_nodes; }
    bool empty() const { return nodes().empty(); }
    void clear() { m_nodes.reset(); }
    // Snapshots sharing the same nodes compare equal without a walk through the tree; a null tree
    // also equals an empty one.
    bool operator==(const ChangesTree& other) const { return m_nodes == other.m_nodes || nodes() == other.nodes(); }

private:
    std::shared_ptr<const std::vector<FileTreeNode>> m_nodes;
};

struct ChangesPanelData {
    std::vector<ChangedFile> files;
    ChangesTree tree;
    std::optional<QString> baseRef;
    std::optional<QString> branch;
    std::optional<GitOperation> operation;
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

    // The values are matched to the fields by position, so both orders must change together.
    // Swapping neighbours of one type, such as isMerging and isCreatingPR, would still compile.
    static ChangesPanelData of(const ChangesModel& model)
    {
        return {model.files(), model.sharedTree(), model.baseRef(), model.branch(), model.operation(), model.pr(),
            model.state(), model.checks(), model.reviewComments(), model.reviews(), model.gitHub(),
            model.isRefreshing(), model.isMerging(), model.isCreatingPR(), model.lastRefresh(), model.error(), model.logs()};
    }
};

} // namespace mirovanti
