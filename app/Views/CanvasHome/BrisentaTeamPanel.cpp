/*
 * Builds the sharing sheet and refills its sections when what they show changes. The host's
 * setters store into m_inputs and run showPublishSection; the cloud's changed signal, a press on a
 * team and the answer to an invitation run showAccount, which empties the account layout and fills
 * it again. As those widgets are replaced so often, the typed texts, the selected team, its
 * members and the invite role are kept in the panel and put back at each refill. Clicks call the
 * cloud or the host's callbacks, and answers that arrive later first check that the panel still
 * exists.
 */
#include "app/Views/CanvasHome/BrisentaTeamPanel.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/CanvasHome/CanvasHomeParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/HoverButton.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/Spinner.h"
#include "app/Widgets/LayoutClearing.h"
#include "core/Foundation/BlankTrimming.h"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr int panelWidth = 380;

void copyText(const QString& text)
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// A faintly shaded box around one line.
class ShadedBox : public QWidget {
public:
    explicit ShadedBox(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The palette is read at each paint, so the shade follows a change of theme without
        // rebuilding the box.
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
};

// The link in a shaded box with "Copy" (and, for the public link, "Open").
QWidget* linkBox(const QString& link, const std::function<void()>& open)
{
    // Made without a parent: the layout of the section it is added to takes it over.
    auto* box = new ShadedBox;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 4, 4, 4);
    auto* text = new CanvasElidedLabel(Qt::ElideMiddle, box);
    text->setFont(monospacedFont(11));
    text->setFullText(link);
    text->setAccessibleName(QStringLiteral("Link"));
    layout->addWidget(text, 1);
    auto* copy = canvasTextButton(QStringLiteral("Copy"), CanvasTextTone::accent, box);
    // Copies the captured link and not the label's text, which may be cut in the middle to fit.
    QObject::connect(copy, &QAbstractButton::clicked, box, [link] { copyText(link); });
    layout->addWidget(copy);
    // An empty function counts as false. The invite link is passed with {} and so gets "Copy"
    // alone.
    if (open) {
        auto* opener = canvasTextButton(QStringLiteral("Open"), CanvasTextTone::accent, box);
        QObject::connect(opener, &QAbstractButton::clicked, box, open);
        layout->addWidget(opener);
    }
    return box;
}

// The accent capsule, with a spinner before it while its work runs.
QWidget* capsule(const QString& title, bool working, QAbstractButton** made)
{
    // The holder goes back to the caller for its layout, while the button is handed out through
    // made so that the caller can connect the click.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (working)
        layout->addWidget(new Spinner(14, holder));
    auto* button = new ActionButton(title, ActionButton::Size::regular, holder);
    button->setAccent();
    // Disabled while the work runs, so a second click can't start it again. The button is not
    // enabled later: the section is rebuilt with working false.
    button->setEnabled(!working);
    layout->addWidget(button);
    *made = button;
    return holder;
}

