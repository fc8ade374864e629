/*
 * Builds the accounts window's content and keeps one card per profile in step with the account
 * store. A change of profiles rebuilds the card list, and a change of projects hands each card its
 * projects again; actions go to the store, a service or a sheet. One sheet at a time is tracked
 * together with its route, while the removal alert stands outside that tracking. Showing the
 * window re-checks the accounts and, where the engine shows limits, starts a poll that hiding
 * stops. The classes at the end only choose the engine and its store.
 */
#include "app/Views/Accounts/AccountsView.h"

#include "core/Harness/HarnessText.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/ProjectEngineChoice.h"
#include "app/Models/EngineProfiles.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/SystemStyle.h"
#include "app/Terminal/AppSurface.h"
#include "app/Views/Accounts/AccountCard.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Views/Settings/HostStatusParts.h"
#include "app/Views/SignIn/SignInSheets.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/Alerts.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/DialogCard.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

namespace {

// QUuid prints lower-case digits, so they are raised here: an id beginning 0a1b gives a route
// beginning "rename-0A1B" for the kind "rename".
QString accountsRoute(const char* kind, const QUuid& id)
{
    return QLatin1String(kind) + QLatin1Char('-') + id.toString(QUuid::WithoutBraces).toUpper();
}

// A hairline across the whole window.
class AccountsDivider : public QWidget {
public:
    explicit AccountsDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is worked out from the palette at each paint, so the line follows a theme
        // change without any stored colour to update.
        QPainter(this).fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.1));
    }
};

// The Codex text carries markup and the others don't; the constructor picks the label's text
// format by the same provider, so markup added to another text would appear literally.
QString accountsExplanation(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude:
        return QStringLiteral("Each profile is its own Claude config directory, and Claude Code keeps its login "
                              "in that directory — so every profile is a separate subscription. Pick which one "
                              "a project uses from its toolbar.");
    case HarnessProvider::codex:
        // A fixed text: only the variable's name is styled.
        return QStringLiteral("Each profile is its own <code>CODEX_HOME</code> — the folder Codex keeps its login and "
                              "its settings in — so every profile is a separate account. Pick which one a project "
                              "uses from its toolbar.");
    case HarnessProvider::gemini:
        return QStringLiteral("A profile is a separate home folder agy uses, with your own dotfiles linked in, so a "
                              "second folder is a second Google account. Pick a project's account from its toolbar.");
    }
    return {};
}

} // namespace

