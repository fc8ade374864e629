/*
 * Decides whether picking an entry takes effect at once, after a yes-or-no question, or after a
 * choice of scope, and shows the alert that asks. `select` makes the decision from the caller's
 * impact function, and the presenters turn a finished alert into a callback. Alerts are opened
 * without waiting, so an answer normally arrives after `select` has returned. A presenter passed
 * to `select` wins over the replaceable default.
 */
#include "app/Harness/Session/EngineProfileSwitch.h"

#include <QMainWindow> // AppWindows keeps a pointer to one
#include "app/Widgets/AppWindows.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace mirovanti {

namespace {

// A warning alert: the title leads in bold, the reason follows beneath it,
// as desktop alerts read. Names come from the person's settings: plain text.
QMessageBox* switchAlert(const QString& title, const QString& message)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton,
                                  EngineProfileSwitch::sheetWindow());
    alert->setTextFormat(Qt::PlainText);
    // Must precede the search for the informative label below, because QMessageBox creates that
    // label when it is given an informative text.
    alert->setInformativeText(message);
    if (auto* heading = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }
    if (auto* reason = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        // This label has a format of its own, so it is set here as well to show any markup in a
        // name as typed.
        reason->setTextFormat(Qt::PlainText);
        reason->setMinimumWidth(300);
    }
    // The alert deletes itself once closed, so whoever holds the returned pointer must neither
    // delete it afterwards nor use it again.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    return alert;
}

// A button text made from a name: "&" would otherwise mark a mnemonic.
QString switchButtonText(QString text)
{
    // For example "R&D" becomes "R&&D", which the button shows as "R&D".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Window-modal over the sheet window, application-modal without one; never
// a nested event loop.
void showSwitchAlert(QMessageBox* alert)
{
    if (alert->parentWidget()) {
        alert->open();
        return;
    }
    alert->setWindowModality(Qt::ApplicationModal);
    alert->show();
}

// The alert's buttons answer through `answer` with their index, once, when it
// finishes; the first is the default and "Cancel" answers Escape.
void presentSwitchQuestion(const QString& title, const QString& message, const QStringList& buttons,
                           const std::function<void(int)>& answer)
{
    QMessageBox* alert = switchAlert(title, message);
    std::vector<QAbstractButton*> made;
    for (const QString& text : buttons) {
        const bool cancel = text == QLatin1String("Cancel");
        QAbstractButton* button
            = alert->addButton(switchButtonText(text), cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (cancel)
            alert->setEscapeButton(button);
        // Qt lays buttons out by role and platform, so `made` keeps the order of `buttons`, which
        // is the order the answer's index counts in.
        made.push_back(button);
    }
    // `front` requires at least one button, so `buttons` must not be empty.
    if (auto* first = qobject_cast<QPushButton*>(made.front()))
        alert->setDefaultButton(first);
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, made, answer] {
        // With a project, a conversation and a Cancel button, a click on the second answers 1; an
        // ending that matches no button in `made` answers -1.
        const auto chosen = std::find(made.begin(), made.end(), alert->clickedButton());
        answer(chosen == made.end() ? -1 : int(chosen - made.begin()));
    });
    showSwitchAlert(alert);
}

} // namespace

QWidget* EngineProfileSwitch::sheetWindow()
{
    if (QMainWindow* main = AppWindows::shared().mainWindow(); main && main->isVisible())
        return main;
    // Comparing the full window type leaves out dialogs, popups and tool tips, which could close
    // while the alert still has them as its parent.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowType() == Qt::Window)
            return window;
    return nullptr;
}