// The account's circle: the first letter of the name on a light accent tint.
class AccountCircle : public QWidget {
public:
    AccountCircle(const QString& letter, QWidget* parent)
        : QWidget(parent)
        , m_letter(letter)
    {
        setFixedSize(30, 30);
        setAccessibleName(letter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Brand::accent, 0.18));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(Brand::accent);
        painter.setFont(systemFont(13, QFont::DemiBold));
        painter.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

// A team's row: the whole row takes the click.
class TeamRow : public HoverButton {
public:
    TeamRow(const BrisentaTeam& team, bool expanded, QWidget* parent)
        : HoverButton(parent)
    {
        setAccessibleName(team.name);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 5, 8, 5);
        layout->setSpacing(8);
        auto* name = new CanvasElidedLabel(Qt::ElideRight, this);
        name->setFont(systemFont(12, QFont::Medium));
        name->setFullText(team.name);
        layout->addWidget(name, 1);
        auto* role = new QLabel(team.role, this);
        role->setTextFormat(Qt::PlainText);
        role->setFont(systemFont(10));
        role->setContentsMargins(6, 1, 6, 1);
        role->setAccessibleName(QStringLiteral("Role"));
        dimLabel(role);
        m_role = role;
        layout->addWidget(role);
        auto* chevron = new SymbolView(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10, this);
        chevron->setFixedSize(12, 12);
        layout->addWidget(chevron);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The row draws its whole background here, without calling the base class. Children are
        // painted after their parent, so the name, role and chevron come out on top of these
        // shapes.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        painter.setPen(Qt::NoPen);
        if (isHovering()) {
            painter.setBrush(withOpacity(primary, 0.05));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        painter.setBrush(withOpacity(primary, 0.07));
        // The capsule follows the role label's current place, one pixel less at the top and
        // bottom. A label 16 high gives a capsule 14 high with a radius of 7, so its ends are half
        // circles.
        const QRectF capsule = QRectF(m_role->geometry()).adjusted(0, 1, 0, -1);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }

private:
    QLabel* m_role;
};

QLabel* plainLabel(const QString& text, qreal size, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text);
    // Names, emails and failure messages reach the panel from elsewhere; as plain text, any tags
    // in them are shown as written instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(size, weight));
    return label;
}

// Failures read in red.
void tintRed(QLabel* label)
{
    QPalette palette = label->palette();
    // Works on a copy of the label's palette and changes just the text colour, with the red chosen
    // to suit that palette.
    palette.setColor(QPalette::WindowText, systemColor(TintColor::red, palette));
    label->setPalette(palette);
}

// A field and its accent button, the button disabled while the text is
// blank; pressing it hands over the text as typed and empties the field.
QWidget* fieldAndButton(const QString& placeholder, const QString& title, QString& value,
                        const std::function<void(const QString&)>& press)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* field = new QLineEdit(value, row);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    auto* button = canvasTextButton(title, CanvasTextTone::accent, row);
    // The text given to the constructor sends no textChanged, so the button's state for a restored
    // value has to be set by hand.
    button->setEnabled(!trimmedSpacesAndTabs(value).isEmpty());
    layout->addWidget(field, 1);
    layout->addWidget(button);
    // value is captured by reference and must outlive the row. The callers pass members of the
    // panel, which is how half-typed text survives a refill of the section.
    QObject::connect(field, &QLineEdit::textChanged, row, [&value, button](const QString& text) {
        value = text;
        button->setEnabled(!trimmedSpacesAndTabs(text).isEmpty());
    });
    QObject::connect(button, &QAbstractButton::clicked, row, [field, press] {
        // The order matters. The text is read first, because clear() fires textChanged, which
        // empties value and disables the button. Clearing comes before press, so that a refill
        // started by press finds value empty and does not bring the submitted text back.
        const QString text = field->text();
        field->clear();
        press(text);
    });
    return row;
}

} // namespace

// The cloud is held by reference and must outlive the panel. The account part is filled once at
// the end, since the changed signal reports later changes and not the present state.
BrisentaTeamPanel::BrisentaTeamPanel(Inputs inputs, BrisentaCloud& cloud, QWidget* parent)
    : QWidget(parent)
    , openAddress([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , m_inputs(std::move(inputs))
    , m_cloud(cloud)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);
    // Of fixed width, and as tall as what it shows once a team is expanded
    // or folded.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // The layout sizes the panel to its contents, so this empty spacer holds the width: 380 less
    // the side margins of 18 + 18 leaves 344.
    column->addSpacerItem(new QSpacerItem(panelWidth - 36, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));

    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(QStringLiteral("Team"), 15, QFont::DemiBold));
    header->addStretch();
    auto* done = new ActionButton(QStringLiteral("Done"), ActionButton::Size::regular, this);
    done->setAccent();
    connect(done, &QAbstractButton::clicked, this, &BrisentaTeamPanel::closeRequested);
    header->addWidget(done);
    column->addLayout(header);

    // Asks m_inputs, as inputs has been moved from by now. Without a publish callback
    // m_publishLayout stays null, and showPublishSection then returns at once whenever a setter
    // calls it.
    if (m_inputs.publish) {
        m_publishSection = new QWidget(this);
        m_publishLayout = new QVBoxLayout(m_publishSection);
        m_publishLayout->setContentsMargins(0, 0, 0, 0);
        m_publishLayout->setSpacing(8);
        column->addWidget(m_publishSection);
        showPublishSection();
    }
    column->addWidget(new PanelDivider(1.0, this));
    m_accountLayout = new QVBoxLayout;
    m_accountLayout->setSpacing(10);
    column->addLayout(m_accountLayout);
    // Made once and placed outside m_accountLayout, so clearing that layout leaves it alone;
    // showAccount just changes its text and visibility.
    m_failure = new QLabel(this);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setFont(systemFont(11));
    m_failure->setAccessibleName(QStringLiteral("Failure"));
    column->addWidget(m_failure);
    connect(&m_cloud, &BrisentaCloud::changed, this, &BrisentaTeamPanel::showAccount);
    showAccount();
}

void BrisentaTeamPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the panel is shown the cloud is asked again. The panel is already filled with what
    // the cloud held before, and a changed signal redraws the account part.
    m_cloud.refresh();
}

void BrisentaTeamPanel::paintEvent(QPaintEvent*) { paintPanelCard(*this); }

void BrisentaTeamPanel::setPublishedURL(const std::optional<QString>& url)
{
    m_inputs.publishedURL = url;
    showPublishSection();
}

void BrisentaTeamPanel::setPublishing(bool publishing)
{
    // The refill swaps the publish button for a disabled one with a spinner, and swaps it back
    // when false is set.
    m_inputs.isPublishing = publishing;
    showPublishSection();
}

void BrisentaTeamPanel::setPublishFailure(const std::optional<QString>& failure)
{
    // An empty optional removes the failure line at the refill, so the host clears an old message
    // by setting none.
    m_inputs.publishFailure = failure;
    showPublishSection();
}

void BrisentaTeamPanel::showPublishSection()
{
    if (!m_publishLayout)
        return;
    clearLayout(m_publishLayout);
    // What a shown section gains is shown at once, not on the next turn.
    const auto add = [this](QWidget* widget) {
        m_publishLayout->addWidget(widget);
        widget->show();
    };
    add(canvasCaption(QStringLiteral("PUBLIC LINK")));
    if (const auto& url = m_inputs.publishedURL) {
        // A copy, because the click handlers run long after this pass, when publishedURL may have
        // been replaced.
        const QString link = *url;
        add(linkBox(link, [this, link] {
            const QUrl address(link, QUrl::StrictMode);
            const QString scheme = address.scheme().toLower();
            if (address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                openAddress(address);
        }));
    }
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QAbstractButton* publish = nullptr;
    row->addWidget(capsule(m_inputs.publishedURL ? QStringLiteral("Update link") : QStringLiteral("Publish"),
                           m_inputs.isPublishing, &publish));
    // Both titles run the same callback: publishing again is what updates the link. It is looked
    // up in m_inputs at the click.
    connect(publish, &QAbstractButton::clicked, this, [this] { m_inputs.publish(); });
    // Needs a link to withdraw as well as a callback to do it with, so the control is absent
    // before the first publish.
    if (m_inputs.publishedURL && m_inputs.onUnpublish) {
        auto* unpublish = canvasTextButton(QStringLiteral("Unpublish"), CanvasTextTone::danger, buttons);
        connect(unpublish, &QAbstractButton::clicked, this, [this] { m_inputs.onUnpublish(); });
        row->addWidget(unpublish);
    }
    row->addStretch();
    add(buttons);
    if (const auto& failure = m_inputs.publishFailure) {
        QLabel* text = plainLabel(*failure, 11);
        text->setWordWrap(true);
        text->setAccessibleName(QStringLiteral("Publish failure"));
        tintRed(text);
        add(text);
    }
}

void BrisentaTeamPanel::showAccount()
{
    clearLayout(m_accountLayout);
    // Whether the cloud has an account decides the view. The new view reads its teams and working
    // state from the cloud while it is built, so nothing has to be updated in place afterwards.
    QWidget* view = m_cloud.account() ? signedInView(*m_cloud.account()) : signedOutView();
    m_accountLayout->addWidget(view);
    // A child added to a parent that is already on screen stays hidden until it is shown.
    view->show();
    const auto& failure = m_cloud.failure();
    // A hidden label takes no room in the column, so the panel gets shorter when there is no
    // failure.
    m_failure->setVisible(failure.has_value());
    m_failure->setText(failure.value_or(QString()));
    tintRed(m_failure);
}

QWidget* BrisentaTeamPanel::signedOutView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* prompt = plainLabel(QStringLiteral("Sign in to share a canvas with your team."), 12);
    dimLabel(prompt);
    layout->addWidget(prompt);
    QAbstractButton* signIn = nullptr;
    auto* row = new QHBoxLayout;
    // The spinner and the disabled state reflect isWorking() at this moment; they change when the
    // signal leads to another refill.
    row->addWidget(capsule(QStringLiteral("Sign in"), m_cloud.isWorking(), &signIn));
    row->addStretch();
    layout->addLayout(row);
    connect(signIn, &QAbstractButton::clicked, this, [this] { m_cloud.signIn(); });
    QLabel* footnote = plainLabel(QStringLiteral("Opens your browser; the canvas itself never leaves this computer."), 10);
    footnote->setWordWrap(true);
    dimLabel(footnote);
    layout->addWidget(footnote);
    return view;
}

