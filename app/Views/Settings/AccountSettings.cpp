/*
 * Builds the account pane once, then keeps it in step with the account, link and phone objects it
 * holds by reference, which must outlive it. Their changed signals drive it: refresh updates the
 * sign-in, notice, registration and link requests, and showPhones redraws the phone list. The
 * other computers are fetched asynchronously: showing the pane, or a change of account while it is
 * shown, calls loadComputers, whose answer counts only if its serial and account still match.
 * Hiding the pane advances the same serial, which drops an answer in flight. Lists are emptied and
 * rebuilt, not patched row by row.
 */
#include "app/Views/Settings/AccountSettings.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Remote/GoogleAccount.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneLinkApprovals.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Account/AccountAvatar.h"
#include "app/Views/Account/AccountLinkApproval.h"
#include "app/Views/Settings/EnginesSettingsNavigation.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/WorkingRing.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Rows go after the event that replaced them: it may be a click on one of their buttons.
void clearAccountLayout(QLayout* layout)
{
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // The widget is hidden at once because deleteLater acts only when control is back in the event
    // loop, and until then the old row would be drawn beside its replacement.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void clearAccountCard(SettingsCard* card)
{
    clearAccountLayout(card->box()->contentLayout());
}

// A line of secondary text standing alone in a card.
QWidget* accountCardNote(const QString& text)
{
    QLabel* note = settingsLabel(text, 13, QFont::Normal, true);
    note->setWordWrap(true);
    note->setContentsMargins(16, 16, 16, 16);
    return note;
}

void setAccountTextColor(QLabel* label, const QColor& color)
{
    // Works on a copy of the label's own palette, so roles other than WindowText keep their
    // colours. Without a colour group given, setColor applies to the active, inactive and disabled
    // states alike.
    QPalette tinted = label->palette();
    tinted.setColor(QPalette::WindowText, color);
    label->setPalette(tinted);
}

} // namespace

