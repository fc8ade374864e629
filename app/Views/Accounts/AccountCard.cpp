/*
 * Builds one account profile's card and keeps it in step with the profile store. The constructor
 * lays out the fixed widgets once, subscribes to the store and to engine availability, then fills
 * everything in through refresh() and refreshChips(). After that each signal leads back to a
 * refresh that reads the profile anew by its id, while the limits block and the project chips are
 * torn down and rebuilt. Clicks go out through the engine's functions, the store or the owner's
 * callbacks. Switching accounts can span several signals: switchPressed() raises a flag and starts
 * the sign-out, and stateChanged() finishes the job.
 */
#include "app/Views/Accounts/AccountCard.h"

#include "app/Engines/EngineAvailability.h"
#include "app/Models/EngineProfiles.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Symbols.h"
#include "app/System/AppActions.h"
#include "app/Widgets/FlowRow.h"
#include "app/Views/Accounts/LimitBar.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/Alerts.h"
#include "app/Widgets/FolderPanel.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Widgets/WorkingRing.h"

#include <QAbstractButton>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

QColor accountPrimary(const QPalette& palette) { return labelColor(LabelLevel::primary, palette); }

// Recolours through the label's own palette. That sends the palette change to the label and not to
// its parent, so refresh() can call this from within the card's changeEvent() without setting it
// off again.
void accountInk(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Plain text is forced because QLabel otherwise guesses the format, and a profile or project name
// that looks like markup would be rendered instead of shown as typed.
QLabel* accountLabel(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// A capsule behind a short text: a badge on the name line, a project's chip.
void accountCapsule(QLabel* label, const QColor& fill, const QColor& ink, int across, int down)
{
    // The label's font must be set before this call, as the radius is half the capsule's height: a
    // 12 pixel font with 2 above and below gives (12 + 4) / 2 = 8. Each arg() fills the lowest
    // marker left, so the order of the calls has to follow the numbers in the template.
    label->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); color: rgba(%5,%6,%7,%8); "
                                        "border-radius: %9px; padding: %10px %11px; }")
                             .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alpha())
                             .arg(ink.red()).arg(ink.green()).arg(ink.blue()).arg(ink.alpha())
                             .arg((label->fontMetrics().height() + 2 * down) / 2)
                             .arg(down).arg(across));
}

// The profile's initial on a round of its colour, with a soft shadow of it.
class AccountCardAvatar : public QWidget {
public:
    explicit AccountCardAvatar(QWidget* parent)
        : QWidget(parent)
    {
        // The circle is 34 wide and the extra 8 holds its shadow. Moved down by 2 and grown by 4,
        // the shadow spans 0 to 42 both ways, which fills the widget exactly; a larger shadow
        // would be cut off.
        setFixedSize(34 + 8, 34 + 8);
    }
    void present(const QColor& color, const QString& initial)
    {
        m_color = color;
        m_initial = initial;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(4, 2, 34, 34);
        painter.setPen(Qt::NoPen);
        // The shadow: radius 4, two points down, in the colour at 40 %.
        for (int ring = 4; ring >= 1; --ring) {
            // The rings are stacked from the widest to the narrowest, each with a quarter of the
            // full opacity. Where more of them overlap the colour is denser, so the shadow fades
            // outwards without a blur.
            painter.setBrush(withOpacity(m_color, 0.4 / 4));
            painter.drawEllipse(circle.translated(0, 2).adjusted(-ring, -ring, ring, ring));
        }
        QLinearGradient fill(circle.topLeft(), circle.bottomLeft());
        fill.setColorAt(0, m_color);
        fill.setColorAt(1, withOpacity(m_color, 0.72));
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        QFont font = systemFont(15, QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // An empty initial, from a blank profile name, leaves just the coloured circle.
        painter.drawText(circle, Qt::AlignCenter, m_initial);
    }

private:
    QColor m_color;
    QString m_initial;
};

// The status dot: green while signed in.
class AccountDot : public QWidget {
public:
    explicit AccountDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(6, 6);
    }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
    }

private:
    QColor m_color;
};

// A hairline between the card's blocks, 14 points in from both sides.
class AccountDivider : public QWidget {
public:
    explicit AccountDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Taking 28 off the width leaves 14 free at each end, in line with the blocks' side
        // margins: on a card 300 wide the line runs from 14 to 286.
        painter.fillRect(QRect(14, 0, width() - 28, 1), withOpacity(accountPrimary(palette()), 0.1));
    }
};

