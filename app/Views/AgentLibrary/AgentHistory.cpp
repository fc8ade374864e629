/*
 * Builds a scrolling list of one agent's sessions, split by two tabs into live and finished ones.
 * Both refresh() and showEvent() compute a fresh ThreadPanelModel from the sessions that still
 * exist and the current build jobs; refresh() then redraws tabs, cards and empty line from it. Tab
 * choices and changes in the shared thread registry lead to refresh() too, and m_showingDone
 * carries the chosen tab from one run to the next.
 */
#include "app/Views/AgentLibrary/AgentHistory.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/ThreadPanels/HarnessThreadCard.h"
#include "app/Views/ThreadPanels/PanelScopeTabs.h"
#include "app/Widgets/BareScrollArea.h"
#include "core/Agent/BuildJob.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

AgentHistory::AgentHistory(Project project, std::vector<HarnessSession*> sessions, QColor tint,
                           std::function<void(const QUuid&)> onSelect, BuildJobs& jobs, QWidget* parent)
    : QWidget(parent)
    , m_project(std::move(project))
    , m_sessions(sessions.begin(), sessions.end())
    , m_tint(tint)
    , m_onSelect(std::move(onSelect))
    , m_jobs(jobs)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Sessions"), body);
    title->setFont(systemFont(13, QFont::DemiBold));
    column->addWidget(title);
    m_tabs = new PanelScopeTabs(tint,
                                [this](bool done) {
                                    m_showingDone = done;
                                    refresh();
                                },
                                body);
    column->addWidget(m_tabs, 0, Qt::AlignLeft);
    m_list = new QVBoxLayout;
    m_list->setSpacing(6);
    column->addLayout(m_list);
    m_empty = new QLabel(body);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(systemFont(11));
    QPalette faint = m_empty->palette();
    faint.setColor(QPalette::WindowText, withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
    m_empty->setPalette(faint);
    column->addSpacing(4);
    column->addWidget(m_empty);
    column->addStretch(1);
    outer->addWidget(bareScrollArea(body, this));
    connect(&HarnessThreads::shared(), &HarnessThreads::revisionChanged, this, &AgentHistory::refresh);
    // Has to come last: refresh() uses m_tabs, m_list and m_empty, which hold no valid pointer
    // until the lines above create them.
    refresh();
}

std::vector<HarnessSession*> AgentHistory::sessions() const
{
    std::vector<HarnessSession*> out;
    // A QPointer turns null once its session is destroyed, so dead sessions are skipped here. The
    // raw pointers returned are for immediate use; callers ask again instead of keeping them.
    for (const QPointer<HarnessSession>& session : m_sessions)
        if (session)
            out.push_back(session);
    return out;
}

void AgentHistory::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opens on the done tab when nothing runs but something finished.
    const ThreadPanelModel model =
        ThreadPanelModel::make(ThreadPanelModel::Kind::side, this->sessions(), std::nullopt, m_jobs.jobs());
    // Moves only from live to done. When startsOnDone() is false the tab stays as it was, and when
    // done is already chosen the extra refresh is saved.
    if (model.startsOnDone() && !m_showingDone) {
        m_showingDone = true;
        refresh();
    }
}

void AgentHistory::refresh()
{
    const ThreadPanelModel model =
        ThreadPanelModel::make(ThreadPanelModel::Kind::side, this->sessions(), std::nullopt, m_jobs.jobs());
    m_tabs->set(m_showingDone, int(model.live.size()), int(model.done.size()));
    for (HarnessThreadCard* card : m_cards) {
        // hide() frees the card's place in the layout at once, while deleteLater() waits for the
        // event loop, so a card whose own click led here is not destroyed in the middle of its
        // handler.
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    const std::vector<HarnessSession*>& shown = m_showingDone ? model.done : model.live;
    for (HarnessSession* thread : shown) {
        HarnessThreadCard::Actions actions;
        // The callbacks hold the id instead of the session pointer, so they do not dangle if the
        // session goes away before the card does.
        const QUuid id = thread->id;
        actions.onSelect = [this, id] {
            if (m_onSelect)
                m_onSelect(id);
        };
        actions.onClose = [id, projectID = m_project.id] { HarnessSession::close(id, projectID); };
        auto* card = new HarnessThreadCard(*thread, m_tint, std::nullopt, std::move(actions));
        card->refresh(model.activities.value(thread));
        m_list->addWidget(card);
        m_cards.push_back(card);
    }
    m_empty->setText(this->sessions().empty() ? QStringLiteral("No sessions yet")
                                        : ThreadPanelModel::emptyScopeText(m_showingDone));
    m_empty->setVisible(shown.empty());
}

} // namespace mirovanti