// Creates every section in the order it appears, connects the signals and then fills the sections
// in. The three calls at the end must stay last, since they write to widgets made above them. No
// computers are requested here: m_loadedFor is still empty, so refresh skips the load and the
// first showEvent starts it.
AccountSettings::AccountSettings(GoogleAccount& account, AccountLinks& links, PhoneAuth& auth,
                                 PhoneLinkApprovals& approvals, QWidget* parent)
    : SettingsForm(parent)
    , m_account(account)
    , m_links(links)
    , m_auth(auth)
    , m_approvals(approvals)
{
    setAccessibleName(QStringLiteral("Agent accounts"));
    // Its rows' buttons cannot shrink past their text: narrower than that, the
    // pane scrolls sideways rather than cutting a phone's "Revoke" off.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* agents = new SettingsCard(QStringLiteral("Agent accounts"));
    auto* engines = new ActionButton(QStringLiteral("Engines…"), ActionButton::Size::regular);
    // The button only raises a navigation request on the shared object; the pane itself does not
    // open the engines page.
    connect(engines, &QAbstractButton::clicked, this, [] { EnginesSettingsNavigation::shared().setRequested(true); });
    agents->addWidget(new SettingsRow(QStringLiteral("Claude, Codex & Antigravity"),
                                      QStringLiteral("Install engines and manage their sign-in separately from your "
                                                     "Google account."),
                                      true, engines));
    addSection(agents);

    auto* google = new SettingsCard(QStringLiteral("Google account"));
    auto* identity = new QWidget;
    auto* line = new QHBoxLayout(identity);
    line->setContentsMargins(16, 16, 16, 16);
    line->setSpacing(14);
    m_avatar = new AccountAvatar(std::nullopt, 48, identity);
    line->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    m_name = settingsLabel(QString(), 15, QFont::DemiBold, false, identity);
    m_email = settingsLabel(QString(), 12, QFont::Normal, true, identity);
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_email->setWordWrap(true);
    names->addWidget(m_name);
    names->addWidget(m_email);
    line->addLayout(names, 1);
    m_googleButton = new ActionButton(QString(), ActionButton::Size::regular, identity);
    // Lets eventFilter see the button's moves and resizes, which reach the button and not this
    // pane.
    m_googleButton->installEventFilter(this);
    // The profile is looked up at the moment of the click. It is the same test refresh uses for
    // the button's text, so the action agrees with the wording.
    connect(m_googleButton, &QAbstractButton::clicked, this, [this] {
        if (m_account.profile())
            m_account.signOut();
        else
            m_account.signIn(QApplication::activeWindow());
    });
    line->addWidget(m_googleButton, 0, Qt::AlignVCenter);
    google->addWidget(identity);
    addSection(google);

    m_notice = new QWidget;
    auto* notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(4, 0, 4, 0);
    notice->setSpacing(12);
    m_error = settingsLabel(QString(), 12, QFont::Normal, false, m_notice);
    m_error->setWordWrap(true);
    setAccountTextColor(m_error, systemColor(TintColor::orange, palette()));
    notice->addWidget(m_error, 1);
    // No browser opened the sign-in page: its link can be taken to one.
    m_copyLink = new ActionButton(QStringLiteral("Copy Link"), ActionButton::Size::regular, m_notice);
    m_copyLink->setSymbol(QStringLiteral("link"));
    connect(m_copyLink, &QAbstractButton::clicked, this, [this] { m_account.copyUnopenedLink(); });
    notice->addWidget(m_copyLink, 0, Qt::AlignVCenter);
    addSection(m_notice);

    m_thisComputer = new SettingsCard(QStringLiteral("This computer"));
    m_computerName = new QLineEdit;
    m_computerName->setFixedWidth(220);
    m_computerName->setAccessibleName(QStringLiteral("Computer name"));
    m_computerName->setPlaceholderText(QStringLiteral("Computer name"));
    // textEdited is emitted for typing but not for setText, so when refresh writes the stored name
    // into the field it is not sent back to m_links as an edit. Each keystroke passes the name on;
    // Return additionally calls updateComputer.
    connect(m_computerName, &QLineEdit::textEdited, this, [this](const QString& name) { m_links.setComputerName(name); });
    connect(m_computerName, &QLineEdit::returnPressed, this, [this] { m_links.updateComputer(); });
    m_thisComputer->addWidget(new SettingsRow(QStringLiteral("Computer name"), {}, false, m_computerName));
    auto* registration = new QWidget;
    auto* registrationLine = new QHBoxLayout(registration);
    registrationLine->setContentsMargins(0, 0, 0, 0);
    registrationLine->setSpacing(5);
    m_registrationSymbol = new SymbolView(QStringLiteral("circle"), 13, registration);
    m_registration = settingsLabel(QString(), 13, QFont::Normal, false, registration);
    registrationLine->addWidget(m_registrationSymbol, 0, Qt::AlignVCenter);
    registrationLine->addWidget(m_registration, 0, Qt::AlignVCenter);
    m_thisComputer->addWidget(new SettingsRow(QStringLiteral("Registration"), {}, true, registration));
    addSection(m_thisComputer);

    m_otherComputers = new SettingsCard(QStringLiteral("Other computers"));
    addSection(m_otherComputers);

    // A lasting container that keeps its place in the form while showRequests swaps the group
    // inside it. It starts empty and hidden, which matches the empty m_shownRequests.
    m_phoneRequests = new QWidget;
    m_phoneRequests->setLayout(new QVBoxLayout);
    m_phoneRequests->layout()->setContentsMargins(0, 0, 0, 0);
    m_phoneRequests->hide();
    addSection(m_phoneRequests);

    // Said once: the store forgets it once shown.
    QStringList told;
    // std::exchange reads the value and empties it in one step, so a pane built later from the
    // same PhoneAuth does not repeat the message. Both texts can be present; they are then joined
    // with a space into one label. With neither, m_phonesNotice stays null.
    if (!m_auth.unreadableValue.isEmpty())
        told << QStringLiteral("The paired phones could not be read, so the list started empty. It was kept in the "
                               "settings as %1.")
                    .arg(std::exchange(m_auth.unreadableValue, QString()));
    if (const QString kept = std::exchange(m_auth.keptNotice, QString()); !kept.isEmpty())
        told << kept;
    if (!told.isEmpty()) {
        const QString text = told.join(u' ');
        m_phonesNotice = settingsLabel(text, 12, QFont::Normal, false);
        m_phonesNotice->setWordWrap(true);
        m_phonesNotice->setContentsMargins(4, 0, 4, 0);
        m_phonesNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setAccountTextColor(m_phonesNotice, systemColor(TintColor::orange, palette()));
        addSection(m_phonesNotice);
        Diagnostics::note(QStringLiteral("accountPhonesNotice"), text);
    }
    m_phones = new SettingsCard(QStringLiteral("Allowed phones"));
    addSection(m_phones);

    // The first two signals share refresh because it reads both objects, for example to choose
    // which error to show. Phones depend on PhoneAuth alone and are redrawn separately.
    connect(&m_account, &GoogleAccount::changed, this, &AccountSettings::refresh);
    connect(&m_links, &AccountLinks::changed, this, &AccountSettings::refresh);
    connect(&m_auth, &PhoneAuth::changed, this, &AccountSettings::showPhones);
    refresh();
    showComputers();
    showPhones();
}