// A link-style button in caption size.
class AccountLink : public QAbstractButton {
public:
    AccountLink(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setFont(captionFont());
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // QAbstractButton has no size hint of its own based on the text, so without this a layout
        // would have no natural size to give the link.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Link));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A path that keeps its end in sight: elided at the head, whole in the tip.
class AccountPathLabel : public QLabel {
public:
    explicit AccountPathLabel(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // With the width ignored, a long path cannot push the card wider; the label takes what the
        // row leaves and elides to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setFullText(const QString& text)
    {
        // refresh() hands over the path on each change, mostly the same one, and then neither the
        // tip nor the elision needs redoing.
        if (text == m_full)
            return;
        m_full = text;
        setToolTip(text);
        elide();
    }
    const QString& fullText() const { return m_full; }
    // Measured on the whole path and not on the shortened text the label holds, so eliding does
    // not alter the hint that the layout works from.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full) + 2, fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {40, fontMetrics().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // The 2 pixels match the slack added in sizeHint(), so a label at its hinted width shows the
    // path whole. The clamp covers a label narrower than 2, which would otherwise ask for a
    // negative width.
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideLeft, std::max(0, width() - 2))); }
    QString m_full;
};

// Turns a name such as "gray" into "Gray". The tint's name must not be empty, since its first
// character is written without a check.
QString accountTintTitle(TintColor tint)
{
    QString name = toString(tint);
    name[0] = name[0].toUpper();
    return name;
}

} // namespace

// Uses decimal units, with digits and separators from the default locale. 25,400,000 bytes become
// "25 MB" and 1,500,000 become 1.5 MB with the locale's decimal sign.
QString AccountCard::byteCountText(qint64 bytes)
{
    const QLocale locale;
    const auto scaled = [&](double value, const char* unit) {
        // One decimal is kept below 10, where it still tells sizes apart, and none from 10
        // upwards.
        return locale.toString(value, 'f', value < 10 ? 1 : 0) + QLatin1Char(' ') + QLatin1String(unit);
    };
    // Kilobytes are rounded up so that a folder with anything in it never reads as 0: 1 byte gives
    // (1 + 999) / 1000 = 1 KB and 1,001 bytes give 2 KB. Zero stays 0 KB, and a negative count is
    // treated as zero.
    if (bytes < 1000 * 1000)
        return locale.toString(qint64(std::max<qint64>(0, bytes) + 999) / 1000) + QStringLiteral(" KB");
    if (bytes < qint64(1000) * 1000 * 1000)
        return scaled(double(bytes) / 1e6, "MB");
    return scaled(double(bytes) / 1e9, "GB");
}

