#pragma once

#include "app/Host/ProjectMover.h"

#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;

namespace mirovanti {

// A running move: its phase as a headline, a bar and the items copied.
class MoveProgressView : public QWidget {
public:
    explicit MoveProgressView(QWidget* parent = nullptr);

    // `server`: the display name of the server copied to, when it is known.
    void setProgress(const MoveProgress& progress, const std::optional<QString>& server);
    static QString phaseText(MoveProgress::Phase phase, const std::optional<QString>& server);

    QLabel* phaseLabel() const { return m_phase; }
    QProgressBar* bar() const { return m_bar; }
    QLabel* countLabel() const { return m_count; }

private:
    QLabel* m_phase;
    QProgressBar* m_bar;
    QLabel* m_count;
};

} // namespace mirovanti