QWidget* AccountSettings::thisComputerCard() const { return m_thisComputer; }
QWidget* AccountSettings::otherComputersCard() const { return m_otherComputers; }
QWidget* AccountSettings::allowedPhones() const { return m_phones; }

// An empty result means signed out. That makes it comparable like any account: signing in or out
// counts as a change just as switching accounts does.
std::optional<QString> AccountSettings::signedInSub() const
{
    return m_account.profile() ? std::optional(m_account.profile()->sub) : std::nullopt;
}

// Only observes: the event goes on to the base class in each case, so the button still handles it.
// A new button text from refresh can resize the button, and its position is then noted again.
bool AccountSettings::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Where a driver from outside clicks the Google button.
    if (watched == m_googleButton
        && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide))
        Diagnostics::noteControl(QStringLiteral("accountGoogleButton"), m_googleButton);
    return SettingsForm::eventFilter(watched, event);
}

void AccountSettings::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // Spontaneous show events come from the window system, such as a minimised window being
    // restored. They do not start a new load.
    if (event->spontaneous())
        return;
    // Recorded before the load, so that a refresh arriving from now on has an account to compare
    // with and does not load a second time for the same one.
    m_loadedFor = signedInSub();
    loadComputers();
}

void AccountSettings::hideEvent(QHideEvent* event)
{
    SettingsForm::hideEvent(event);
    if (event->spontaneous())
        return;
    // What the pane's load brings back while it is hidden is dropped.
    m_loadedFor.reset();
    // Example: load 3 is under way and hiding makes the serial 4, so the answer carrying 3 is
    // ignored. The next show starts load 5. Clearing m_loadedFor above also keeps refresh from
    // loading while the pane is hidden.
    ++m_loadSerial;
}