// The body reads m_engine and not the parameter, which has been moved from by then. The engine's
// store must be a valid pointer: it is dereferenced here and by nearly every method below.
AccountCard::AccountCard(AccountsEngine engine, const QUuid& profileID, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_engine(std::move(engine))
    , m_id(profileID)
    , m_actions(std::move(actions))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Identity.
    auto* identity = new QHBoxLayout;
    // The subtracted numbers are the room the avatar keeps for its shadow: 4 at the left, 2 above,
    // 6 below. With them the visible circle sits 14 from the card's edges, as 10 + 4, 12 + 2 and 8
    // + 6, and the text starts 7 + 4 = 11 to its right.
    identity->setContentsMargins(14 - 4, 14 - 2, 14, 14 - 6);
    identity->setSpacing(11 - 4);
    m_avatar = new AccountCardAvatar(this);
    identity->addWidget(m_avatar);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    m_name = accountLabel(systemFont(13, QFont::DemiBold), this);
    m_planBadge = accountLabel(systemFont(9, QFont::Bold), this);
    m_defaultBadge = accountLabel(systemFont(9, QFont::Bold), this);
    m_defaultBadge->setText(QStringLiteral("DEFAULT"));
    nameLine->addWidget(m_name);
    nameLine->addWidget(m_planBadge);
    nameLine->addWidget(m_defaultBadge);
    nameLine->addStretch(1);
    lines->addLayout(nameLine);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(5);
    m_spinner = new ActivityMarkView(this);
    m_spinner->setFixedSize(8, 8);
    m_dot = new AccountDot(this);
    m_status = accountLabel(captionFont(), this);
    statusLine->addWidget(m_spinner, 0, Qt::AlignVCenter);
    statusLine->addWidget(m_dot, 0, Qt::AlignVCenter);
    statusLine->addWidget(m_status, 1);
    lines->addLayout(statusLine);
    identity->addLayout(lines, 1);
    column->addLayout(identity);

    const auto divider = [this, column] { column->addWidget(new AccountDivider(this)); };
    divider();

    // Details.
    auto* details = new QVBoxLayout;
    details->setContentsMargins(14, 11, 14, 11);
    details->setSpacing(9);
    // Adds one titled row to the details. The title column has a fixed width so that the contents
    // of all rows start at the same place, and it is aligned to the top because a row's content
    // may be several lines high.
    const auto detail = [this, details](const QString& title, const QString& symbol, QLayout* content) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* label = new QWidget(this);
        label->setFixedWidth(96);
        auto* labelRow = new QHBoxLayout(label);
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(4);
        labelRow->addWidget(new SymbolView(symbol, 11, label), 0, Qt::AlignVCenter);
        QLabel* text = accountLabel(captionFont(), label);
        text->setText(title);
        // refresh() finds the titles by this object name to recolour them; a title without it
        // would keep the colours of an earlier palette.
        text->setObjectName(QStringLiteral("detailTitle"));
        labelRow->addWidget(text, 1);
        row->addWidget(label, 0, Qt::AlignTop);
        row->addLayout(content, 1);
        details->addLayout(row);
    };

    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(6);
    m_folder = new AccountPathLabel(this);
    m_folder->setFont(monospacedFont(11));
    m_size = accountLabel(captionFont(), this);
    m_reveal = new SymbolButton(QStringLiteral("arrow.up.forward.app"), QStringLiteral("Show in File Manager"), 18, 12,
                                this);
    // The folder is looked up at the click, so a directory changed since the card was built is the
    // one revealed. A profile without a directory of its own falls back to the engine's shared
    // folder under the home directory, or to the home directory itself when no shared folder is
    // named.
    connect(m_reveal, &QAbstractButton::clicked, this, [this] {
        const EngineProfile shown = profile();
        AppActions::revealInFileManager(shown.resolvedDirectory().value_or(
            m_engine.sharedFolder.isEmpty() ? QDir::homePath()
                                            : QDir::homePath() + QLatin1Char('/') + m_engine.sharedFolder));
    });
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_size);
    folderRow->addWidget(m_reveal);
    detail(m_engine.folderTitle, QStringLiteral("folder"), folderRow);

    // An engine without limits gets no row and no m_limits widget, which is why refreshLimits(),
    // limitTexts() and limitBars() test that pointer first.
    if (m_engine.showsLimits) {
        auto* limitsRow = new QVBoxLayout;
        m_limits = new QWidget(this);
        m_limitsColumn = new QVBoxLayout(m_limits);
        m_limitsColumn->setContentsMargins(0, 0, 0, 0);
        m_limitsColumn->setSpacing(5);
        limitsRow->addWidget(m_limits);
        detail(QStringLiteral("Limits"), QStringLiteral("gauge.with.needle"), limitsRow);
    }

    // The note and the chips share one row, and refreshChips() shows exactly one of the two.
    auto* usedBy = new QVBoxLayout;
    m_noProjects = accountLabel(captionFont(), this);
    m_noProjects->setText(QStringLiteral("No projects"));
    m_chips = new QWidget(this);
    m_chipFlow = new FlowRow(5, m_chips);
    usedBy->addWidget(m_noProjects);
    usedBy->addWidget(m_chips);
    detail(QStringLiteral("Used by"), QStringLiteral("square.stack.3d.up"), usedBy);
    column->addLayout(details);
    divider();

    // Actions.
    auto* actionsRow = new QHBoxLayout;
    actionsRow->setContentsMargins(14, 11, 14, 11);
    actionsRow->setSpacing(8);
    m_signIn = new ActionButton(QStringLiteral("Sign In…"), ActionButton::Size::small, this);
    m_signIn->setAccent();
    m_signOut = new ActionButton(QStringLiteral("Sign Out"), ActionButton::Size::small, this);
    m_switch = new ActionButton(QStringLiteral("Switch Account…"), ActionButton::Size::small, this);
    // The owner's callbacks are called without a check, here and in the menu, so they have to be
    // set before the card is used.
    connect(m_signIn, &QAbstractButton::clicked, this, [this] { m_actions.onSignIn(); });
    connect(m_signOut, &QAbstractButton::clicked, this, &AccountCard::signOutPressed);
    connect(m_switch, &QAbstractButton::clicked, this, &AccountCard::switchPressed);
    m_menuButton = new SymbolButton(QStringLiteral("ellipsis.circle"), QStringLiteral("Profile actions"), 22, 15, this);
    // The menu is made anew for each click, so its check mark and its entries fit the profile as
    // it is now, and it deletes itself on closing. popup() returns at once instead of waiting for
    // a choice.
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = makeMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    actionsRow->addWidget(m_signIn);
    actionsRow->addWidget(m_signOut);
    actionsRow->addWidget(m_switch);
    actionsRow->addStretch(1);
    actionsRow->addWidget(m_menuButton);
    column->addLayout(actionsRow);

    EngineProfileStore& store = *m_engine.store;
    // The store reports changes for all of its profiles; this wraps a method so that it runs just
    // for signals that carry this card's id.
    const auto mine = [this](void (AccountCard::*react)()) {
        return [this, react](const QUuid& id) {
            if (id == m_id)
                (this->*react)();
        };
    };
    connect(&store, &EngineProfileStore::signInStateChanged, this, mine(&AccountCard::stateChanged));
    connect(&store, &EngineProfileStore::directorySizeChanged, this, mine(&AccountCard::refresh));
    connect(&store, &EngineProfileStore::usageChanged, this, mine(&AccountCard::refreshLimits));
    // Not filtered by id: a change to the list can also alter which profile is the default, and
    // with it this card's badge and buttons.
    connect(&store, &EngineProfileStore::profilesChanged, this, &AccountCard::refresh);
    connect(&EngineAvailability::shared(), &EngineAvailability::changed, this, &AccountCard::refresh);
    // Has to come after all the widgets are created, since both calls touch them without testing
    // for null.
    refresh();
    refreshChips();
}

