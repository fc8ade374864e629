/*
 * Shows a project's threads in a panel, either as a list of cards or as one thread's chat, for the
 * orchestrator or the side kind. Everything on view is settled in refresh: it asks the m_inputs
 * callbacks for the threads and the open one, makes a ThreadPanelModel from them, and sets the
 * header, tabs and body from that. Clicks that change the view store their choice first, through a
 * callback or in m_showingDone, and then call refresh, which reads it back. Showing and hiding are
 * also counted per kind of panel and noted for diagnostics.
 */
#include "app/Views/ThreadPanels/ThreadPanel.h"

#include "app/Team/TeamPresence.h"
#include "app/Views/TeamPresence/TeamThreadRows.h"

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Threads/ThreadPanelRefresh.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Widgets/PanelSurface.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Views/ThreadPanels/ElidedLabel.h"
#include "app/Views/ThreadPanels/HandoffBannerSlot.h"
#include "app/Views/ThreadPanels/HarnessThreadCard.h"
#include "app/Views/ThreadPanels/HarnessThreadChat.h"
#include "app/Views/ThreadPanels/PanelScopeTabs.h"
#include "app/Views/ThreadPanels/StatusRing.h"
#include "core/Agent/BuildJob.h"

#include <algorithm>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr qreal threadPanelRadius = 12;

// A fine rule across the panel.
class ThreadPanelRule : public QWidget {
public:
    ThreadPanelRule(qreal opacity, QWidget* parent)
        : QWidget(parent)
        , m_opacity(opacity)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is taken from the palette at paint time, so the rule keeps no colour of its
        // own to update.
        QPainter(this).fillRect(rect(), withOpacity(palette().color(QPalette::Mid), m_opacity));
    }

private:
    qreal m_opacity;
};

// A wrapped label centred in its column: as wide as its text on one line up to its maximum (a label's
// own guess wraps a short text narrow), and as high as its lines at the width it gets, where the column
// asks its height for the column's whole width.
class ThreadPanelText : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        // With a maximum of 240, a text 90 wide on one line hints 91, and one 430 wide hints 240
        // and wraps. The height is then asked for that same width.
        const int width = std::min(maximumWidth(), fontMetrics().horizontalAdvance(text()) + 1);
        return {width, QLabel::heightForWidth(width)};
    }

    int heightForWidth(int width) const override
    {
        // Asked for a column 300 wide while the hint is 240, this gives the height at 240, where
        // the text may need more lines than it would at 300.
        return QLabel::heightForWidth(std::min(width, sizeHint().width()));
    }
};