void AccountSettings::loadComputers()
{
    // Taking a new serial makes earlier requests out of date, even when nobody is signed in and no
    // new request follows. The old list and error are cleared before anything is drawn, so one
    // account's computers do not linger under another.
    const quint64 serial = ++m_loadSerial;
    m_computers.clear();
    m_directoryError.reset();
    const std::optional<QString> sub = signedInSub();
    // Signed out there is nothing to wait for, so the ring is not shown and the function ends
    // after drawing the empty state.
    m_loading = sub.has_value();
    showComputers();
    if (!sub)
        return;
    receivedBy(this, m_links.computers())
        .then(this, [this, serial, sub](QFuture<std::vector<AccountLinks::Computer>> done) {
            // A newer load, a hidden pane or another account: the answer is no longer wanted.
            if (serial != m_loadSerial || signedInSub() != sub)
                return;
            // The result is taken inside the try, so a failed request that throws a std::exception
            // ends up as the error text with a Retry button. The list was cleared when the load
            // began and stays empty in that case.
            try {
                std::vector<AccountLinks::Computer> others = awaitHostResult(done);
                // The answer can include this computer, which has a card of its own; it is matched
                // by id because names can be edited.
                std::erase_if(others, [this](const AccountLinks::Computer& computer) {
                    return computer.id == m_links.computerID();
                });
                m_computers = std::move(others);
            } catch (const std::exception& failure) {
                m_directoryError = QString::fromUtf8(failure.what());
            }
            // Reached after success and failure alike, so the ring gives way to the list, the note
            // or the error. An outdated answer returns earlier and leaves the state to the newer
            // load.
            m_loading = false;
            showComputers();
        });
}

