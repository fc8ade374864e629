/*
 * Builds the popup that switches, adds, renames, recolours and deletes browsing profiles, along
 * with the dialogs it leads to. The popup is made anew at each showing from the profile store and
 * the browser, so its rows and tab counts are a snapshot and are not updated in place. Picking a
 * row switches profile and closes it; the new, rename and delete actions close it before opening
 * their own window-modal dialog. Those dialogs open without blocking, so their results arrive
 * through signals or a callback. Changes go to the profile store, and the browser is told to drop
 * tabs only when a profile is deleted.
 */
#include "app/Views/BrowserSurface/ProfileMenu.h"

#include "app/Models/BrowserProfiles.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserSurface/BrowserProfileChip.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Widgets/Alerts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

namespace {

// An opacity of 0 leaves the label's own text colour; a positive value switches to the secondary
// colour at that opacity, so 1 does not look the same as 0.
QLabel* profileText(const QString& text, qreal size, QFont::Weight weight, qreal secondaryOpacity, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    // Profile names are typed by the user; as plain text, a name such as "<b>x</b>" shows its
    // characters and is not formatted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(systemFont(size, weight));
    if (secondaryOpacity > 0) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         withOpacity(labelColor(LabelLevel::secondary, palette), secondaryOpacity));
        label->setPalette(palette);
    }
    return label;
}

// A text drawn as a plain button: its label only.
// A plain text button, with a leading symbol drawn in the text's colour when
// it has one (the installed fonts have no full-width plus sign).
class ProfileTextButton : public QPushButton {
public:
    ProfileTextButton(const QString& text, qreal size, QWidget* parent = nullptr, const QString& symbol = {})
        : QPushButton(text, parent)
        , m_symbol(symbol)
        , m_size(size)
    {
        setFlat(true);
        setFont(systemFont(size));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        paintSymbol();
    }

protected:
    // The icon is a pixmap with its colour baked in, so it has to be drawn again when the palette
    // changes; the text follows by itself.
    void changeEvent(QEvent* event) override
    {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            paintSymbol();
    }

private:
    // Uses ButtonText, the role the label is drawn with, and the screen's pixel ratio to stay
    // sharp on dense displays. A button without a symbol gets no icon.
    void paintSymbol()
    {
        if (m_symbol.isEmpty())
            return;
        setIconSize(QSize(int(m_size), int(m_size)));
        setIcon(symbolPixmap(m_symbol, palette().color(QPalette::ButtonText), m_size, devicePixelRatioF()));
    }

    QString m_symbol;
    qreal m_size;
};

// A round colour swatch that carries its tint, by which ProfileSwatches finds and checks it.
class ProfileSwatchButton : public QAbstractButton {
public:
    ProfileSwatchButton(TintColor tint, QWidget* parent)
        : QAbstractButton(parent)
        , tint(tint)
    {
        setFixedSize(22, 22);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Capitalises the first letter for display, as "green" to "Green"; this needs a name that
        // is not empty.
        QString name = toString(tint);
        name[0] = name[0].toUpper();
        setToolTip(name);
        setAccessibleName(name);
    }
    const TintColor tint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemColor(tint, palette()));
        painter.drawEllipse(QRectF(rect()));
        if (isChecked()) {
            painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            // The tick's points are plain coordinates within the fixed 22 by 22 size; another size
            // would need other points.
            QPainterPath tick;
            tick.moveTo(7, 11.5);
            tick.lineTo(10, 14.5);
            tick.lineTo(15.5, 8);
            painter.drawPath(tick);
        }
    }
};

// One profile: its badge, name and tab count, a check on the current one.
class ProfileRow : public QAbstractButton {
public:
    ProfileRow(const BrowserProfile& profile, int tabs, bool current, QWidget* parent)
        : QAbstractButton(parent)
        , m_profile(profile)
        , m_current(current)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(profile.name);
        auto* row = new QHBoxLayout(this);
        // The left margin is 46: the disc is painted, not laid out, so the layout must leave 8
        // before it, 28 for it and 10 after it.
        row->setContentsMargins(8 + 28 + 10, 8, 8, 8);
        row->setSpacing(10);
        auto* text = new QVBoxLayout;
        text->setSpacing(3);
        auto* name = profileText(profile.name, 13, QFont::Medium, 0);
        // Undoes the wrapping profileText() turns on, keeping the name on one line.
        name->setWordWrap(false);
        m_count = profileText(ProfileMenu::tabCount(tabs), 11, QFont::Normal, 0.65);
        text->addWidget(name);
        text->addWidget(m_count);
        row->addLayout(text, 1);
        if (current)
            row->addWidget(new SymbolView(QStringLiteral("checkmark"), 12), 0, Qt::AlignVCenter);
        // Labels and checkmark let the mouse through, so the entire row acts as one button. This
        // has to follow addLayout(), which makes the labels children of the row; earlier,
        // findChildren() would miss them.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QLabel* count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (m_current) {
            painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
            painter.drawRoundedRect(QRectF(rect()), 9, 9);
        }
        // Centred on the row's height: a row 46 high puts the disc's top at (46 - 28) / 2 = 9. The
        // x of 8 matches the first part of the layout's left margin.
        const QRectF circle(8, (height() - 28) / 2.0, 28, 28);
        painter.setBrush(systemColor(m_profile.tint, palette()));
        painter.drawEllipse(circle);
        painter.setFont(systemFont(12, QFont::DemiBold));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(circle, Qt::AlignCenter, BrowserProfileChip::initial(m_profile.name));
    }