// Fetched by id on each call and not kept, so callers see the store's current name, tint and
// folder.
EngineProfile AccountCard::profile() const
{
    return m_engine.store->profile(m_id);
}

AccountSignIn AccountCard::signIn() const
{
    return m_engine.signIn(m_id);
}

bool AccountCard::isDefault() const
{
    return m_id == m_engine.store->defaultProfileID();
}

// Replaces the whole list. Nothing else feeds the chips, so the owner has to call this again when
// the projects change.
void AccountCard::setProjects(std::vector<Project> projects)
{
    m_projects = std::move(projects);
    refreshChips();
}

// Can be run at any time and as often as needed: it reads the store and sets the complete state of
// the widgets, whatever they showed before. Project chips are the exception and have their own
// refreshChips().
void AccountCard::refresh()
{
    const EngineProfile shown = profile();
    const AccountSignIn state = signIn();
    const bool signedIn = state.kind == AccountSignIn::Kind::signedIn;
    const QPalette& colours = palette();
    const QColor tint = systemColor(shown.tint, colours);
    const QColor secondary = labelColor(LabelLevel::secondary, colours);
    // Kept for paintEvent(), which draws the border from these two values without asking the
    // store; the update() at the end makes the new ones visible.
    m_signedIn = signedIn;
    m_tint = tint;

    // The cast holds because the constructor puts exactly this class into the member; the dot and
    // the folder label rely on the same.
    static_cast<AccountCardAvatar*>(m_avatar)->present(tint, initial());
    m_name->setText(shown.name);
    accountInk(m_name, accountPrimary(colours));
    m_planBadge->setVisible(signedIn && state.badge);
    if (signedIn && state.badge) {
        m_planBadge->setText(state.badge->toUpper());
        accountCapsule(m_planBadge, withOpacity(tint, 0.18), tint, 5, 2);
    }
    m_defaultBadge->setVisible(isDefault());
    // Redone on each refresh because the style sheet holds fixed colour numbers, which would not
    // follow a change of palette.
    accountCapsule(m_defaultBadge, withOpacity(accountPrimary(colours), 0.08), secondary, 5, 2);

    const bool checking = state.kind == AccountSignIn::Kind::checking;
    // The spinner and the dot take turns at the same spot: one is shown while the sign-in is being
    // checked, the other at all other times.
    m_spinner->setVisible(checking);
    if (checking)
        m_spinner->setMark(secondary, 1.2, 0.7, ActivityRotation {1});
    m_dot->setVisible(!checking);
    static_cast<AccountDot*>(m_dot)->setColor(signedIn ? systemColor(TintColor::green, colours)
                                                       : withOpacity(secondary, 0.45));
    m_status->setText(state.status);
    accountInk(m_status, secondary);

    static_cast<AccountPathLabel*>(m_folder)->setFullText(m_engine.store->displayDirectory(shown));
    accountInk(m_folder, accountPrimary(colours));
    const auto size = m_engine.store->directorySize().constFind(m_id);
    const bool measured = size != m_engine.store->directorySize().cend();
    // A profile without an entry in the size map has not been measured yet. Its label is hidden,
    // since a 0 KB there would claim an empty folder.
    m_size->setVisible(measured);
    if (measured)
        m_size->setText(m_engine.sizePrefix + byteCountText(*size));
    accountInk(m_size, secondary);
    for (QLabel* title : findChildren<QLabel*>(QStringLiteral("detailTitle")))
        accountInk(title, secondary);
    accountInk(m_noProjects, secondary);

    m_signIn->setVisible(!signedIn);
    // No sign-in is offered for an engine this computer does not have.
    const std::vector<EngineStatus>& engines = EngineAvailability::shared().snapshot();
    const auto engine = std::find_if(engines.begin(), engines.end(),
                                     [this](const EngineStatus& status) { return status.provider == m_engine.provider; });
    // Only a status that was found and has no executable counts as missing. An engine absent from
    // the snapshot keeps its button enabled, so sign-in is not blocked merely because nothing is
    // known yet.
    const bool missing = engine != engines.end() && !engine->executable;
    m_signIn->setEnabled(!missing);
    m_signIn->setToolTip(missing ? label(m_engine.provider) + QStringLiteral(" is not installed on this computer.")
                                 : QString());
    m_signOut->setVisible(signedIn);
    m_switch->setVisible(signedIn);
    // Refreshes also arrive for unrelated reasons, such as a measured folder size. Without the
    // flag one of them would enable the button again while a sign-out is still under way.
    m_switch->setEnabled(!m_awaitingSignOut);
    refreshLimits();
    update();
}