QLabel* threadPanelText(const QString& text, QFont font, QWidget* parent)
{
    auto* label = new ThreadPanelText(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

ThreadPanel::ThreadPanel(Inputs inputs, BuildJobs& jobs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_jobs(jobs)
    , m_refresh(new ThreadPanelRefresh(jobs, this))
{
    setAccessibleName(label());
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // The surface and the content share one grid cell. The content is created later, so it lies on
    // top of the surface.
    stack->addWidget(new PanelSurface(threadPanelRadius, this), 0, 0);
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    makeHeader(column);
    column->addWidget(new ThreadPanelRule(0.45, m_content));

    m_tabsArea = new QWidget(m_content);
    auto* tabsColumn = new QVBoxLayout(m_tabsArea);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabsColumn->setSpacing(0);
    m_tabs = new PanelScopeTabs(systemColor(m_inputs.project.tint, palette()),
                                [this](bool done) {
                                    // The flag must be set before refresh, which reads it to
                                    // choose the list and to move the highlight.
                                    m_showingDone = done;
                                    refresh();
                                },
                                m_tabsArea);
    tabsColumn->addWidget(m_tabs);
    tabsColumn->addWidget(new ThreadPanelRule(0.3, m_tabsArea));
    column->addWidget(m_tabsArea);
    if (m_inputs.kind == Kind::side) {
        // Outside the cards' scroll, so that it shows when there are no threads yet.
        m_handoffs = new HandoffBannerSlot(m_inputs.project, BrisentaCloud::shared(), m_content);
        column->addWidget(m_handoffs);
        connect(&BrisentaCloud::shared(), &BrisentaCloud::changed, m_handoffs, &HandoffBannerSlot::refresh);
    }

    m_list = new QWidget;
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(8, 8, 8, 8);
    m_listColumn->setSpacing(6);
    // This stretch stays the last item and holds the cards at the top; showList inserts each card
    // just before it.
    m_listColumn->addStretch(1);
    m_scroll = bareScrollArea(m_list, m_content);
    column->addWidget(m_scroll, 1);

    m_empty = new QWidget(m_content);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(14, 8, 14, 8);
    emptyColumn->setSpacing(6);
    emptyColumn->addStretch(1);
    m_emptyLine = threadPanelText({}, systemFont(11), m_empty);
    emptyColumn->addWidget(m_emptyLine, 0, Qt::AlignHCenter);
    m_emptyHint = threadPanelText(
        QStringLiteral("A place to ask something else without leaving the conversation you are in."), systemFont(10),
        m_empty);
    m_emptyHint->setMaximumWidth(240);
    emptyColumn->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    column->addWidget(m_empty, 1);
    // Kept so that refresh can append the team rows later, when there is a presence to show.
    m_column = column;
    stack->addWidget(m_content, 0, 0);

    connect(m_refresh, &ThreadPanelRefresh::refresh, this, &ThreadPanel::refresh);
    // Colours come first because the first refresh may reach showList, which takes its palettes
    // from m_emptyLinePalette and m_emptyHint.
    recolor();
    refresh();
}

ThreadPanel::~ThreadPanel()
{
    // A panel destroyed while on screen still has to leave the shared count. If it was already
    // hidden, this does nothing.
    noteOnScreen(false);
}

QString ThreadPanel::label() const
{
    return m_inputs.kind == Kind::orchestrator ? QStringLiteral("Orchestrator") : QStringLiteral("Threads");
}

QStringList ThreadPanel::newThreadEntries(bool remoteProject)
{
    if (remoteProject)
        return {QStringLiteral("New thread")};
    // The order matters: makeHeader treats the entry at index 0 as the one that shares the
    // context, and the other as the one that doesn't. A remote project has only the first.
    return {QStringLiteral("New thread"), QStringLiteral("New thread, without this session's context")};
}

void ThreadPanel::makeHeader(QVBoxLayout* column)
{
    const bool orchestrator = m_inputs.kind == Kind::orchestrator;
    auto* header = new QWidget(m_content);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 6, 8, 6);
    row->setSpacing(6);

    const QString back = orchestrator ? QStringLiteral("Back to the agents") : QStringLiteral("Back to your threads");
    m_back = new SymbolButton(QStringLiteral("chevron.left"), back, 20, 11, header);
    m_back->setToolTip(back);
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        // The open thread is cleared before refresh, which asks for it again and would otherwise
        // find the same chat still open. The button is hidden by that refresh, not deleted, so it
        // outlives its own click.
        if (m_inputs.setOpenThread)
            m_inputs.setOpenThread(std::nullopt);
        refresh();
    });
    row->addWidget(m_back);
    if (orchestrator) {
        m_openRing = new StatusRing(systemColor(m_inputs.project.tint, palette()), true, header);
        row->addWidget(m_openRing);
    }
    m_openTitle = new ElidedLabel(Qt::ElideMiddle, header);
    m_openTitle->setFont(systemFont(12, QFont::DemiBold));
    // With the title showing, it takes 100 parts of the spare width against 1 for the stretch
    // further on. With the title hidden, that stretch alone pushes the buttons to the right edge.
    row->addWidget(m_openTitle, 100);

    m_icon = new SymbolView(orchestrator ? QStringLiteral("point.3.filled.connected.trianglepath.dotted")
                                         : QStringLiteral("bubble.left.and.text.bubble.right"),
                            13, header);
    row->addWidget(m_icon);
    m_headerLabel = new QLabel(label(), header);
    m_headerLabel->setFont(systemFont(12, QFont::DemiBold));
    row->addWidget(m_headerLabel);
    if (orchestrator) {
        m_headerCount = new QLabel(header);
        m_headerCount->setFont(monospacedFont(10));
        row->addWidget(m_headerCount);
    }
    row->addStretch(1);

    // The button and its menu are made for the side kind only, so code that uses m_new elsewhere
    // has to test for it, as notePlaces does.
    if (!orchestrator) {
        m_new = new SymbolButton(QStringLiteral("plus"), QStringLiteral("A thread of your own"), 20, 11, header);
        m_new->setToolTip(QStringLiteral("A thread of your own"));
        m_menu = new QMenu(this);
        connect(m_menu, &QMenu::aboutToShow, this,
                [] { Diagnostics::note(QStringLiteral("new thread menu"), QStringLiteral("shown")); });
        connect(m_menu, &QMenu::aboutToHide, this,
                [] { Diagnostics::note(QStringLiteral("new thread menu"), QStringLiteral("hidden")); });
        const QStringList entries = newThreadEntries(m_inputs.project.hostID.has_value());
        // `shares` is fixed as each action is made: true for the first entry, false for the
        // second. It is passed to onNew as it stands.
        for (int index = 0; index < entries.size(); ++index)
            m_menu->addAction(entries[index], this, [this, shares = index == 0] {
                if (m_inputs.onNew)
                    m_inputs.onNew(shares);
            });
        connect(m_new, &QAbstractButton::clicked, this,
                [this] { m_menu->popup(m_new->mapToGlobal(QPoint(0, m_new->height()))); });
        row->addWidget(m_new);
    }
    m_fold = new SymbolButton(orchestrator ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                              QStringLiteral("Fold away"), 20, 11, header);
    m_fold->setToolTip(QStringLiteral("Fold away"));
    connect(m_fold, &QAbstractButton::clicked, this, [set = m_inputs.isExpanded.set] {
        if (set)
            set(false);
    });
    row->addWidget(m_fold);
    column->addWidget(header);
}