AccountsView::AccountsView(AccountsEngine engine, ProjectStore& projects, Services services, QWidget* parent)
    : QWidget(parent)
    , m_engine(std::move(engine))
    , m_projects(&projects)
    , m_services(std::move(services))
{
    // Read from the member, because the engine parameter has already been moved from in the
    // initialiser list.
    const HarnessProvider provider = m_engine.provider;
    // Each service is filled in only when the caller left it empty, so one can be replaced without
    // supplying the other. This default checks the project store at call time, since the guarded
    // pointer turns null once the store is destroyed.
    if (!m_services.setProjectProfile)
        m_services.setProjectProfile = [this, provider](const std::optional<QUuid>& profileID,
                                                        const QUuid& projectID, bool confirmed,
                                                        EngineProfileSwitch::Scope scope) {
            if (m_projects)
                ProjectEngineChoice::setProfile(*m_projects, provider, profileID, projectID, confirmed, scope);
        };
    if (!m_services.signInSheet)
        m_services.signInSheet = [provider](const QUuid& id, QWidget* parent) {
            return makeSignInSheet(provider, id, parent);
        };
    setMinimumSize(560, 420);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(18, 14, 18, 14);
    header->setSpacing(3);
    m_title = new QLabel(m_engine.title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(systemFont(15, QFont::DemiBold));
    m_explanation = new QLabel(accountsExplanation(provider), this);
    m_explanation->setTextFormat(provider == HarnessProvider::codex ? Qt::RichText : Qt::PlainText);
    m_explanation->setFont(captionFont());
    m_explanation->setWordWrap(true);
    header->addWidget(m_title);
    header->addWidget(m_explanation);
    // Said once: the store forgets it once shown.
    QString text;
    // Exchanging with an empty string takes the notice out of the store, so the next view over it
    // doesn't repeat it. When both notices are waiting, only the unreadable one is taken here; the
    // other stays in the store for a later view.
    if (!m_engine.store->unreadableValue.isEmpty())
        text = QStringLiteral("The account list could not be read in full; the stored list was kept in the settings as %1.")
                   .arg(std::exchange(m_engine.store->unreadableValue, QString()));
    else
        text = std::exchange(m_engine.store->keptNotice, QString());
    if (!text.isEmpty()) {
        m_unreadableNotice = new TintedLabel(text, TintColor::orange, 11, this);
        m_unreadableNotice->setWordWrap(true);
        m_unreadableNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        header->addWidget(m_unreadableNotice);
        Diagnostics::note(QStringLiteral("accountsNotice"), text);
    }
    column->addLayout(header);
    column->addWidget(new AccountsDivider(this));

    auto* list = new QWidget;
    m_cardColumn = new QVBoxLayout(list);
    m_cardColumn->setContentsMargins(16, 16, 16, 16);
    m_cardColumn->setSpacing(12);
    // This stretch must stay the column's last item: it pushes a short list to the top, and
    // syncCards inserts the cards at positions 0, 1, 2 and so on before it.
    m_cardColumn->addStretch(1);
    QScrollArea* scroll = bareScrollArea(list, this);
    // Cards below the window's bottom edge show that they are there.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(scroll, 1);
    column->addWidget(new AccountsDivider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(18, 12, 18, 12);
    footer->setSpacing(8);
    m_nameField = new QLineEdit(this);
    m_nameField->setPlaceholderText(QStringLiteral("New profile name"));
    m_nameField->setMaximumWidth(220);
    m_add = new ActionButton(QStringLiteral("Add Profile"), ActionButton::Size::regular, this);
    m_add->setEnabled(false);
    m_refreshAll = new ActionButton(QStringLiteral("Refresh All"), ActionButton::Size::regular, this);
    footer->addWidget(m_nameField, 1);
    footer->addWidget(m_add);
    footer->addStretch(1);
    footer->addWidget(m_refreshAll);
    column->addLayout(footer);
    m_addRefusal = new QLabel(this);
    m_addRefusal->setTextFormat(Qt::PlainText);
    m_addRefusal->setWordWrap(true);
    m_addRefusal->setFont(systemFont(11));
    m_addRefusal->setContentsMargins(18, 0, 18, 12);
    m_addRefusal->hide();
    column->addWidget(m_addRefusal);
    connect(m_nameField, &QLineEdit::textChanged, this, &AccountsView::checkNewName);
    connect(m_nameField, &QLineEdit::returnPressed, this, &AccountsView::addProfile);
    connect(m_add, &QAbstractButton::clicked, this, &AccountsView::addProfile);
    connect(m_refreshAll, &QAbstractButton::clicked, this, &AccountsView::refreshAll);

    // Only the interval is set here; the timer runs from showEvent to hideEvent, so a view that
    // was never shown doesn't poll.
    m_poll.setInterval(m_services.limitPollInterval);
    connect(&m_poll, &QTimer::timeout, this, &AccountsView::pollLimits);
    connect(m_engine.store, &EngineProfileStore::profilesChanged, this, &AccountsView::syncCards);
    connect(&projects, &ProjectStore::projectsChanged, this, &AccountsView::syncProjects);
    // Has to follow the building of the footer, because syncCards also re-checks the typed name
    // and touches the field, the button and the refusal label.
    syncCards();
    colour();
}

QDialog* AccountsView::sheet() const
{
    return m_sheet;
}

std::vector<AccountCard*> AccountsView::cards() const
{
    return m_cards;
}

AccountCard* AccountsView::card(const QUuid& profileID) const
{
    // A null result is an ordinary answer: syncCards takes it to mean that the profile needs a new
    // card.
    for (AccountCard* card : m_cards)
        if (card->profileID() == profileID)
            return card;
    return nullptr;
}

std::vector<Project> AccountsView::projectsUsing(const QUuid& profileID) const
{
    std::vector<Project> using_;
    if (!m_projects)
        return using_;
    // Compares the id of the profile the store resolves, not the id the project carries. A project
    // that names a forgotten profile is therefore listed under the profile the store falls back
    // to, instead of vanishing from every card.
    for (const Project& project : m_projects->projects())
        if (m_engine.store->profile(project.profileID(m_engine.provider)).id == profileID)
            using_.push_back(project);
    return using_;
}

// Matches cards to profiles by id and reuses those that still apply, so their widgets survive.
// With cards A, B, C and profiles C, A, D, the cards C and A are kept, D is created, B is dropped,
// and the result stands as C, A, D.
void AccountsView::syncCards()
{
    std::vector<AccountCard*> kept;
    for (const EngineProfile& profile : m_engine.store->profiles()) {
        AccountCard* card = this->card(profile.id);
        if (!card) {
            // The callbacks run long after this loop, so they hold a copy of the id and not a
            // reference into the store's list.
            const QUuid id = profile.id;
            card = new AccountCard(m_engine, id,
                                   {[this, id] { openSignIn(id); }, [this, id] { openRename(id); },
                                    [this, id] { confirmRemoval(id); }});
        }
        kept.push_back(card);
    }
    for (AccountCard* card : m_cards)
        if (std::find(kept.begin(), kept.end(), card) == kept.end()) {
            // Hidden at once so that it takes no room, but deleted only from the event loop: the
            // change may have started in this card's own button or menu, whose code must be able
            // to finish.
            card->hide();
            card->deleteLater();
        }
    m_cards = std::move(kept);
    // In the store's order, above the stretch that ends the column.
    for (int i = 0; i < int(m_cards.size()); ++i) {
        // Removing before inserting moves a card that is already in the layout; for a new one the
        // removal does nothing. Positions below i are final by then, so dropped cards not yet
        // deleted are pushed behind the kept ones. Inserting also gives a new card its parent.
        m_cardColumn->removeWidget(m_cards[size_t(i)]);
        m_cardColumn->insertWidget(i, m_cards[size_t(i)]);
    }
    syncProjects();
    // A profile added, renamed or removed can change whether the name already typed is acceptable.
    checkNewName();
    noteShown();
}

void AccountsView::noteShown() const
{
    // The constructor's first sync comes before the window is visible and notes nothing; showEvent
    // makes up for it.
    if (!isVisible())
        return;
    QStringList names;
    for (const AccountCard* card : m_cards)
        names << card->nameText();
    Diagnostics::note(QStringLiteral("accounts"), m_engine.title + QStringLiteral(": ") + names.join(QStringLiteral(", ")));
}

void AccountsView::syncProjects()
{
    for (AccountCard* card : m_cards)
        card->setProjects(projectsUsing(card->profileID()));
}

void AccountsView::checkNewName()
{
    const QString text = m_nameField->text();
    const std::optional<QString> reason = m_engine.store->nameRefusal(text);
    m_addRefusal->setText(reason.value_or(QString()));
    m_addRefusal->setVisible(reason.has_value());
    // A blank name disables the button whether or not the store gives a reason: three spaces trim
    // to nothing, so nothing can be added.
    m_add->setEnabled(!text::trimmedSpacesAndTabs(text).isEmpty() && !reason);
}

void AccountsView::addProfile()
{
    // Return in the name field arrives here without going through the button, so the button's
    // state serves as the validity check for both ways in.
    if (!m_add->isEnabled())
        return;
    const auto added = m_engine.store->addProfile(m_nameField->text());
    // The store has the last word; if it adds nothing, the typed name stays in the field.
    if (!added)
        return;
    // Clearing emits textChanged, which runs checkNewName and disables the button again.
    m_nameField->clear();
    m_engine.refreshSignIn(added->id);
    m_engine.store->refreshDirectorySize(added->id);
    openSignIn(added->id);
}

void AccountsView::refreshAll()
{
    // Works on a copy, so the loops stay valid even if a refresh changes the store's list. All
    // sign-in checks are requested before the first folder size.
    const std::vector<EngineProfile> profiles = m_engine.store->profiles();
    for (const EngineProfile& profile : profiles)
        m_engine.refreshSignIn(profile.id);
    for (const EngineProfile& profile : profiles)
        m_engine.store->refreshDirectorySize(profile.id);
}

void AccountsView::remove(const QUuid& profileID)
{
    // The moves may wait for an answer; the profile goes at once, and a
    // project still naming it counts as the Default's meanwhile.
    for (const Project& project : projectsUsing(profileID))
        m_services.setProjectProfile(std::nullopt, project.id, false, EngineProfileSwitch::Scope::conversation);
    // Comes after the loop because projectsUsing resolves ids through the store: once the profile
    // is gone, its projects would no longer match it and none would be moved. The loop runs over a
    // returned copy, so moving a project can't disturb it.
    m_engine.store->remove(profileID);
}

void AccountsView::pollLimits()
{
    // Only accounts whose limits are loaded at this moment are read again; the poll never makes
    // the first read for an account. The copied list lives for the whole loop, whatever a refresh
    // does to the store.
    for (const EngineProfile& profile : std::vector(m_engine.store->profiles()))
        if (m_engine.store->usage().value(profile.id).kind == EngineUsageState::Kind::loaded)
            m_engine.store->refreshUsage(profile.id, true);
}

void AccountsView::openSignIn(const QUuid& profileID)
{
    // The home must be ready before the sheet is created below. A profile that resolves to no
    // directory skips this step, and the sheet still opens.
    if (m_engine.prepareHome)
        if (const auto home = m_engine.store->profile(profileID).resolvedDirectory())
            m_engine.prepareHome(*home);
    showSheet(accountsRoute("signIn", profileID), m_services.signInSheet(profileID, window()));
}

void AccountsView::openRename(const QUuid& profileID)
{
    // Starts as the current name and then follows each edit through the textEdited connection
    // below; the store is changed only by the sheet's rename callback.
    m_renameText = m_engine.store->profile(profileID).name;
    auto* sheet = new RenameSheet(QStringLiteral("Rename Profile"), m_renameText,
                                  [this, profileID](const QString& text) { m_engine.store->rename(profileID, text); },
                                  window());
    sheet->setRefusal([store = m_engine.store, profileID](const QString& text) {
        return store->nameRefusal(text, profileID);
    });
    connect(sheet, &RenameSheet::textEdited, this, [this](const QString& text) { m_renameText = text; });
    showSheet(accountsRoute("rename", profileID), sheet);
}

// Takes over the sheet: it is opened here and scheduled for deletion once it finishes, so callers
// pass a new one each time and don't keep it.
void AccountsView::showSheet(const QString& route, QDialog* sheet)
{
    // The old sheet is closed before the new route and pointer are recorded, so its finished
    // handler clears only its own entries.
    if (m_sheet)
        m_sheet->close();
    m_route = route;
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // If a sheet finishes after another has taken its place, the newer one's route and pointer
        // are left alone and only the finished sheet is deleted.
        if (m_sheet == sheet) {
            m_route.clear();
            m_sheet = nullptr;
        }
        sheet->deleteLater();
        if (m_engine.refreshesAfterSheets)
            refreshAll();
    });
    // Over the dimmed window, as the app's other sheets are.
    openAsCard(*sheet, *window());
}

