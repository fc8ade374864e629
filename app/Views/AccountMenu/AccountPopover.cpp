/*
 * Builds the account popover as one fixed column of labels and clickable rows and keeps it in step
 * with the account. The constructor creates every widget once; afterwards refresh() only changes
 * texts and visibility, at the end of construction and again on each GoogleAccount::changed.
 * Clicks go out either to the account itself (sign in, sign out, copy the link) or to the two
 * callbacks given by the owner. Nothing is updated directly by a click: the visible result comes
 * back through the changed signal. The account is held by reference, so it has to outlive the
 * popover.
 */
#include "app/Views/AccountMenu/AccountPopover.h"

#include "app/Remote/GoogleAccount.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Account/AccountAvatar.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// One line of the popover that acts when clicked: a title, optionally a
// symbol before it and a faint text at its trailing edge; the whole line
// takes the click and lights up under the pointer.
class AccountPopoverRow : public QAbstractButton {
public:
    AccountPopoverRow(const QString& title, const QString& symbol = {}, const QString& trailing = {},
                      QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_symbol(symbol)
        , m_trailing(trailing)
    {
        // The title lives in the button's own text, which sizeHint() measures and paintEvent()
        // draws; the symbol and trailing text are kept apart because QAbstractButton has no place
        // for them.
        setText(title);
        setAccessibleName(title);
        setFont(systemFont(13));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Tab reaches the row but a mouse click does not move the focus to it.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Only the title is measured, not the symbol or the trailing text. The popover gives its
        // rows a fixed width, so in practice the height is what counts here.
        return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 8};
    }

protected:
    bool event(QEvent* event) override
    {
        // The highlight depends on underMouse(), so the row has to be repainted both when the
        // pointer enters and when it leaves.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || (hasFocus() && m_keyboardFocus)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
            painter.drawRoundedRect(QRectF(rect()).adjusted(-6, 0, 6, 0), 5, 5);
        }
        const QColor primary = labelColor(LabelLevel::primary, palette());
        QRectF text = QRectF(rect());
        if (!m_symbol.isEmpty()) {
            const qreal side = 14;
            const QPixmap symbol = symbolPixmap(m_symbol, primary, side, devicePixelRatioF());
            // The target is in logical units and the source in the pixmap's own pixels, so a
            // pixmap made for a denser screen still fills a square of 14.
            painter.drawPixmap(QRectF(0, (height() - side) / 2, side, side), symbol, QRectF(symbol.rect()));
            // With a symbol the title starts at 14 + 7 = 21; without one it starts at 0, so the
            // plain rows line up with the edge of the column.
            text.setLeft(side + 7);
        }
        painter.setPen(primary);
        // The qualified call is needed because the local rectangle named text hides the button's
        // text().
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QAbstractButton::text());
        if (!m_trailing.isEmpty()) {
            painter.setPen(withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
            painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, m_trailing);
        }
    }

    void focusInEvent(QFocusEvent* event) override
    {
        // Only a row reached with the keyboard is marked; the one the popover starts on is not.
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

private:
    QString m_symbol;
    QString m_trailing;
    bool m_keyboardFocus = false;
};

} // namespace