// Brings everything but the computers and phones lists up to date from the current state of
// m_account and m_links. It does not depend on which signal called it, so it can be run again at
// any time after construction.
void AccountSettings::refresh()
{
    const std::optional<GoogleAccount::Profile>& profile = m_account.profile();
    m_avatar->setProfile(profile);
    m_name->setText(profile && profile->name && !profile->name->isEmpty() ? *profile->name
                                                                           : QStringLiteral("Google account"));
    m_email->setText(profile ? profile->email : QStringLiteral("Sign in to connect your computers and phone."));
    m_googleButton->setText(profile ? QStringLiteral("Sign out") : QStringLiteral("Sign in with Google"));
    m_googleButton->updateGeometry();
    Diagnostics::note(QStringLiteral("accountGoogle"), m_email->text() + QStringLiteral(" | ") + m_googleButton->text());

    // One line serves both sources: an account error hides a link error until it is gone.
    const std::optional<QString> error = m_account.lastError() ? m_account.lastError() : m_links.lastError();
    m_error->setText(error.value_or(QString()));
    m_notice->setVisible(error.has_value());
    // The button sits inside m_notice, so this flag has a visible effect only while an error keeps
    // the notice itself shown.
    m_copyLink->setVisible(m_account.unopenedLink().has_value());

    m_thisComputer->setVisible(profile.has_value());
    m_otherComputers->setVisible(profile.has_value());
    // setText moves the cursor to the end of the field. Skipping it when the text is equal keeps
    // the cursor in place if a refresh comes while the name is being typed.
    if (m_computerName->text() != m_links.computerName())
        m_computerName->setText(m_links.computerName());
    const bool registered = m_links.registered();
    m_registration->setText(registered ? QStringLiteral("Registered") : QStringLiteral("Not registered"));
    Diagnostics::note(QStringLiteral("accountRegistration"), m_registration->text());
    const QColor mark = registered ? Brand::accent : labelColor(LabelLevel::secondary, palette());
    setAccountTextColor(m_registration, mark);
    m_registrationSymbol->setName(registered ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    m_registrationSymbol->setTint(mark);

    // Signing in, out or as someone else loads the list again while the pane is shown.
    if (m_loadedFor && *m_loadedFor != signedInSub()) {
        m_loadedFor = signedInSub();
        loadComputers();
    }
    showRequests();
}

// Draws exactly one of four states, tested in order: loading, failed, a list, or none. Loading
// comes first because the list is empty during a load and would otherwise read as an account
// without other computers.
void AccountSettings::showComputers()
{
    clearAccountCard(m_otherComputers);
    if (m_loading) {
        auto* spinning = new QWidget;
        auto* centred = new QHBoxLayout(spinning);
        centred->setContentsMargins(16, 16, 16, 16);
        centred->addWidget(new WorkingRing(labelColor(LabelLevel::secondary, palette()), 14, 1.6, spinning), 0,
                           Qt::AlignCenter);
        m_otherComputers->addWidget(spinning);
    } else if (m_directoryError) {
        auto* retry = new ActionButton(QStringLiteral("Retry"), ActionButton::Size::regular);
        // Retry runs the full load again with a new serial, which also clears the error and brings
        // back the ring.
        connect(retry, &QAbstractButton::clicked, this, &AccountSettings::loadComputers);
        m_otherComputers->addWidget(
            new SettingsRow(QStringLiteral("Couldn’t load computers"), *m_directoryError, true, retry));
    } else if (!m_computers.empty()) {
        QStringList names;
        for (const AccountLinks::Computer& computer : m_computers)
            names << computer.name;
        Diagnostics::note(QStringLiteral("accountComputers"), names.join(QStringLiteral(" | ")));
        for (const AccountLinks::Computer& computer : m_computers) {
            auto* symbol = new SymbolView(QStringLiteral("desktopcomputer"), 16);
            // The third argument is true for the last row only, found by comparing ids with the
            // final entry; this relies on ids being distinct.
            m_otherComputers->addWidget(
                new SettingsRow(computer.name, computer.host, computer.id == m_computers.back().id, symbol));
        }
    } else {
        m_otherComputers->addWidget(accountCardNote(QStringLiteral("No other computers on this account.")));
    }
}

void AccountSettings::showRequests()
{
    std::vector<QString> ids;
    for (const LinkRequest& request : m_links.pending())
        ids.push_back(request.id);
    // refresh runs for many unrelated changes, so the approval widgets are left alone while the
    // same ids stand in the same order. The layout must also agree: no item for no requests,
    // otherwise the one group holding them all. A request whose other fields change under the same
    // id is not redrawn.
    if (ids == m_shownRequests && m_phoneRequests->layout()->count() == (ids.empty() ? 0 : 1))
        return;
    m_shownRequests = ids;
    clearAccountLayout(m_phoneRequests->layout());
    m_phoneRequests->setVisible(!ids.empty());
    if (ids.empty())
        return;
    auto* group = new SettingsGroup(QStringLiteral("Phone requests"));
    for (const LinkRequest& request : m_links.pending())
        group->addWidget(new AccountLinkApproval(m_links, request, m_approvals));
    m_phoneRequests->layout()->addWidget(group);
}

// Rebuilds the whole card on each PhoneAuth change, so a revoked phone's row goes once the device
// list no longer holds it.
void AccountSettings::showPhones()
{
    clearAccountCard(m_phones);
    const std::vector<PhoneAuth::Device>& devices = m_auth.devices();
    QStringList shown;
    if (devices.empty())
        m_phones->addWidget(accountCardNote(QStringLiteral("No phones paired yet.")));
    for (const PhoneAuth::Device& device : devices) {
        auto* revoke = new ActionButton(QStringLiteral("Revoke"), ActionButton::Size::regular);
        // The id is copied into the handler because the loop's device reference is gone by the
        // time of a click.
        connect(revoke, &QAbstractButton::clicked, this, [this, id = device.id] { m_auth.revoke(id); });
        // Without its token the phone is refused: it is not paired any more.
        const bool lost = m_auth.isLoaded() && device.token.isEmpty();
        const QString detail = lost ? QStringLiteral("Needs to pair again: its secret was not kept")
                                    : device.linkedEmail.value_or(QStringLiteral("Paired with a code"));
        m_phones->addWidget(new SettingsRow(device.name, detail, device.id == devices.back().id, revoke));
        shown << device.name + QStringLiteral(": ") + detail;
    }
    Diagnostics::note(QStringLiteral("accountPhones"), shown.join(QStringLiteral(" | ")));
}

} // namespace mirovanti
