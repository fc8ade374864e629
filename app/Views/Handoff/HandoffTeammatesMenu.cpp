/*
 * Builds a submenu that turns a choice of member into a hand-off. The team is settled once, when
 * the submenu is added; its entries are fetched afresh at each opening, with a placeholder until
 * the answer comes. Picking an entry calls the sender, and an exception from it becomes an alert.
 */
#include "app/Views/Handoff/HandoffTeammatesMenu.h"

#include "app/Handoff/HandoffSender.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Threads/ThreadCardModel.h"
#include "app/Widgets/Alerts.h"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>

namespace mirovanti::HandoffTeammatesMenu {

namespace {

QString shownName(const BrisentaMember& member)
{
    return member.name ? *member.name : member.email ? *member.email : member.userID;
}

} // namespace

QMenu* add(QMenu& menu, HarnessSession* session, const Project& project, HandoffSender& sender, Members members)
{
    if (!members)
        members = [](const QString& teamID, std::function<void(QList<BrisentaMember>)> done) {
            BrisentaCloud::shared().members(teamID, std::move(done));
        };
    QMenu* teammates = menu.addMenu(QStringLiteral("Hand Off to Teammate"));
    const std::optional<QString> team =
        session ? ThreadCardModel::handoffTeam(*session, project, BrisentaCloud::shared().isSignedIn()) : std::nullopt;
    // Without a team the submenu stays greyed out and no loading is connected.
    teammates->setEnabled(team.has_value());
    if (!team)
        return teammates;
    QPointer<HarnessSession> thread(session);
    // The sender is captured by reference and must outlive the menu; project, team and lookup are
    // copied, and the session is held weakly.
    QObject::connect(teammates, &QMenu::aboutToShow, teammates, [=, &sender] {
        teammates->clear();
        teammates->addAction(QStringLiteral("Loading teammates…"))->setEnabled(false);
        const QPointer<QMenu> guarded(teammates);
        members(*team, [=, &sender](const QList<BrisentaMember>& found) {
            if (!guarded)
                return;
            // Removes the placeholder, or the entries of an earlier answer, so two quick openings
            // do not list members twice.
            guarded->clear();
            const std::optional<BrisentaAccount>& me = BrisentaCloud::shared().account();
            for (const BrisentaMember& member : found) {
                // Only owners and editors are listed, without the signed-in person; a role unknown
                // here is left out.
                if ((member.role != QLatin1String("owner") && member.role != QLatin1String("editor"))
                    || (me && me->id == member.userID))
                    continue;
                QAction* entry = guarded->addAction(shownName(member));
                QObject::connect(entry, &QAction::triggered, guarded, [=, &sender] {
                    if (!thread)
                        return;
                    try {
                        sender.start(*thread, member.userID, project);
                    } catch (const std::exception& refusal) {
                        QWidget* window = guarded ? guarded->parentWidget() : nullptr;
                        QMessageBox* alert = makeWarningAlert(QString::fromUtf8(refusal.what()), QString(),
                                                              window ? window->window() : nullptr);
                        alert->addButton(QMessageBox::Ok);
                        alert->setAttribute(Qt::WA_DeleteOnClose);
                        // The alert opens without blocking, so it has to delete itself on close.
                        alert->open();
                    }
                });
            }
            if (guarded->isEmpty())
                guarded->addAction(QStringLiteral("No teammate can receive hand-offs"))->setEnabled(false);
        });
    });
    return teammates;
}

} // namespace mirovanti::HandoffTeammatesMenu