private:
    BrowserProfile m_profile;
    bool m_current;
    QLabel* m_count;
};

// Replaces the frame's own drawing with the app's surface colour, a faint wash over it and a thin
// border.
class ProfileMenuFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const ColorScheme scheme = colorScheme(palette());
        painter.fillRect(rect(), appSurface(scheme));
        painter.fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.035));
        painter.setPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.10));
        // Moved in by half a pixel, so the one-pixel line falls on pixel centres and stays inside
        // the widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

QWidget* profileMenuDivider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    // A plain horizontal line is drawn in WindowText, so fading that role fades the divider.
    palette.setColor(QPalette::WindowText, withOpacity(labelColor(LabelLevel::primary, palette), 0.1));
    line->setPalette(palette);
    return line;
}

} // namespace

// onPick is called without a check, so callers must pass a real function, even one that does
// nothing.
ProfileSwatches::ProfileSwatches(TintColor selected, std::function<void(TintColor)> onPick, QWidget* parent)
    : QWidget(parent)
    , m_onPick(std::move(onPick))
    , m_selected(selected)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addStretch();
    // The swatches come from the enum's name table, so a tint added there appears here without
    // further work.
    for (const auto& [tint, name] : EnumNames<TintColor>::table) {
        auto* button = new ProfileSwatchButton(tint, this);
        button->setChecked(tint == selected);
        // A click toggles a checkable button, so clicking the chosen swatch would uncheck it;
        // select() sets all the checks again before the pick is reported.
        connect(button, &QAbstractButton::clicked, this, [this, tint] {
            select(tint);
            m_onPick(tint);
        });
        row->addWidget(button);
    }
    row->addStretch();
}

// Gives null for a tint that has no swatch.
QAbstractButton* ProfileSwatches::swatch(TintColor tint) const
{
    for (auto* button : findChildren<ProfileSwatchButton*>())
        if (button->tint == tint)
            return button;
    return nullptr;
}

// Moves the check without calling m_onPick. setChecked() does not emit clicked, so this cannot
// loop back through the click handler.
void ProfileSwatches::select(TintColor tint)
{
    m_selected = tint;
    for (auto* button : findChildren<ProfileSwatchButton*>())
        button->setChecked(button->tint == tint);
}

NewProfileSheet::NewProfileSheet(const QString& name, TintColor tint, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("New profile"));
    setFixedWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(profileText(QStringLiteral("New profile"), 16, QFont::DemiBold, 0));
    m_field = new QLineEdit(name);
    m_field->setPlaceholderText(QStringLiteral("Name, e.g. Client"));
    column->addWidget(m_field);
    // Nothing happens on a pick here; the tint is read from the swatches once the sheet is
    // accepted.
    m_swatches = new ProfileSwatches(tint, [](TintColor) {});
    column->addWidget(m_swatches);
    column->addWidget(profileText(QStringLiteral("Starts signed out everywhere, with one empty tab."), 11, QFont::Normal, 1));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_create = new QPushButton(QStringLiteral("Create and switch"));
    m_create->setDefault(true);
    connect(m_create, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    // A name of spaces alone trims to nothing and keeps the button disabled, which also stops
    // Enter from accepting the sheet. The call below applies the rule to the starting name, before
    // any edit.
    const auto enable = [this] { m_create->setEnabled(!m_field->text().trimmed().isEmpty()); };
    connect(m_field, &QLineEdit::textChanged, this, enable);
    enable();
}

// The anchor is the QObject parent, so the menu dies with it. The profiles and the browser are
// held by reference and must outlive the menu.
ProfileMenu::ProfileMenu(BrowserProfiles& profiles, GlobalBrowser& browser, QWidget* anchor)
    : QObject(anchor)
    , m_profiles(profiles)
    , m_browser(browser)
    , m_anchor(anchor)
{
}