void AccountsView::confirmRemoval(const QUuid& profileID)
{
    QMessageBox* alert = makeWarningAlert(QStringLiteral("Remove “") + m_engine.store->profile(profileID).name
                                              + QStringLiteral("”?"),
                                          m_engine.removalMessage, window());
    // The profile's name is shown as typed, never as markup.
    alert->setTextFormat(Qt::PlainText);
    // The alert isn't stored anywhere, so it has to delete itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* remove = alert->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    markDestructiveButtons(alert);
    // Only this button's click removes the profile; cancelling just closes the alert. The id is
    // captured by value because the caller's reference may be gone by then, and naming the view as
    // context drops the connection if the view is destroyed first.
    connect(remove, &QAbstractButton::clicked, this, [this, profileID] { this->remove(profileID); });
    // Returns at once without a nested event loop, so nothing has been decided when this method
    // ends.
    alert->open();
}

void AccountsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They must not move the focus, repeat the checks or restart the poll's interval.
    if (event->spontaneous())
        return;
    m_nameField->setFocus();
    noteShown();
    refreshAll();
    // Opening reads nothing; the first poll comes a full interval later.
    if (m_engine.showsLimits)
        m_poll.start();
}

void AccountsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The counterpart of the test in showEvent: minimising leaves the poll running. Stopping it
    // there would end it for good, since the restoring show event doesn't start it.
    if (!event->spontaneous())
        m_poll.stop();
}

