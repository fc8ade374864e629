/*
 * Lays out the bar over a design's chat and keeps its name, chips and session dialogs in step with
 * the stores. A change in the project store refreshes the name, which first decides whether the
 * chips fold and then cuts the text to the label's width. Picking rename or delete in the session
 * popover closes it and opens the matching dialog on the next pass of the event loop. The dialogs
 * and the popover delete themselves on close, so they are held through guarded pointers that turn
 * null.
 */
#include "app/Views/DesignStudio/DesignAgentHeader.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/DesignStudio/DesignProjectActions.h"
#include "app/Views/DesignStudio/DesignSessionPicker.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Widgets/Alerts.h"
#include "app/Widgets/DialogCard.h"
#include "app/Widgets/PaneChip.h"
#include "app/Widgets/SymbolButton.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirovanti {

DesignAgentHeader::DesignAgentHeader(DesignWorkspace& workspace, DesignAgentSessions& sessions,
                                     std::function<void()> onBack, bool allowsLegacyDeletion,
                                     std::function<QStringList()> protectedFolders, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_sessions(sessions)
    , m_allowsLegacyDeletion(allowsLegacyDeletion)
    , m_projectActions(new DesignProjectActionPresentation(workspace, *this, onBack, std::move(protectedFolders)))
{
    const QColor tint = systemColor(TintColor::pink, palette());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    const QKeySequence back(Qt::CTRL | Qt::Key_BracketLeft);
    m_back = new SymbolButton(QStringLiteral("chevron.left"), QStringLiteral("Back to Projects"), 22, 12, this);
    m_back->setToolTip(QStringLiteral("Back to Projects (") + back.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    // The callback is captured by copy, since the constructor's parameter is gone by the time of a
    // click.
    connect(m_back, &QAbstractButton::clicked, this, [onBack] { onBack(); });
    m_backShortcut = new QShortcut(back, this);
    // Works wherever the focus is inside the window, not just in this bar.
    m_backShortcut->setContext(Qt::WindowShortcut);
    connect(m_backShortcut, &QShortcut::activated, this, [onBack] { onBack(); });
    row->addWidget(m_back);

    m_name = new QLabel(this);
    m_name->setFont(systemFont(13, QFont::DemiBold));
    m_name->setTextFormat(Qt::PlainText);
    // Ignoring the text's width lets the row shrink the label below the full name; the cut text
    // then follows the width, not the other way round.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->installEventFilter(this);
    row->addWidget(m_name, 1);

    m_actions = new QToolButton(this);
    m_actions->setAutoRaise(true);
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_actions->setIcon(symbolIcon(QStringLiteral("ellipsis")));
    m_actions->setAccessibleName(QStringLiteral("Project actions"));
    auto* menu = new QMenu(m_actions);
    // Filled as it opens, for the design current then.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The same menu is reused, so without clearing it the actions would pile up at each
        // opening.
        menu->clear();
        if (!m_workspace.store().catalog() && !m_allowsLegacyDeletion)
            return;
        DesignProjectActions::fill(
            *menu, m_workspace, m_workspace.store().current(),
            [this](const DesignProjectAction& action) { m_projectActions->present(action); }, window());
    });
    m_actions->setMenu(menu);
    row->addWidget(m_actions);
    row->addSpacing(8);
    row->addStretch();

    m_sessionsChip = new PaneChipButton(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Sessions"), tint, this);
    m_sessionsChip->setToolTip(QStringLiteral("Design sessions"));
    m_sessionsChip->setAccessibleName(QStringLiteral("Design sessions"));
    connect(m_sessionsChip, &QAbstractButton::clicked, this, [this] { setShowingSessions(true); });
    row->addWidget(m_sessionsChip);
    m_newChip = new PaneChipButton(QStringLiteral("square.and.pencil"), QStringLiteral("New"), tint, this);
    m_newChip->setToolTip(QStringLiteral("New design session"));
    m_newChip->setAccessibleName(QStringLiteral("New design session"));
    connect(m_newChip, &QAbstractButton::clicked, this, [this] { m_sessions.newSession(); });
    row->addWidget(m_newChip);

    // Measured once while both chips still carry their labels. It has to come before the first
    // refreshName, whose call to foldChips depends on it.
    m_labelledChipsWidth = m_sessionsChip->sizeHint().width() + row->spacing() + m_newChip->sizeHint().width();

    connect(&m_workspace.store(), &DesignProjectStore::changed, this, &DesignAgentHeader::refreshName);
    refreshName();
}

// The label itself is the state, so no separate flag can drift from what the chip shows.
bool DesignAgentHeader::chipsFolded() const
{
    return m_newChip->chip()->label().isEmpty();
}

void DesignAgentHeader::foldChips()
{
    // The name gives way last: the chips first keep only their symbols.
    const auto* row = layout();
    // The 8 is the fixed gap added after the menu. The labelled width is used even while the chips
    // are folded; with the folded width they would seem to fit, unfold, and fold again. Example:
    // back 22, menu 24, gaps 8 + 3 * 6 and chips 160 make 232. In a bar 400 wide 168 remain, so a
    // name of 167 pixels, counted as 168, keeps the labels and one of 168 folds them.
    const int besideName = m_back->sizeHint().width() + m_actions->sizeHint().width() + 8 + 3 * row->spacing()
        + m_labelledChipsWidth;
    const int nameWidth = m_name->fontMetrics().horizontalAdvance(m_fullName) + 1;
    const bool fold = contentsRect().width() - besideName < nameWidth;
    // Resizing calls this often, so the chips are touched only when the state flips.
    if (fold == chipsFolded())
        return;
    m_sessionsChip->set(QStringLiteral("clock.arrow.circlepath"), fold ? QString() : QStringLiteral("Sessions"), false);
    m_newChip->set(QStringLiteral("square.and.pencil"), fold ? QString() : QStringLiteral("New"), false);
    // A folded chip has no visible text, so its accessible name still has to say what it does.
    m_sessionsChip->setAccessibleName(QStringLiteral("Design sessions"));
    m_newChip->setAccessibleName(QStringLiteral("New design session"));
}

void DesignAgentHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    foldChips();
}

