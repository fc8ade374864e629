/*
 * Shows the policy's pending approval request in a message box and sends the person's answer back
 * to the policy. Each change of the policy leads to one function, which compares the request on
 * screen with the pending one and keeps, closes or replaces the box. One shared record holds the
 * box and its request id.
 */
#include "app/Shell/AgentApprovals.h"

#include "app/Widgets/Alerts.h"
#include "core/Agent/AgentPolicy.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace mirovanti::AgentApprovals {

namespace {

struct OnScreen {
    // Becomes null by itself when the box is deleted on close.
    QPointer<QMessageBox> box;
    QUuid request;
};

OnScreen& onScreen()
{
    static OnScreen shown;
    return shown;
}

void follow()
{
    AgentPolicy& policy = AgentPolicy::shared();
    const std::optional<AgentPolicy::ApprovalRequest>& pending = policy.pending();
    OnScreen& current = onScreen();
    // A change that leaves the same request pending must not rebuild the box under the person's
    // hand.
    if (current.box && pending && current.request == pending->id)
        return;
    if (QMessageBox* gone = current.box) {
        // Answered elsewhere or timed out: its box goes without answering again.
        current.box = nullptr;
        gone->close();
    }
    if (!pending)
        return;
    QMessageBox* box = makeWarningAlert(pending->summary + QLatin1Char('?'), pending->detail,
                                        QApplication::activeWindow());
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("An agent asks"));
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* allow = box->addButton(QStringLiteral("Allow"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Decline"), QMessageBox::RejectRole);
    box->setDefaultButton(allow);
    current = {box, pending->id};
    // Copied, because the pending request may have changed by the time the box closes.
    const QUuid id = pending->id;
    // However the box is closed, the request is answered: yes only through Allow.
    QObject::connect(box, &QMessageBox::finished, box, [box, allow, id] {
        if (onScreen().box == box)
            AgentPolicy::shared().resolve(id, box->clickedButton() == allow);
    });
    box->show();
}

} // namespace

void install()
{
    // Queued, so a change caused by an answer is followed only after the box's own handler has
    // returned.
    QObject::connect(&AgentPolicy::shared(), &AgentPolicy::changed, qApp, &follow, Qt::QueuedConnection);
    follow();
}

QMessageBox* shown()
{
    return onScreen().box;
}

} // namespace mirovanti::AgentApprovals