TeamThreadRows* ThreadPanel::teamRows() const
{
    // The cast holds because refresh stores nothing but a TeamThreadRows in this pointer.
    return static_cast<TeamThreadRows*>(m_teamRows.data());
}

void ThreadPanel::refresh()
{
    // The presence may not exist yet when the panel is made, so each refresh looks again until the
    // rows have been created. After that the pointer stops a second set from being added.
    if (m_inputs.kind == Kind::side && !m_teamRows)
        if (TeamPresence* presence = TeamPresence::existing(m_inputs.project.id)) {
            m_teamRows = new TeamThreadRows(*presence, m_content);
            m_column->addWidget(m_teamRows);
        }
    const std::vector<HarnessSession*> threads = m_inputs.threads ? m_inputs.threads() : std::vector<HarnessSession*>();
    // The current threads are handed over on each pass, so that what is watched follows the list
    // as threads come and go.
    m_refresh->watch(threads);
    const std::optional<QUuid> open = m_inputs.openThread ? m_inputs.openThread() : std::nullopt;
    m_model = ThreadPanelModel::make(m_inputs.kind, threads, open, m_jobs.jobs());
    // The scope is chosen once, as the panel comes into view.
    if (!std::exchange(m_scopeChosen, true) && m_model.startsOnDone())
        m_showingDone = true;

    HarnessSession* opened = m_model.opened;
    m_back->setVisible(opened);
    m_openTitle->setVisible(opened);
    if (m_openRing)
        m_openRing->setVisible(opened);
    m_icon->setVisible(!opened);
    m_headerLabel->setVisible(!opened);
    if (m_headerCount) {
        m_headerCount->setVisible(!opened);
        // This counts all the threads, done ones included, while the tabs count the two groups
        // apart.
        m_headerCount->setText(QString::number(threads.size()));
    }
    if (opened) {
        m_openTitle->setFullText(opened->title());
        if (m_openRing)
            m_openRing->setThread(*opened);
    }
    // The tabs have nothing to choose between without threads, and a chat takes their place.
    m_tabsArea->setVisible(!opened && !threads.empty());
    if (m_handoffs) {
        m_handoffs->setVisible(!opened);
        m_handoffs->refresh();
    }
    m_tabs->set(m_showingDone, int(m_model.live.size()), int(m_model.done.size()));
    if (opened)
        showChat(*opened);
    else
        showList(m_showingDone ? m_model.done : m_model.live);
    // Going back to the list destroys the chat, so opening a thread again builds a new one.
    // Clearing the pointer is what makes showChat do so.
    if (!opened && m_chat) {
        delete m_chat;
        m_chat = nullptr;
    }
    // Written after showChat, which compares the old value with the new thread to tell whether the
    // panel has moved to another one.
    m_shownThread = opened ? std::optional(opened->id) : std::nullopt;
    if (m_chat)
        m_chat->setVisible(true);
}