ProfileMenu::~ProfileMenu()
{
    // The popup is a child of the anchor, not of this object, so it has to be deleted here.
    delete m_menu;
}

// Just 1 takes the singular: 0 gives "0 tabs", 1 gives "1 tab".
QString ProfileMenu::tabCount(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" tab") : QStringLiteral(" tabs"));
}

void ProfileMenu::toggle()
{
    if (m_menu && m_menu->isVisible())
        closeMenu();
    else
        showMenu();
}

// Rows and buttons inside the popup call this from their own click, so deletion waits until that
// click has been handled. The pointer is cleared at once, letting showMenu() build a new popup
// straight away.
void ProfileMenu::closeMenu()
{
    if (m_menu) {
        m_menu->hide();
        m_menu->deleteLater();
    }
    m_menu = nullptr;
}

void ProfileMenu::showMenu()
{
    closeMenu();
    m_menu = new ProfileMenuFrame(m_anchor, Qt::Popup);
    // A click outside closes a Qt::Popup, and this attribute then frees it. closeMenu() hides it
    // instead of closing it, which is why it schedules the deletion itself.
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setFixedWidth(300);
    auto* column = new QVBoxLayout(m_menu);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    column->addWidget(profileText(QStringLiteral("BROWSING AS"), 11, QFont::DemiBold, 0.65));
    column->addWidget(profileText(QStringLiteral("Each profile keeps its own logins, cookies and tabs."), 11, QFont::Normal, 1));
    // Said once: the stores forget it once shown.
    const std::pair<QString*, const char*> unreadable[] = {
        {&m_profiles.unreadableValue,
         "The browsing profiles could not be read in full; the stored list was kept in the settings as %1."},
        {&m_browser.unreadableValue,
         "The browser's tabs could not be read, so it started without them; they were kept in the settings as %1."}};
    QStringList told;
    // The exchange reads the key and empties it in one step. A zero-width space goes in after each
    // dot, so "a.b" can wrap between "a." and "b".
    for (const auto& [kept, sentence] : unreadable)
        if (!kept->isEmpty())
            // The kept key is wider than the menu: it may break after its dot.
            told << QString::fromUtf8(sentence).arg(std::exchange(*kept, QString()).replace(u'.', QStringLiteral(".\u200B")));
    // These notices are complete sentences already and are shown as they stand, then emptied in
    // the same way.
    for (QString* kept : {&m_profiles.keptNotice, &m_browser.keptNotice})
        if (!kept->isEmpty())
            told << std::exchange(*kept, QString());
    for (const QString& sentence : told) {
        QLabel* notice = profileText(sentence, 11, QFont::Normal, 0);
        notice->setObjectName(QStringLiteral("unreadableNotice"));
        QPalette orange = notice->palette();
        orange.setColor(QPalette::WindowText, systemColor(TintColor::orange, orange));
        notice->setPalette(orange);
        column->addWidget(notice);
    }

    // Read once, so the marked row, the rename line, the chosen swatch and the delete choice all
    // describe the same profile.
    const BrowserProfile current = m_profiles.current();
    for (const BrowserProfile& profile : m_profiles.profiles()) {
        // Tabs without a profile ID are counted for the default profile: of three tabs, two
        // without an ID and one with X's, the default shows 2 and X shows 1.
        const int tabs = int(std::count_if(m_browser.allTabs().begin(), m_browser.allTabs().end(), [&](const BrowserTab& tab) {
            return tab.profileID.value_or(BrowserProfiles::defaultProfileIdentifier) == profile.id;
        }));
        auto* row = new ProfileRow(profile, tabs, profile.id == current.id, m_menu);
        // The ID is copied because the click comes long after the loop variable is gone.
        connect(row, &QAbstractButton::clicked, this, [this, id = profile.id] {
            m_profiles.setCurrentProfileID(id);
            m_profiles.save();
            closeMenu();
        });
        column->addWidget(row);
    }
    column->addWidget(profileMenuDivider());
    auto* add = new ProfileTextButton(QStringLiteral("New profile\u2026"), 13, m_menu, QStringLiteral("plus"));
    connect(add, &QAbstractButton::clicked, this, &ProfileMenu::showNewProfile);
    column->addWidget(add);
    column->addWidget(profileMenuDivider());

    auto* renameRow = new QHBoxLayout;
    renameRow->addWidget(profileText(current.name, 11, QFont::DemiBold, 0), 1);
    auto* rename = new ProfileTextButton(QStringLiteral("Rename\u2026"), 11, m_menu);
    connect(rename, &QAbstractButton::clicked, this, &ProfileMenu::showRename);
    renameRow->addWidget(rename);
    column->addLayout(renameRow);
    // The swatch recolours whichever profile is current when it is clicked, and the popup stays
    // open.
    column->addWidget(new ProfileSwatches(current.tint, [this](TintColor tint) {
        m_profiles.setTint(tint, m_profiles.currentProfileID());
    }, m_menu));
    // The default profile gets an explanation in place of the delete button, so confirmDelete() is
    // not reachable from here for it.
    if (current.id == BrowserProfiles::defaultProfileIdentifier) {
        column->addWidget(profileText(QStringLiteral("The first profile can\u2019t be deleted: it holds your original logins."), 11,
                                   QFont::Normal, 0.65));
    } else {
        auto* remove = new ProfileTextButton(QStringLiteral("Delete profile\u2026"), 13, m_menu);
        QPalette red = remove->palette();
        red.setColor(QPalette::ButtonText, systemColor(TintColor::red, red));
        remove->setPalette(red);
        connect(remove, &QAbstractButton::clicked, this, &ProfileMenu::confirmDelete);
        column->addWidget(remove);
    }
    // Fits the height to the rows and notices just added before the popup is placed.
    m_menu->adjustSize();
    // Under the chip, its arrow on the chip's bottom edge.
    const QPoint below = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height()));
    // Centres the popup under the anchor with a gap of 4: an anchor 100 wide at screen x 500 has
    // its middle at 550, so a popup 300 wide starts at 400.
    m_menu->move(below.x() - m_menu->width() / 2, below.y() + 4);
    m_menu->show();
}

