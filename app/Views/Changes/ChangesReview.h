#pragma once

// What reviewers said: the reviews as a strip of chips, then the inline
// review comments grouped by file, each a card that can be sent to the agent.

#include "core/Git/GitHubPR.h"

#include <QScrollArea>
#include <QSet>
#include <functional>

namespace mirovanti {

class ChangesReview : public QWidget {
public:
    using Send = std::function<void(const PRReviewComment&)>;

    explicit ChangesReview(Send send, QWidget* parent = nullptr);
    // New lists; cards of comments still listed keep their open state.
    void show(const std::vector<PRReviewComment>& comments, const std::vector<PRReview>& reviews);

    // The chip text of a review: "author · state in words".
    static QString chipText(const PRReview& review);

private:
    void toggle(qint64 commentID);

    Send m_send;
    std::vector<PRReviewComment> m_comments;
    std::vector<PRReview> m_reviews;
    QSet<qint64> m_expanded;
    QWidget* m_content = nullptr;
};

} // namespace mirovanti
