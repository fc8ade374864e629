#include "app/Shell/AgentApprovals.h"

#include "app/Widgets/Alerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTimer>
#include <deque>

namespace mirovanti::AgentApprovals {

namespace {

struct Question {
    ManagerCommands::ApprovalTexts texts;
    std::shared_ptr<QPromise<bool>> answer;
};

std::deque<Question>& waiting()
{
    static std::deque<Question> questions;
    return questions;
}

QPointer<QMessageBox>& onScreen()
{
    static QPointer<QMessageBox> box;
    return box;
}

void askNext()
{
    if (onScreen() || waiting().empty())
        return;
    Question question = std::move(waiting().front());
    waiting().pop_front();
    QMessageBox* box = makeWarningAlert(question.texts.summary + QLatin1Char('?'), question.texts.detail,
                                        QApplication::activeWindow());
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("An agent asks"));
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* allow = box->addButton(QStringLiteral("Allow"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Decline"), QMessageBox::RejectRole);
    box->setDefaultButton(allow);
    onScreen() = box;
    const auto answer = question.answer;
    const auto settle = [answer](bool approved) {
        if (answer->future().isFinished())
            return;
        answer->addResult(approved);
        answer->finish();
    };
    QTimer::singleShot(timeoutMs, box, [box] { box->reject(); });
    QObject::connect(box, &QMessageBox::finished, box, [box, allow, settle] {
        settle(box->clickedButton() == allow);
    });
    // However the box goes, the question is settled and the next one asked.
    QObject::connect(box, &QObject::destroyed, [settle] {
        settle(false);
        QTimer::singleShot(0, [] { askNext(); });
    });
    box->show();
}

} // namespace

void install()
{
    ManagerCommands::setApprovalRequest(&request);
}

QFuture<bool> request(const ManagerCommands::ApprovalTexts& texts)
{
    if (int(waiting().size()) > mostWaiting)
        return QtFuture::makeReadyFuture(false);
    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    waiting().push_back({ texts, answer });
    askNext();
    return answer->future();
}

QMessageBox* shown()
{
    return onScreen();
}

} // namespace mirovanti::AgentApprovals