// Empties the limits column and builds it again from the store's usage state: a spinner, a link to
// check, the bars with their time, or a note with a link to retry.
void AccountCard::refreshLimits()
{
    if (!m_limits)
        return;
    while (QLayoutItem* item = m_limitsColumn->takeAt(0)) {
        // Later: the link that asked for this refresh may be the one going.
        const auto retire = [](QWidget* widget) {
            // deleteLater() leaves the widget among the children of m_limits until the event loop
            // runs. The mark lets limitTexts() skip it in the meantime, so old and new texts are
            // not reported together.
            widget->setProperty("retired", true);
            widget->hide();
            widget->deleteLater();
        };
        if (QWidget* widget = item->widget())
            retire(widget);
        // Deleting a layout does not delete the widgets placed in it, so a row's widgets are
        // retired one by one before the row itself goes.
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                if (QWidget* widget = inner->widget())
                    retire(widget);
                delete inner;
            }
        }
        // takeAt() hands the item over to the caller. For a nested row the item is the layout
        // itself, so this frees it as well.
        delete item;
    }
    // The old link is on its way out, and only some of the states below create a new one.
    m_limitsLink = nullptr;
    const EngineProfile shown = profile();
    const QPalette& colours = palette();
    const QColor secondary = labelColor(LabelLevel::secondary, colours);
    const EngineUsageState usage = m_engine.store->usage().value(m_id);
    const auto note = [&](const QString& text, QHBoxLayout* row) {
        QLabel* label = accountLabel(captionFont(), m_limits);
        label->setText(text);
        label->setWordWrap(true);
        accountInk(label, secondary);
        row->addWidget(label);
    };
    const auto link = [&](const QString& title, bool force, QHBoxLayout* row) {
        auto* button = new AccountLink(title, m_limits);
        // The flag is captured by value because the click comes long after this function has
        // returned. It is false for a first check and true for a retry, and goes to the store as
        // it is.
        connect(button, &QAbstractButton::clicked, this, [this, force] { m_engine.store->refreshUsage(m_id, force); });
        row->addWidget(button);
        m_limitsLink = button;
    };
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    switch (usage.kind) {
    case EngineUsageState::Kind::loading: {
        auto* spinner = new ActivityMarkView(m_limits);
        spinner->setFixedSize(8, 8);
        spinner->setMark(secondary, 1.2, 0.7, ActivityRotation {1});
        row->addWidget(spinner, 0, Qt::AlignVCenter);
        note(QStringLiteral("Checking…"), row);
        break;
    }
    case EngineUsageState::Kind::unknown:
        link(QStringLiteral("Check limits"), false, row);
        break;
    default:
        // A loaded state without a reading, or with no windows in it, does not enter this branch.
        // It ends like a failure, with a note and the Retry link.
        if (usage.kind == EngineUsageState::Kind::loaded && usage.reading && !usage.reading->windows.empty()) {
            for (const EngineUsageWindow& window : usage.reading->windows)
                m_limitsColumn->addWidget(new LimitBar(window, systemColor(shown.tint, colours), m_limits));
            QLabel* asOf = accountLabel(systemFont(9), m_limits);
            asOf->setText(QStringLiteral("as of ")
                          + usage.reading->fetchedAt.toLocalTime().toString(QStringLiteral("HH:mm")));
            accountInk(asOf, labelColor(LabelLevel::tertiary, colours));
            m_limitsColumn->addWidget(asOf);
            // The row was created before the switch and has no parent yet. The bars go straight
            // into the column, so nothing else would free it.
            delete row;
            return;
        }
        note(usage.message().value_or(QStringLiteral("Unavailable")), row);
        link(QStringLiteral("Retry"), true, row);
        break;
    }
    row->addStretch(1);
    m_limitsColumn->addLayout(row);
}

