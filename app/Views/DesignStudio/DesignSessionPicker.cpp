/*
 * Lists a set of agent sessions in a fixed-width column, with a count on top, a scrolling list of
 * rows and a row that starts a new session. Signals from the set lead to rebuild(), which throws
 * the rows away and makes them again from the current entries. Selecting or starting a session
 * acts on the set and then calls the dismiss callback, while rename and delete are passed to the
 * owner's callbacks with a copy of the entry.
 */
#include "app/Views/DesignStudio/DesignSessionPicker.h"

#include "app/Models/EngineProfileStore.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Sheets/SessionPickerRows.h"
#include "core/Foundation/RelativeDate.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

QFrame* designPickerDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

// Without a default case, compilers that check enum switches can point here when a provider is
// added. A value outside the enum falls through to the null string.
QString designEngineName(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude:
        return QStringLiteral("Claude");
    case HarnessProvider::codex:
        return QStringLiteral("Codex");
    case HarnessProvider::gemini:
        return QStringLiteral("Gemini");
    }
    return QString();
}

// The list as tall as its rows, up to the limit.
class DesignPickerScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const int rows = widget() ? widget()->sizeHint().height() : 0;
        return {DesignSessionPicker::pickerWidth, std::min(rows, DesignSessionPicker::listHeightLimit)};
    }
};

} // namespace

// A name carried by the entry wins over the profile store. A Claude entry whose profile name is
// "Team" reads "Claude · Team".
QString DesignSessionPicker::account(const DesignAgentSessions::Entry& entry)
{
    const QString name = entry.profileName ? *entry.profileName
                                           : EngineProfileStore::of(entry.provider).profile(entry.profileID).name;
    return designEngineName(entry.provider) + QStringLiteral(" · ") + name;
}

QString DesignSessionPicker::detail(const DesignAgentSessions::Entry& entry, const QDateTime& now)
{
    return abbreviatedRelativeDate(entry.updated, now) + QStringLiteral(" · ") + account(entry);
}

// The session set is held by reference and must outlive the picker. `now` is read on each rebuild,
// so a clock put in its place shows from the next rebuild on.
DesignSessionPicker::DesignSessionPicker(DesignAgentSessions& sessions, EntryAction onRename, EntryAction onDelete,
                                         std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , now([] { return QDateTime::currentDateTimeUtc(); })
    , m_sessions(sessions)
    , m_onRename(std::move(onRename))
    , m_onDelete(std::move(onDelete))
    , m_dismiss(std::move(dismiss))
{
    setFixedWidth(pickerWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new SessionPickerTitle(QString(), this);
    column->addWidget(m_title);
    column->addWidget(designPickerDivider(this));
    // Said once: the set forgets it once shown.
    if (const QString notice = m_sessions.takeNotice(); !notice.isEmpty())
        column->addWidget(sessionListNotice(notice, this));
    auto* scroll = new DesignPickerScroll(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list widget take the width of the scroll area, so rows fill it and no horizontal
    // bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(6, 6, 6, 6);
    m_listColumn->setSpacing(2);
    scroll->setWidget(m_list);
    column->addWidget(scroll);
    column->addWidget(designPickerDivider(this));
    m_newSession = new SessionActionRow(QStringLiteral("New Session"), QStringLiteral("square.and.pencil"), [this] {
        m_sessions.newSession();
        m_dismiss();
    }, this);
    auto* inset = new QVBoxLayout;
    inset->setContentsMargins(6, 6, 6, 6);
    inset->addWidget(m_newSession);
    column->addLayout(inset);
    // The rows depend on both signals: one changes which rows exist, the other which row is marked
    // active.
    connect(&m_sessions, &DesignAgentSessions::entriesChanged, this, &DesignSessionPicker::rebuild);
    connect(&m_sessions, &DesignAgentSessions::currentChanged, this, &DesignSessionPicker::rebuild);
    rebuild();
}

// The entry is captured by value because the set's list may have changed by the time an action is
// chosen. The menu is a child of the button and goes with it.
QWidget* DesignSessionPicker::entryMenuButton(const DesignAgentSessions::Entry& entry, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    button->setIcon(symbolIcon(QStringLiteral("ellipsis")));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(QStringLiteral("Rename or delete"));
    button->setAccessibleName(QStringLiteral("Rename or delete"));
    auto* menu = new QMenu(button);
    menu->addAction(QStringLiteral("Rename…"), this, [this, entry] { m_onRename(entry); });
    menu->addAction(QStringLiteral("Delete…"), this, [this, entry] { m_onDelete(entry); });
    button->setMenu(menu);
    // rebuild() looks this effect up by its type to dim the button, so the two places must agree
    // on it.
    button->setGraphicsEffect(new QGraphicsOpacityEffect(button));
    return button;
}

void DesignSessionPicker::rebuild()
{
    const std::vector<DesignAgentSessions::Entry>& entries = m_sessions.entries();
    m_title->setDetail(entries.size() == 1 ? QStringLiteral("1 session")
                                           : QString::number(entries.size()) + QStringLiteral(" sessions"));
    // A row's own click may be what changed the list: rows go once it returns.
    for (SessionPickerRow* row : m_rows) {
        m_listColumn->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    // Read once, so the ages of all rows are measured from the same moment.
    const QDateTime current = now();
    for (const DesignAgentSessions::Entry& entry : entries) {
        SessionPickerRow::Content content;
        content.id = uuidText(entry.id);
        content.title = entry.title;
        content.detail = detail(entry, current);
        // The current session is dereferenced for each row, so the set must have one whenever it
        // has entries.
        content.isActive = m_sessions.current()->id == entry.id;
        content.action = [this, id = entry.id] {
            m_sessions.select(id);
            m_dismiss();
        };
        content.trailing = [this, entry](QWidget* parent) { return entryMenuButton(entry, parent); };
        // The active row's menu stays in full view; the others show on hover.
        content.updateTrailing = [active = content.isActive](QWidget* trailing, bool hovered) {
            // Full opacity when hovered or active, 0.35 otherwise, so the other rows' menus stay
            // faintly visible.
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(trailing->graphicsEffect()))
                effect->setOpacity(hovered || active ? 1.0 : 0.35);
        };
        auto* row = new SessionPickerRow(std::move(content), m_list);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        // exec() runs an event loop of its own until the menu closes, and the set may change
        // meanwhile; the actions therefore use a copied entry.
        connect(row, &QWidget::customContextMenuRequested, row, [this, entry, row](const QPoint& at) {
            QMenu menu;
            menu.addAction(QStringLiteral("Rename…"), this, [this, entry] { m_onRename(entry); });
            menu.addAction(QStringLiteral("Delete…"), this, [this, entry] { m_onDelete(entry); });
            menu.exec(row->mapToGlobal(at));
        });
        m_listColumn->addWidget(row);
        m_rows.push_back(row);
    }
    // The old rows have already left the layout and are hidden, so they no longer count towards
    // the list's size. updateGeometry() then tells the surrounding layout that the picker's
    // preferred height may have changed.
    m_list->adjustSize();
    updateGeometry();
}

} // namespace mirovanti