QWidget* BrisentaTeamPanel::signedInView(const BrisentaAccount& account)
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* accountRow = new QHBoxLayout;
    accountRow->setSpacing(10);
    // An account without a name gets a circle with no letter, and its email takes the upper line.
    // With the name "ada" the circle shows "A".
    accountRow->addWidget(new AccountCircle(account.name.isEmpty() ? QString() : account.name.left(1).toUpper(), view));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(plainLabel(account.name.isEmpty() ? account.email : account.name, 13, QFont::Medium));
    QLabel* email = plainLabel(account.email, 11);
    dimLabel(email);
    names->addWidget(email);
    accountRow->addLayout(names, 1);
    auto* signOut = canvasTextButton(QStringLiteral("Sign out"), CanvasTextTone::secondary, view);
    connect(signOut, &QAbstractButton::clicked, this, [this] { m_cloud.signOut(); });
    accountRow->addWidget(signOut);
    layout->addLayout(accountRow);

    layout->addWidget(new PanelDivider(1.0, view));
    layout->addWidget(teamsSection());
    layout->addWidget(new PanelDivider(1.0, view));
    layout->addWidget(joinSection());
    return view;
}

QWidget* BrisentaTeamPanel::teamsSection()
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(canvasCaption(QStringLiteral("TEAMS")));
    for (const BrisentaTeam& team : m_cloud.teams()) {
        // An empty optional equals no id, so with nothing selected every row is folded.
        const bool expanded = m_selectedTeam == team.id;
        auto* row = new TeamRow(team, expanded, section);
        // The id is copied because team refers into the cloud's list, which may have changed by
        // the time the row is clicked.
        const QString id = team.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { pressTeam(id); });
        layout->addWidget(row);
        if (expanded)
            layout->addWidget(teamDetail(team));
    }
    layout->addSpacing(4);
    // m_newTeamName carries the unfinished name across refills, for example when a team is pressed
    // while typing.
    layout->addWidget(fieldAndButton(QStringLiteral("New team name"), QStringLiteral("Create"), m_newTeamName,
                                     [this](const QString& name) { m_cloud.createTeam(name); }));
    return section;
}