void ThreadPanel::showList(const std::vector<HarnessSession*>& shown)
{
    // The full list tells a panel with no threads from an empty scope. With three live threads and
    // Done chosen, `all` holds 3 and `shown` none, so the scope's line appears without the hint.
    // With no threads, the side kind shows both texts, while the orchestrator kind shows the empty
    // area with neither.
    const std::vector<HarnessSession*> all = m_inputs.threads ? m_inputs.threads() : std::vector<HarnessSession*>();
    const bool empty = all.empty();
    const bool sideEmpty = empty && m_inputs.kind == Kind::side;
    m_emptyLine->setText(sideEmpty ? QStringLiteral("Nothing here yet") : ThreadPanelModel::emptyScopeText(m_showingDone));
    // The side panel's first line reads plainly; a scope's empty line is small and faint.
    m_emptyLine->setFont(sideEmpty ? systemFont(11) : systemFont(10));
    m_emptyLine->setPalette(sideEmpty ? m_emptyLinePalette : m_emptyHint->palette());
    m_emptyLine->setVisible(sideEmpty || (!empty && shown.empty()));
    m_emptyHint->setVisible(sideEmpty);
    m_empty->setVisible(empty || shown.empty());
    m_scroll->setVisible(!empty && !shown.empty());

    // The same threads in the same order keep their cards where they are.
    const bool same = std::equal(shown.begin(), shown.end(), m_shownCards.begin(), m_shownCards.end(),
                                 [](const HarnessSession* thread, const HarnessThreadCard* card) {
                                     return card->thread() == thread;
                                 });
    if (same) {
        for (HarnessThreadCard* card : m_shownCards)
            card->refresh(m_model.activities.value(card->thread()));
        return;
    }
    // Otherwise cards are kept by thread while they stay listed.
    QHash<QUuid, HarnessThreadCard*> kept;
    for (HarnessThreadCard* card : m_shownCards)
        m_listColumn->removeWidget(card);
    m_shownCards.clear();
    const QColor tint = systemColor(m_inputs.project.tint, palette());
    const std::optional<Project> handoffProject =
        m_inputs.kind == Kind::side ? std::optional(m_inputs.project) : std::nullopt;
    for (HarnessSession* thread : shown) {
        // take gives null for a thread that has no card yet, and a new one is made below.
        HarnessThreadCard* card = m_cards.take(thread->id);
        if (!card) {
            // The callbacks hold the id and not the session pointer, so they don't depend on the
            // session still being alive when they run.
            const QUuid id = thread->id;
            HarnessThreadCard::Actions actions;
            actions.onSelect = [this, id] {
                if (m_inputs.setOpenThread)
                    m_inputs.setOpenThread(id);
                refresh();
            };
            actions.onClose = [this, id] {
                if (m_inputs.onClose)
                    m_inputs.onClose(id);
            };
            card = new HarnessThreadCard(*thread, tint, handoffProject, std::move(actions), m_list);
        }
        card->refresh(m_model.activities.value(thread));
        // The last item is the stretch, so inserting at count - 1 puts each card after the earlier
        // ones and above the stretch.
        m_listColumn->insertWidget(m_listColumn->count() - 1, card);
        card->show();
        kept.insert(thread->id, card);
        m_shownCards.push_back(card);
    }
    // Cards that left the list go at once; they may be handling the click that removed them.
    for (HarnessThreadCard* card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    // Replaced only after the loop above, which needs the old map to hold just the cards that
    // left.
    m_cards = std::move(kept);
}

void ThreadPanel::showChat(HarnessSession& thread)
{
    // Only the views are hidden. The cards and m_shownCards stay as they were, so coming back to
    // an unchanged list finds the same cards and refreshes them in place.
    m_scroll->hide();
    m_empty->hide();
    // Coming from the list, m_shownThread is empty and counts as different. A refresh of the chat
    // already open compares equal, so it doesn't take the keyboard again while the person is busy
    // elsewhere.
    const bool moved = m_shownThread != thread.id;
    if (!m_chat) {
        m_chat = new HarnessThreadChat(thread, m_inputs.project, m_content);
        // The cast relies on the constructor having given m_content a QVBoxLayout.
        static_cast<QVBoxLayout*>(m_content->layout())->addWidget(m_chat, 1);
    } else if (m_chat->thread() != &thread) {
        m_chat->setThread(thread);
    }
    // A thread opened while the panel shows takes the keyboard; one shown as the panel is made does not.
    if (moved && isVisible() && m_chat->composer()) {
        m_chat->composer()->setFocused();
        // Told once the new chat has shown and taken the keys, which the layout's own queued show comes first to.
        QMetaObject::invokeMethod(
            this, [] { Diagnostics::note(QStringLiteral("thread chat"), QStringLiteral("open")); },
            Qt::QueuedConnection);
    }
}

std::vector<HarnessThreadCard*> ThreadPanel::cards() const
{
    // While a chat is open, these are the cards of the last list shown.
    return m_shownCards;
}

void ThreadPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    noteOnScreen(true);
    notePlaces();
}

void ThreadPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    noteOnScreen(false);
}

void ThreadPanel::noteOnScreen(bool shown)
{
    // Each panel counts once however often it is told the same thing, which keeps the shared count
    // from drifting or falling below zero.
    if (m_onScreen == shown)
        return;
    m_onScreen = shown;
    // Shared by all panels and keyed by label. With two panels of one kind on screen the count is
    // 2; hiding one leaves 1 and still notes "shown", and hiding the other gives 0 and notes
    // "hidden".
    static QHash<QString, int> onScreen; // panels of each kind
    int& count = onScreen[label()];
    count += shown ? 1 : -1;
    Diagnostics::note(QStringLiteral("panel ") + label(), count > 0 ? QStringLiteral("shown") : QStringLiteral("hidden"));
}

void ThreadPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    notePlaces();
}

void ThreadPanel::notePlaces()
{
    // Where the new-thread button is, for drivers from outside the program.
    if (!m_new || !isVisible())
        return;
    // The point is relative to the top left of the window, not of the panel or the screen.
    const QPoint centre = m_new->mapTo(window(), m_new->rect().center());
    Diagnostics::note(QStringLiteral("new thread button"), QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y()));
}

void ThreadPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // recolor sets palettes on child widgets only, never on the panel itself, so it doesn't bring
    // this event about again.
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void ThreadPanel::recolor()
{
    const QPalette& pal = palette();
    QPalette dim = pal;
    dim.setColor(QPalette::WindowText, withOpacity(labelColor(LabelLevel::secondary, pal), 0.65));
    if (m_headerCount)
        m_headerCount->setPalette(dim);
    QPalette faint = pal;
    faint.setColor(QPalette::WindowText, withOpacity(labelColor(LabelLevel::secondary, pal), 0.65));
    m_emptyHint->setPalette(faint);
    QPalette secondary = pal;
    secondary.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, pal));
    // Kept because showList switches the line between this palette and the hint's fainter one, and
    // needs this one to go back to.
    m_emptyLinePalette = secondary;
    m_emptyLine->setPalette(secondary);
    m_icon->setTint(labelColor(LabelLevel::secondary, pal));
}

void ThreadPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Half a pixel inwards puts the middle of the 1-wide stroke at 0.5, so it covers the pixel
    // from 0 to 1 whole and isn't spread over two or cut off at the edge.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), threadPanelRadius, threadPanelRadius);
    QPen edge(withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), 1);
    edge.setCosmetic(true);
    painter.setPen(edge);
    painter.drawPath(outline);
}

} // namespace mirovanti