QMessageBox* EngineProfileSwitch::alert(const QString& title, const QString& message)
{
    QMessageBox* alert = switchAlert(title, message);
    // `present` reads the first entry of the box's buttons as the confirmation, so Switch has to
    // stay the first one there.
    alert->setDefaultButton(alert->addButton(QStringLiteral("Switch"), QMessageBox::AcceptRole));
    alert->setEscapeButton(alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    return alert;
}

void EngineProfileSwitch::presentError(const QString& title, const QString& message)
{
    QMessageBox* alert = switchAlert(title, message);
    alert->addButton(QMessageBox::Ok);
    showSwitchAlert(alert);
}

void EngineProfileSwitch::present(const QString& title, const QString& message,
                                  const std::function<void(bool)>& completion)
{
    QMessageBox* question = alert(title, message);
    QAbstractButton* confirm = question->buttons().value(0);
    // Cancel and Escape complete with false, so the completion also hears of a refusal. The
    // question serves as the connection's context, which ends the connection along with it.
    QObject::connect(question, &QMessageBox::finished, question,
                     [question, confirm, completion] { completion(question->clickedButton() == confirm); });
    showSwitchAlert(question);
}

void EngineProfileSwitch::presentScope(const QString& title, const QString& message, const QString& project,
                                       const QString& conversation,
                                       const std::function<void(std::optional<Scope>)>& completion)
{
    // Index 0 is the project and 1 the conversation; Cancel's 2 and the -1 of no button both
    // become an empty scope.
    presentSwitchQuestion(title, message, {project, conversation, QStringLiteral("Cancel")}, [completion](int chosen) {
        completion(chosen == 0   ? std::optional(Scope::project)
                   : chosen == 1 ? std::optional(Scope::conversation)
                                 : std::nullopt);
    });
}

// Returns a reference to the stored presenter, so assigning to it changes what later `select`
// calls use when they are given no `confirm`.
EngineProfileSwitch::ConfirmPresenter& EngineProfileSwitch::confirmPresenter()
{
    static ConfirmPresenter presenter = &EngineProfileSwitch::present;
    return presenter;
}

EngineProfileSwitch::ScopePresenter& EngineProfileSwitch::scopePresenter()
{
    static ScopePresenter presenter = &EngineProfileSwitch::presentScope;
    return presenter;
}

void EngineProfileSwitch::select(const QString& name, bool isSelected, HarnessProvider provider, const Impact& impact,
                                 const std::function<void()>& dismiss, const std::function<void(Scope)>& onSelectScope,
                                 const ConfirmPresenter& confirm, const ScopePresenter& confirmScope)
{
    // Capturing `dismiss` by reference is fine because `close` runs only inside this call. The
    // presenter callbacks below copy `onSelectScope` instead, as they can outlive it.
    const auto close = [&dismiss] {
        if (dismiss)
            dismiss();
    };
    if (isSelected) {
        close();
        return;
    }
    // A missing impact function and one that finds no impact are treated alike: the change applies
    // to the conversation without a question.
    const std::optional<EngineProfileSwitchImpact> found = impact ? impact() : std::nullopt;
    if (!found) {
        onSelectScope(Scope::conversation);
        close();
        return;
    }
    // Dismissal comes before the question, so declining it leaves the caller's view closed as
    // well.
    close();
    const QString title = QStringLiteral("Switch to ") + name + QLatin1Char('?');
    // A choice of scope needs at least one other conversation and a continuation other than
    // remoteUpdate. With `others` at 0, or a remoteUpdate with 3 others, the yes-or-no question is
    // asked and a yes covers the conversation alone.
    if (found->continuation == EngineProfileSwitchImpact::Continuation::remoteUpdate || found->others < 1) {
        (confirm ? confirm : confirmPresenter())(title, found->message(name), [onSelectScope](bool confirmed) {
            if (confirmed)
                onSelectScope(Scope::conversation);
        });
        return;
    }
    (confirmScope ? confirmScope : scopePresenter())(
        title, found->scopeMessage(name, provider), found->projectButton(),
        found->continuation == EngineProfileSwitchImpact::Continuation::defaultOnly
            ? QStringLiteral("New Conversations Only")
            : QStringLiteral("This Conversation"),
        [onSelectScope](std::optional<Scope> scope) {
            // An empty scope is a cancelled question, and nothing is selected.
            if (scope)
                onSelectScope(*scope);
        });
}

void EngineProfileSwitch::select(const QString& name, bool isSelected, HarnessProvider provider, const Impact& impact,
                                 const std::function<void()>& dismiss, const std::function<void()>& onSelect,
                                 const ConfirmPresenter& confirm)
{
    // The scope question can still appear here through the default presenter, but its answer is
    // dropped: either scope calls the same `onSelect`.
    select(name, isSelected, provider, impact, dismiss, [onSelect](Scope) { onSelect(); }, confirm, {});
}

} // namespace mirovanti