QWidget* BrisentaTeamPanel::teamDetail(const BrisentaTeam& team)
{
    auto* detail = new QWidget;
    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(14, 2, 0, 6);
    layout->setSpacing(4);
    for (const BrisentaMember& member : m_members) {
        auto* row = new QHBoxLayout;
        // The first of name, email and user ID that is present identifies the member.
        row->addWidget(plainLabel(member.name.value_or(member.email.value_or(member.userID)), 12), 1);
        QLabel* role = plainLabel(member.role, 10);
        dimLabel(role);
        row->addWidget(role);
        layout->addLayout(row);
    }
    auto* invite = new QHBoxLayout;
    invite->setSpacing(6);
    auto* email = new QLineEdit(m_inviteEmail, detail);
    email->setPlaceholderText(QStringLiteral("Email (optional)"));
    email->setAccessibleName(QStringLiteral("Email (optional)"));
    // Typing goes straight into m_inviteEmail, which both refills this field and supplies the
    // address when "Invite" is clicked.
    connect(email, &QLineEdit::textChanged, this, [this](const QString& text) { m_inviteEmail = text; });
    auto* role = new QComboBox(detail);
    role->setAccessibleName(QStringLiteral("Role"));
    role->addItem(QStringLiteral("Editor"), QStringLiteral("editor"));
    role->addItem(QStringLiteral("Viewer"), QStringLiteral("viewer"));
    // Finds the entry by its stored value: "editor" gives index 0 and "viewer" index 1. It is set
    // before the signal is connected, so restoring the choice does not write it back.
    role->setCurrentIndex(role->findData(m_inviteRole));
    connect(role, &QComboBox::currentIndexChanged, this, [this, role] { m_inviteRole = role->currentData().toString(); });
    auto* send = canvasTextButton(QStringLiteral("Invite"), CanvasTextTone::accent, detail);
    const QString teamID = team.id;
    connect(send, &QAbstractButton::clicked, this, [this, teamID] {
        // The answer may arrive after the panel is destroyed. The QPointer is null by then,
        // whereas a captured this would dangle.
        QPointer<BrisentaTeamPanel> panel = this;
        m_cloud.createInvite(teamID, m_inviteEmail, m_inviteRole, [panel](std::optional<QString> link) {
            if (!panel)
                return;
            // Stored even when the answer holds no link, so a link from an earlier invitation does
            // not stay on show as if it were the new one.
            panel->m_inviteLink = link;
            panel->showAccount();
        });
    });
    invite->addWidget(email, 1);
    invite->addWidget(role);
    invite->addWidget(send);
    layout->addLayout(invite);
    if (m_inviteLink)
        layout->addWidget(linkBox(*m_inviteLink, {}));
    return detail;
}

QWidget* BrisentaTeamPanel::joinSection()
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(canvasCaption(QStringLiteral("JOIN WITH INVITE")));
    // The text is handed to join as typed; blanks are trimmed only to decide whether the button is
    // enabled.
    layout->addWidget(fieldAndButton(QStringLiteral("Paste invite link…"), QStringLiteral("Continue"), m_joinValue,
                                     [this](const QString& invitation) { m_cloud.join(invitation); }));
    return section;
}

void BrisentaTeamPanel::pressTeam(const QString& teamID)
{
    // A press on the open team folds it, and a press on another moves the selection. With "a"
    // selected, pressing "a" leaves none and pressing "b" selects "b".
    m_selectedTeam = m_selectedTeam == teamID ? std::nullopt : std::optional(teamID);
    // The link was made for the team expanded until now, so it must not appear under another one.
    m_inviteLink.reset();
    // Redraws before the members are asked for, so the row folds or unfolds without waiting; the
    // callback below redraws once more with the list.
    showAccount();
    if (!m_selectedTeam)
        return;
    QPointer<BrisentaTeamPanel> panel = this;
    m_cloud.members(teamID, [panel](QList<BrisentaMember> members) {
        if (!panel)
            return;
        panel->m_members = std::move(members);
        panel->showAccount();
    });
}

} // namespace mirovanti