void AccountsView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(palette()));
}

void AccountsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Safe from recursion because colour() sets palettes on the child labels only, never on this
    // view.
    if (event->type() == QEvent::PaletteChange)
        colour();
}

// Derives each colour from the view's palette, not the label's, so colours set earlier don't feed
// into the next result. Each label's palette is copied, given a new text colour and set again,
// which keeps its other roles.
void AccountsView::colour()
{
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, labelColor(LabelLevel::primary, palette()));
    m_title->setPalette(title);
    QPalette explanation = m_explanation->palette();
    explanation.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
    m_explanation->setPalette(explanation);
    QPalette refusal = m_addRefusal->palette();
    refusal.setColor(QPalette::WindowText, systemColor(TintColor::red, palette()));
    m_addRefusal->setPalette(refusal);
}

// A null store means the shared one. A store passed in isn't owned: the engine keeps a pointer and
// references to it, so it must outlive the view.
ClaudeAccountsView::ClaudeAccountsView(ProjectStore& projects, Services services, ClaudeProfiles* store)
    : AccountsView(AccountsEngine::claude(store ? *store : ClaudeProfiles::shared()), projects, std::move(services))
{
}

// The conditional evaluates only the chosen side, so with a store given the shared one isn't even
// asked for.
CodexAccountsView::CodexAccountsView(ProjectStore& projects, Services services, CodexProfiles* store)
    : AccountsView(AccountsEngine::codex(store ? *store : CodexProfiles::shared()), projects, std::move(services))
{
}

// This engine supplies prepareHome and refreshesAfterSheets, so here openSignIn readies the home
// first and every closing sheet leads to refreshAll.
GeminiAccountsView::GeminiAccountsView(ProjectStore& projects, Services services, GeminiProfiles* store)
    : AccountsView(AccountsEngine::gemini(store ? *store : GeminiProfiles::shared()), projects, std::move(services))
{
}

} // namespace mirovanti
