#pragma once

#include "app/Store/GitStatusModel.h"

#include <QWidget>

namespace mirovanti {

// The project's branch and, when files changed, an orange count of them.
class GitBadge : public QWidget {
    Q_OBJECT
public:
    explicit GitBadge(const GitSnapshot& snapshot, QWidget* parent = nullptr);

    const GitSnapshot& snapshot() const { return m_snapshot; }
    // "•3" with changes, empty without.
    QString countText() const;
    // "Working tree clean", or "3 uncommitted change(s)".
    static QString tooltip(const GitSnapshot& snapshot);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GitSnapshot m_snapshot;
};

} // namespace mirovanti
