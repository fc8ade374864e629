/*
 * Asks the person before an engine account changes and shows errors about it, in alerts that do
 * not block the caller. The ask function picks between a yes-or-no question and a choice of scope,
 * and goes through two replaceable presenters to show it. The default presenters share one alert
 * builder that answers with a button index, which they turn into a bool or a scope. Answers
 * therefore usually arrive after ask has returned.
 */
#include "app/Harness/EngineProfileSwitch.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace mirovanti {

void EngineProfileSwitch::presentError(const QString& title, const QString& message)
{
    // The title leads in bold, the reason follows beneath it, as desktop alerts read.
    auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, QApplication::activeWindow());
    alert->setTextFormat(Qt::PlainText);
    // Has to come before the search for the informative label below, because Qt makes that label
    // only once there is informative text.
    alert->setInformativeText(message);
    // The label is found by Qt's internal object name, so it may be absent; the alert then just
    // shows its title unbolded.
    if (auto* heading = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }
    // Names in the reason come from the person's settings: never read as markup.
    if (auto* reason = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        reason->setTextFormat(Qt::PlainText);
        reason->setMinimumWidth(300);
    }
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once; the alert deletes itself when closed, so nothing here may keep the pointer.
    alert->open();
}

namespace {

// A warning alert whose buttons answer through `answer` with their index.
void presentSwitchQuestion(const QString& title, const QString& message, const QStringList& buttons,
                           const std::function<void(int)>& answer)
{
    // Builds the alert for both presenters. The list must not be empty, since its first button
    // becomes the default, and the index answered is the position in that list.
    auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton,
                                  QApplication::activeWindow());
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(message);
    if (auto* reason = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        reason->setTextFormat(Qt::PlainText);
    std::vector<QAbstractButton*> made;
    // The exact text "Cancel" decides the role. As the only button with the reject role it is also
    // what Escape presses.
    for (const QString& text : buttons)
        made.push_back(alert->addButton(text, text == QLatin1String("Cancel") ? QMessageBox::RejectRole
                                                                              : QMessageBox::AcceptRole));
    if (auto* first = qobject_cast<QPushButton*>(made.front()))
        alert->setDefaultButton(first);
    // The answer is captured by value because the caller's function is long gone when the alert
    // finishes. With the alert as context, the connection ends with it.
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, made, answer] {
        const auto chosen = std::find(made.begin(), made.end(), alert->clickedButton());
        // A close with none of these buttons answers -1, which both presenters treat as a cancel.
        answer(chosen == made.end() ? -1 : int(chosen - made.begin()));
    });
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

} // namespace

EngineProfileSwitch::ConfirmPresenter& EngineProfileSwitch::confirmPresenter()
{
    static ConfirmPresenter presenter = [](const QString& title, const QString& message,
                                           const std::function<void(bool)>& completion) {
        // Index 0 is "Switch"; 1 and -1 both complete with false, so the completion hears about a
        // cancel too.
        presentSwitchQuestion(title, message, {QStringLiteral("Switch"), QStringLiteral("Cancel")},
                              [completion](int chosen) { completion(chosen == 0); });
    };
    return presenter;
}

EngineProfileSwitch::ScopePresenter& EngineProfileSwitch::scopePresenter()
{
    static ScopePresenter presenter = [](const QString& title, const QString& message, const QString& project,
                                         const QString& conversation,
                                         const std::function<void(std::optional<Scope>)>& completion) {
        presentSwitchQuestion(title, message, {project, conversation, QStringLiteral("Cancel")},
                              [completion](int chosen) {
                                  // Follows the button order above: 0 is the project, 1 the
                                  // conversation, and 2 or -1 gives no scope.
                                  completion(chosen == 0   ? std::optional(Scope::Project)
                                             : chosen == 1 ? std::optional(Scope::Conversation)
                                                           : std::nullopt);
                              });
    };
    return presenter;
}

void EngineProfileSwitch::ask(const std::optional<EngineProfileSwitchImpact>& impact, const QString& profileName,
                              HarnessProvider provider, const std::function<void(Scope)>& onSelect)
{
    // No impact means nothing to ask, so onSelect runs before this function returns. In the other
    // cases it is copied into the completion and may run later.
    if (!impact) {
        onSelect(Scope::Conversation);
        return;
    }
    const QString title = QStringLiteral("Switch to %1?").arg(profileName);
    // With no other conversation affected, or with a remote update, there is no scope to choose.
    // For example, others at 0 leads to the plain question, while others at 3 offers the project
    // button as well, unless the continuation is remoteUpdate.
    if (impact->continuation == EngineProfileSwitchImpact::Continuation::remoteUpdate || impact->others < 1) {
        confirmPresenter()(title, impact->message(profileName), [onSelect](bool confirmed) {
            if (confirmed)
                onSelect(Scope::Conversation);
        });
        return;
    }
    // The second button changes only its wording for defaultOnly; both wordings answer
    // Scope::Conversation.
    scopePresenter()(title, impact->scopeMessage(profileName, provider), impact->projectButton(),
                     impact->continuation == EngineProfileSwitchImpact::Continuation::defaultOnly
                         ? QStringLiteral("New Conversations Only")
                         : QStringLiteral("This Conversation"),
                     [onSelect](std::optional<Scope> scope) {
                         if (scope)
                             onSelect(*scope);
                     });
}

} // namespace mirovanti