void ProfileMenu::showNewProfile()
{
    closeMenu();
    m_name.clear();
    m_newTint = TintColor::green;
    // Removes a sheet left from an earlier call, so at most one is open.
    delete m_newSheet;
    m_newSheet = new NewProfileSheet(m_name, m_newTint, m_anchor->window());
    m_newSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_newSheet->field(), &QLineEdit::textChanged, this, [this](const QString& text) { m_name = text; });
    // m_name has followed the field, so it holds the final text. If addProfile() gives nothing
    // back, the current profile stays as it was; otherwise the tint and the switch are both set
    // before the one save().
    connect(m_newSheet, &QDialog::accepted, this, [this] {
        const TintColor tint = m_newSheet->swatches()->selected();
        if (const std::optional<BrowserProfile> added = m_profiles.addProfile(m_name)) {
            m_profiles.setTint(tint, added->id);
            m_profiles.setCurrentProfileID(added->id);
            m_profiles.save();
        }
    });
    m_newSheet->open();
}

void ProfileMenu::showRename()
{
    closeMenu();
    m_name = m_profiles.current().name;
    delete m_renameSheet;
    // The profile to rename is looked up when the callback runs, not when the sheet opens.
    m_renameSheet = new RenameSheet(QStringLiteral("Rename Profile"), m_name, [this](const QString& name) {
        m_profiles.rename(m_profiles.currentProfileID(), name);
    }, m_anchor->window());
    m_renameSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_renameSheet, &RenameSheet::textEdited, this, [this](const QString& text) { m_name = text; });
    m_renameSheet->open();
}

void ProfileMenu::confirmDelete()
{
    // Copied before anything else, so the question's wording and the deletion refer to the same
    // profile.
    const BrowserProfile profile = m_profiles.current();
    closeMenu();
    delete m_confirmation;
    m_confirmation = makeWarningAlert(
        QStringLiteral("Delete \u201C") + profile.name + QStringLiteral("\u201D?"),
        QStringLiteral("Its tabs close, and its cookies, logins and site data are erased from this computer. "
                       "This can\u2019t be undone."),
        m_anchor->window());
    // Keeps markup characters in a profile's name from being read as formatting in the question.
    m_confirmation->setTextFormat(Qt::PlainText);
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation->addButton(QMessageBox::Cancel);
    QPushButton* remove = m_confirmation->addButton(QStringLiteral("Delete profile"), QMessageBox::DestructiveRole);
    markDestructiveButtons(m_confirmation);
    // Tied to the delete button alone, so Cancel needs no handler. The captured ID means the
    // profile named in the question is the one removed, and the current profile changes only if it
    // is that one.
    connect(remove, &QAbstractButton::clicked, this, [this, id = profile.id] {
        // The pages go first, so none uses the profile's website data when it is
        // erased; the default profile is current before, or the browser would
        // give the going profile a new tab.
        if (m_profiles.currentProfileID() == id)
            m_profiles.setCurrentProfileID(BrowserProfiles::defaultProfileIdentifier);
        m_browser.discardTabs(id);
        m_profiles.remove(id);
    });
    m_confirmation->open();
}

} // namespace mirovanti