// Chips are deleted at once, unlike the widgets of the limits block: they are plain labels without
// a click handler, so none of them can be the sender of the call that leads here.
void AccountCard::refreshChips()
{
    while (QLayoutItem* item = m_chipFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_noProjects->setVisible(m_projects.empty());
    m_chips->setVisible(!m_projects.empty());
    for (const Project& project : m_projects) {
        QLabel* chip = accountLabel(systemFont(10, QFont::Medium), m_chips);
        chip->setText(project.name);
        const QColor tint = systemColor(project.tint, palette());
        accountCapsule(chip, withOpacity(tint, 0.16), tint, 6, 2);
        m_chipFlow->addWidget(chip);
    }
    // The number and width of the chips decide how many lines they fill, so the flow and the
    // layout around the card are told to measure again.
    m_chipFlow->invalidate();
    updateGeometry();
}

QString AccountCard::nameText() const { return m_name->text(); }
QString AccountCard::initial() const
{
    // A name of "  ann" gives "A". A blank name gives an empty string, which also avoids reading
    // the first character of nothing.
    const QString trimmed = profile().name.trimmed();
    return trimmed.isEmpty() ? QString() : QString(trimmed.at(0)).toUpper();
}

QStringList AccountCard::badges() const
{
    QStringList shown;
    // isHidden() tells whether a badge was hidden on purpose. isVisible() would be false for all
    // of them until the card's window is on screen. The other readers of the card's state use it
    // for the same reason.
    for (const QLabel* badge : {m_planBadge, m_defaultBadge})
        if (!badge->isHidden())
            shown << badge->text();
    return shown;
}

QString AccountCard::statusText() const { return m_status->text(); }
bool AccountCard::showsSpinner() const { return !m_spinner->isHidden(); }
// Returns the path as it was set, since the label's own text may be shortened at the head.
QString AccountCard::folderText() const { return static_cast<AccountPathLabel*>(m_folder)->fullText(); }
QString AccountCard::sizeText() const { return m_size->isHidden() ? QString() : m_size->text(); }

// Goes through the children of m_limits and not its layout, because notes and links sit one level
// deeper in a row. The layout and the spinner are children too, but match none of the tests and
// add nothing.
QStringList AccountCard::limitTexts() const
{
    QStringList texts;
    if (!m_limits)
        return texts;
    for (const QObject* child : m_limits->children()) {
        if (child->property("retired").toBool())
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(child))
            texts << label->text();
        else if (const auto* link = dynamic_cast<const AccountLink*>(child))
            texts << link->text();
        else if (const auto* bar = dynamic_cast<const LimitBar*>(child))
            texts << bar->limit().title() + QLatin1Char(' ') + bar->percentText();
    }
    return texts;
}

