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

// The answer the question on screen settles.
std::shared_ptr<QPromise<bool>>& onScreenAnswer()
{
    static std::shared_ptr<QPromise<bool>> answer;
    return answer;
}

void settleApproval(const std::shared_ptr<QPromise<bool>>& answer, bool approved)
{
    if (answer->future().isFinished())
        return;
    answer->addResult(approved);
    answer->finish();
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
    onScreenAnswer() = question.answer;
    const auto answer = question.answer;
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, allow, answer] { settleApproval(answer, box->clickedButton() == allow); });
    // However the box goes, the question is settled and the next one asked.
    QObject::connect(box, &QObject::destroyed, [answer] {
        settleApproval(answer, false);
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
    // The time runs from the asking, also while the question waits behind another, so the
    // agent's own wait always outlasts it.
    QTimer::singleShot(timeoutMs, qApp, [answer] {
        std::erase_if(waiting(), [&](const Question& question) { return question.answer == answer; });
        if (onScreen() && onScreenAnswer() == answer)
            onScreen()->reject();
        settleApproval(answer, false);
    });
    askNext();
    return answer->future();
}

QMessageBox* shown()
{
    return onScreen();
}

} // namespace mirovanti::AgentApprovals