AccountPopover::AccountPopover(GoogleAccount& account, std::function<void()> manageAccount,
                               std::function<void()> openAppSettings, QWidget* parent)
    : QWidget(parent)
    , m_account(account)
{
    setFixedWidth(popoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The layout sizes the widget to its contents, so the popover grows and shrinks when refresh()
    // shows or hides rows. The width still comes to 300, because the contents are fixed at 268 and
    // the margins add 16 on each side.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_avatar = new AccountAvatar(std::nullopt, 40, this);
    header->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    m_name = settingsLabel(QString(), 13, QFont::DemiBold, false, this);
    m_email = settingsLabel(QString(), 11, QFont::Normal, true, this);
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(m_name);
    names->addWidget(m_email);
    header->addLayout(names, 1);
    column->addLayout(header);
    column->addWidget(new SettingsLine(Qt::Horizontal, 0.09, this));

    m_signIn = new AccountPopoverRow(QStringLiteral("Sign in with Google"), {}, {}, this);
    connect(m_signIn, &QAbstractButton::clicked, this,
            [this] { m_account.signIn(QApplication::activeWindow()); });
    column->addWidget(m_signIn);
    m_accountSettings = new AccountPopoverRow(QStringLiteral("Account settings…"), {}, {}, this);
    // The callback is moved into the connection and called without a test for emptiness, so the
    // caller must pass a callable one. The same holds for openAppSettings below.
    connect(m_accountSettings, &QAbstractButton::clicked, this, [manageAccount = std::move(manageAccount)] {
        manageAccount();
    });
    column->addWidget(m_accountSettings);
    m_signOut = new AccountPopoverRow(QStringLiteral("Sign out"), {}, {}, this);
    connect(m_signOut, &QAbstractButton::clicked, this, [this] { m_account.signOut(); });
    column->addWidget(m_signOut);
    m_error = settingsLabel(QString(), 11, QFont::Normal, false, this);
    m_error->setWordWrap(true);
    QPalette orange = m_error->palette();
    orange.setColor(QPalette::WindowText, systemColor(TintColor::orange, palette()));
    m_error->setPalette(orange);
    column->addWidget(m_error);
    // No browser opened the sign-in page: its link can be taken to one.
    m_copyLink = new AccountPopoverRow(QStringLiteral("Copy Link"), QStringLiteral("link"), {}, this);
    connect(m_copyLink, &QAbstractButton::clicked, this, [this] { m_account.copyUnopenedLink(); });
    column->addWidget(m_copyLink);
    column->addWidget(new SettingsLine(Qt::Horizontal, 0.09, this));
    m_settings = new AccountPopoverRow(QStringLiteral("Settings"), QStringLiteral("gearshape"),
                                       settingsShortcutText(), this);
    connect(m_settings, &QAbstractButton::clicked, this,
            [openAppSettings = std::move(openAppSettings)] { openAppSettings(); });
    column->addWidget(m_settings);
    for (QWidget* row : {m_signIn, m_accountSettings, m_signOut, m_copyLink, m_settings})
        row->setFixedWidth(popoverWidth - 32);
    // 32 is the two side margins and 52 the avatar of 40 plus the gap of 12, which leaves 216 for
    // the name and the e-mail. A change to the avatar size or the header spacing has to be carried
    // over here.
    m_name->setFixedWidth(popoverWidth - 32 - 52);
    m_email->setFixedWidth(popoverWidth - 32 - 52);
    m_error->setFixedWidth(popoverWidth - 32);

    // The signal only reports later changes, so the first state is filled in by the direct call
    // that follows. The connection ends with the popover because it is the receiver.
    connect(&m_account, &GoogleAccount::changed, this, &AccountPopover::refresh);
    refresh();
}

QString AccountPopover::settingsShortcutText() const
{
    return SettingsCommands::shortcut().toString(QKeySequence::NativeText);
}

void AccountPopover::refresh()
{
    const std::optional<GoogleAccount::Profile>& profile = m_account.profile();
    m_avatar->setProfile(profile);
    // A profile without a name and one with an empty name are treated alike, so the line is never
    // blank; the same text stands there when nobody is signed in.
    m_name->setText(profile && profile->name && !profile->name->isEmpty() ? *profile->name
                                                                           : QStringLiteral("Google account"));
    m_email->setText(profile ? profile->email : QStringLiteral("Connect your computers and phone"));
    // Exactly one of the sign-in and sign-out rows is left showing. The two settings rows are not
    // touched here and stay whatever the account's state.
    m_signIn->setVisible(!profile);
    m_signOut->setVisible(profile.has_value());
    // The error and the link are independent of each other and of the profile: an error can show
    // without the copy row, and also while an account is signed in.
    m_error->setText(m_account.lastError().value_or(QString()));
    m_error->setVisible(m_account.lastError().has_value());
    m_copyLink->setVisible(m_account.unopenedLink().has_value());
}

void AccountPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
    painter.setPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.12));
    // The inset of half a unit puts the one-unit pen on pixel centres, so the border stays inside
    // the widget: at a width of 300 it runs from 0.5 to 299.5.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace mirovanti