// Reads the layout, from which retired bars have already been taken. The item of a nested row has
// no widget, and the cast turns that null into a null that is skipped.
std::vector<LimitBar*> AccountCard::limitBars() const
{
    std::vector<LimitBar*> bars;
    if (m_limits)
        for (int i = 0; i < m_limitsColumn->count(); ++i)
            if (auto* bar = dynamic_cast<LimitBar*>(m_limitsColumn->itemAt(i)->widget()))
                bars.push_back(bar);
    return bars;
}

// Without projects this is the single text of the note, so the result is never empty. The cast
// relies on refreshChips() adding nothing but labels.
QStringList AccountCard::chipTexts() const
{
    if (m_projects.empty())
        return {m_noProjects->text()};
    QStringList texts;
    for (int i = 0; i < m_chipFlow->count(); ++i)
        texts << static_cast<QLabel*>(m_chipFlow->itemAt(i)->widget())->text();
    return texts;
}

QStringList AccountCard::actionTitles() const
{
    QStringList titles;
    for (const ActionButton* button : {m_signIn, m_signOut, m_switch})
        if (!button->isHidden())
            titles << button->text();
    return titles;
}

// A hidden button is treated as absent, so null comes back for an action that does not apply now,
// such as "Sign Out" while signed out.
ActionButton* AccountCard::actionButton(const QString& title) const
{
    for (ActionButton* button : {m_signIn, m_signOut, m_switch})
        if (button->text() == title && !button->isHidden())
            return button;
    return nullptr;
}

// The caller decides when the menu goes; until then the card is its parent. The default profile
// gets neither the folder entry nor the one for removal.
QMenu* AccountCard::makeMenu()
{
    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("Rename…")), &QAction::triggered, this, [this] { m_actions.onRename(); });
    QMenu* colors = menu->addMenu(QStringLiteral("Color"));
    const EngineProfile shown = profile();
    for (const auto& [tint, name] : EnumNames<TintColor>::table) {
        const QString symbol = tint == shown.tint ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.fill");
        QAction* item = colors->addAction(QIcon(symbolPixmap(symbol, systemColor(tint, palette()), 14, devicePixelRatioF())),
                                          accountTintTitle(tint));
        // The symbol's name stays readable on the action, so the checked colour can be told
        // without comparing pixmaps.
        item->setData(symbol);
        // The tint is copied into a capture of its own because a structured binding cannot be
        // captured by plain name before C++20.
        connect(item, &QAction::triggered, this, [this, tint = tint] { m_engine.store->setTint(tint, m_id); });
    }
    if (!isDefault())
        connect(menu->addAction(m_engine.chooseFolderTitle), &QAction::triggered, this, &AccountCard::pickDirectory);
    connect(menu->addAction(QStringLiteral("Check Sign-in")), &QAction::triggered, this, [this] {
        m_engine.refreshSignIn(m_id);
        m_engine.store->refreshDirectorySize(m_id);
    });
    if (m_engine.showsLimits)
        connect(menu->addAction(QStringLiteral("Refresh Limits")), &QAction::triggered, this,
                [this] { m_engine.store->refreshUsage(m_id, true); });
    if (!isDefault()) {
        menu->addSeparator();
        connect(menu->addAction(QStringLiteral("Remove Profile")), &QAction::triggered, this,
                [this] { m_actions.onRemove(); });
    }
    return menu;
}

// Opens in the engine's profiles folder if that exists, otherwise in the home directory. A
// cancelled or empty choice changes nothing.
void AccountCard::pickDirectory()
{
    const QString home = QDir::homePath();
    const QString profiles = home + QLatin1Char('/') + m_engine.profilesFolder;
    const auto chosen = FolderPanel::choose({QFileInfo(profiles).isDir() ? profiles : home, QStringLiteral("Use Folder"),
                                             m_engine.panelMessage + profile().name});
    if (!chosen || chosen->isEmpty())
        return;
    // The new folder is stored first; the sign-in and the size are then asked for again, since
    // both were found for the old one.
    m_engine.store->setDirectory(chosen->first(), m_id);
    m_engine.refreshSignIn(m_id);
    m_engine.store->refreshDirectorySize(m_id);
}