void DesignAgentHeader::refreshName()
{
    m_fullName = m_workspace.store().current().name;
    m_name->setToolTip(m_fullName);
    // No wider than the whole name, so the actions menu follows it.
    m_name->setMaximumWidth(m_name->fontMetrics().horizontalAdvance(m_fullName) + 1);
    foldChips();
    // A new name can leave the label's width as it was, and then no resize event would update the
    // text.
    showName();
}

void DesignAgentHeader::showName()
{
    // Cut with an ellipsis to the width the chips leave, never mid-glyph.
    m_name->setText(m_name->fontMetrics().elidedText(m_fullName, Qt::ElideRight, m_name->width()));
}

bool DesignAgentHeader::eventFilter(QObject* watched, QEvent* event)
{
    // Folding the chips can change the label's width while the bar keeps its size, so the label's
    // own resizes are watched. The event is passed on afterwards.
    if (watched == m_name && event->type() == QEvent::Resize)
        showName();
    return QWidget::eventFilter(watched, event);
}

void DesignAgentHeader::setShowingSessions(bool showing)
{
    if (!showing) {
        if (m_popover)
            m_popover->close();
        return;
    }
    // A closed popover goes on its own once the event loop runs.
    if (showingSessions())
        return;
    // A popup also closes by itself on a click outside, which is why showingSessions asks the
    // widget for its visibility instead of keeping a flag.
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(4, 4, 4, 4);
    // The picker belongs to the popover and is deleted with it, which clears m_picker.
    m_picker = new DesignSessionPicker(
        m_sessions, [this](const DesignAgentSessions::Entry& entry) { startRename(entry); },
        [this](const DesignAgentSessions::Entry& entry) { startDelete(entry); }, [this] { setShowingSessions(false); },
        popover);
    column->addWidget(m_picker);
    m_popover = popover;
    // The size must be settled before the move, which subtracts the width: a chip ending at x 500
    // and a popover 220 wide give a left edge of 280.
    popover->adjustSize();
    // Below the chip, its right edge on the chip's.
    const QPoint below = m_sessionsChip->mapToGlobal(QPoint(m_sessionsChip->width(), m_sessionsChip->height() + 4));
    popover->move(below.x() - popover->width(), below.y());
    popover->show();
}

void DesignAgentHeader::startRename(const DesignAgentSessions::Entry& entry)
{
    setShowingSessions(false);
    // The popover is gone before the sheet comes.
    QTimer::singleShot(0, this, [this, entry] {
        const QUuid id = entry.id;
        auto* sheet = new RenameSheet(QStringLiteral("Rename Session"), entry.title,
                                      [this, id](const QString& text) { m_sessions.rename(id, text); }, window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_renameSheet = sheet;
        openAsCard(*sheet, *window());
    });
}

void DesignAgentHeader::startDelete(const DesignAgentSessions::Entry& entry)
{
    setShowingSessions(false);
    // Waits for the popover to close and copies the entry, as startRename does.
    QTimer::singleShot(0, this, [this, entry] {
        auto* alert = new QMessageBox(window());
        alert->setIcon(QMessageBox::Warning);
        alert->setText(QStringLiteral("Delete this session?"));
        alert->setInformativeText(QString(u'\u201C') + entry.title + QString(u'\u201D')
                                  + QStringLiteral(" and its conversation will be removed. Project files stay."));
        QPushButton* remove = alert->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        markDestructiveButtons(alert);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        const QUuid id = entry.id;
        // The clicked button is compared by pointer, so any answer other than Delete leaves the
        // session alone.
        connect(alert, &QMessageBox::buttonClicked, this, [this, remove, id](QAbstractButton* clicked) {
            if (clicked == remove)
                m_sessions.remove(id);
        });
        m_deleteAlert = alert;
        // Returns at once without blocking; the answer arrives through the signal connected above.
        alert->open();
    });
}

} // namespace mirovanti
