/*
 * Turns a progress report into a headline, a bar and an item count. The constructor leaves the
 * labels empty; setProgress fills them and takes its wording from phaseText. It works from its
 * arguments alone and remembers no earlier phase, so reports may come in any order.
 */
#include "app/Views/MoveToServer/MoveProgressView.h"

#include "app/Widgets/SettingsBlocks.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace mirovanti {

MoveProgressView::MoveProgressView(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_phase = settingsLabel({}, 12, QFont::Normal, false, this);
    column->addWidget(m_phase);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);
    m_count = settingsLabel({}, 11, QFont::Normal, true, this);
    column->addWidget(m_count);
}

QString MoveProgressView::phaseText(MoveProgress::Phase phase, const std::optional<QString>& server)
{
    using Phase = MoveProgress::Phase;
    switch (phase) {
    case Phase::idle:
    case Phase::counting:
        return QStringLiteral("Counting files…");
    case Phase::checking:
        return QStringLiteral("Checking the destination…");
    case Phase::copying:
        return QStringLiteral("Copying to ") + server.value_or(QStringLiteral("the server")) + QStringLiteral("…");
    case Phase::finishing:
        return QStringLiteral("Finishing…");
    }
    // Reached only by a value outside the listed phases.
    return {};
}

void MoveProgressView::setProgress(const MoveProgress& progress, const std::optional<QString>& server)
{
    m_phase->setText(phaseText(progress.phase, server));
    const bool copying = progress.phase == MoveProgress::Phase::copying;
    if (copying && progress.filesTotal && *progress.filesTotal >= 1) {
        // A bar counts in int: a huge total is scaled to a thousand steps.
        const std::int64_t total = *progress.filesTotal;
        // The bar stops at its end if more items are done than were counted, though the text below
        // shows the real number. For 1500000 of 3000000 the bar is scaled and stands at 500 of
        // 1000.
        const std::int64_t done = std::min(progress.filesDone, total);
        const bool scaled = total > 1000000;
        m_bar->setRange(0, scaled ? 1000 : int(total));
        m_bar->setValue(scaled ? int(done * 1000 / total) : int(done));
        m_count->setText(QStringLiteral("%1 of %2 items").arg(progress.filesDone).arg(total));
        m_count->setVisible(true);
        return;
    }
    // QProgressBar shows a busy indicator for the range 0 to 0, used here while no total of at
    // least 1 is known or nothing is being copied.
    m_bar->setRange(0, 0);
    m_count->setText(QStringLiteral("%1 items").arg(progress.filesDone));
    m_count->setVisible(copying);
}

} // namespace mirovanti