// Keeps at most one alert per card by closing the previous one. Alerts delete themselves on
// closing, so m_alert has to become null when that happens. The caller still adds the buttons and
// calls open().
QMessageBox* AccountCard::raiseAlert(const QString& title, const QString& message)
{
    if (m_alert)
        m_alert->close();
    QMessageBox* alert = makeWarningAlert(title, message, window());
    // A title may hold the profile's name, shown as typed.
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    m_alert = alert;
    return alert;
}

void AccountCard::signOutPressed()
{
    // The question comes up only if the engine asks for it and this is the default profile; in the
    // other cases the sign-out starts at once.
    if (!m_engine.confirmsSignOut || !isDefault()) {
        m_engine.signOut(m_id);
        return;
    }
    QMessageBox* alert = raiseAlert(QStringLiteral("Sign out of Default?"),
                                    QStringLiteral("This signs out this computer’s real Gemini account. It also "
                                                   "affects agy typed in a terminal."));
    QPushButton* signOut = alert->addButton(QStringLiteral("Sign Out"), QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    markDestructiveButtons(alert);
    // Tied to this one button, so Cancel or Escape closes the alert and leaves the account as it
    // is.
    connect(signOut, &QAbstractButton::clicked, this, [this] { m_engine.signOut(m_id); });
    alert->open();
}

// An engine that needs no confirmation goes directly to sign-in, with no sign-out before it. For
// the others the confirmed alert starts the sign-out, and stateChanged() opens the sign-in once
// the store reports the result.
void AccountCard::switchPressed()
{
    if (!m_engine.confirmsSignOut) {
        m_actions.onSignIn();
        return;
    }
    const QString message = isDefault()
        ? QStringLiteral("This signs out this computer’s real Gemini account. It also affects agy typed in a "
                         "terminal. You can then sign in with another Google account.")
        : QStringLiteral("This signs out this profile's Google account, then opens sign-in for another account.");
    QMessageBox* alert
        = raiseAlert(QStringLiteral("Switch account for “") + profile().name + QStringLiteral("”?"), message);
    QPushButton* go = alert->addButton(QStringLiteral("Sign Out and Switch"), QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    markDestructiveButtons(alert);
    connect(go, &QAbstractButton::clicked, this, [this] {
        // Set before signOut() is called, so that a state change reported from within that call
        // already finds the flag.
        m_awaitingSignOut = true;
        m_switch->setEnabled(false);
        m_engine.signOut(m_id);
    });
    alert->open();
}

// Runs on each sign-in change of this profile. Past the refresh it matters only while a switch is
// waiting: checking means keep waiting, signed out moves on to the sign-in, and anything else
// means the sign-out failed.
void AccountCard::stateChanged()
{
    refresh();
    if (!m_awaitingSignOut)
        return;
    const AccountSignIn::Kind kind = signIn().kind;
    // The store reports checking while it signs out.
    if (kind == AccountSignIn::Kind::checking)
        return;
    // Cleared before the callback or the alert, so a later change is not taken for a second answer
    // to the same switch.
    m_awaitingSignOut = false;
    // The refresh() above ran with the flag still set and left the button disabled, so it is
    // enabled here.
    m_switch->setEnabled(true);
    if (kind == AccountSignIn::Kind::signedOut) {
        m_actions.onSignIn();
        return;
    }
    QMessageBox* alert = raiseAlert(QStringLiteral("Couldn't sign out"),
                                    QStringLiteral("The profile's credentials could not be removed. Check its home "
                                                   "folder and try again."));
    alert->addButton(QMessageBox::Ok);
    alert->open();
}

void AccountCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = accountPrimary(palette());
    const QColor edge = m_signedIn ? withOpacity(m_tint, 0.35) : withOpacity(primary, 0.09);
    // The half pixel puts the centre of the 1 pixel pen inside the widget: at a width of 300 the
    // frame runs from 0.5 to 299.5, and no side of the line is cut off.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(withOpacity(primary, 0.04));
    painter.drawRoundedRect(frame, 11, 11);
}

// Inks and capsules are set as fixed colours worked out from the palette, so a new palette means
// working them all out again. The chips need their own call because refresh() leaves them alone.
void AccountCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refresh();
        refreshChips();
    }
}

} // namespace mirovanti
