/*
 * Shows one thread's transcript with a message bar floating over its lower end, or a placeholder
 * while there are no rows. setThread() drops the old thread's connections and widgets, builds a
 * new bar, refreshes, and starts reading a stored transcript if one is wanted. The chat view is
 * made later, by the first refresh() that finds rows. The parts are positioned by hand in place(),
 * which runs on a resize, when the bar's layout changes and when the bar is shown or hidden. The
 * bar's height, kept between calls, sets how much room the transcript leaves below its last row.
 */
#include "app/Views/ThreadPanels/HarnessThreadChat.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Threads/ThreadTranscriptFill.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/Transcript/UserQuestionCard.h"
#include "app/Widgets/WorkingRing.h"
#include "app/Harness/Chat/HarnessChatSend.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Space kept free at each side of the message bar and below it.
constexpr int chatBarSide = 10;
constexpr int chatBarBottom = 8;

} // namespace

HarnessThreadChat::HarnessThreadChat(HarnessSession& thread, const Project& project, QWidget* parent)
    : QWidget(parent)
    , m_project(project)
{
    m_empty = new QWidget(this);
    auto* column = new QVBoxLayout(m_empty);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    column->addStretch(1);
    m_progress = new ActivityMarkView(m_empty);
    m_progress->setFixedSize(16, 16);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_sparkles = new SymbolView(QStringLiteral("sparkles"), 18, m_empty);
    column->addWidget(m_sparkles, 0, Qt::AlignHCenter);
    m_placeholder = new QLabel(m_empty);
    m_placeholder->setFont(systemFont(11));
    m_placeholder->setForegroundRole(QPalette::PlaceholderText);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    column->addWidget(m_placeholder);
    column->addStretch(1);
    // Needs only the sparkles and the project's tint, while setThread() needs all the
    // placeholder's widgets, as it ends in refresh().
    recolor();
    setThread(thread);
}

HarnessThreadChat::~HarnessThreadChat() = default;

void HarnessThreadChat::setThread(HarnessSession& thread)
{
    // Each switch gets a new number. A transcript read remembers the number it started under, so
    // one that ends after a switch is dropped, even if the same thread has been set again.
    ++m_shown;
    disconnect(m_changed);
    disconnect(m_gone);
    m_thread = &thread;
    m_loading = false;
    delete m_chat;
    // Must be null before refresh(), which makes a chat view for the new thread only when it finds
    // none.
    m_chat = nullptr;
    makeBar();
    m_changed = connect(&thread, &HarnessSession::changed, this, [this] {
        refresh();
        noteTranscript();
    });
    // The parts go with their thread, as the thread view's do.
    m_gone = connect(&thread, &QObject::destroyed, this, [this] {
        // The thread is being destroyed, so its views are hidden at once and deleted from the
        // event loop. The dock and the composer are children of the bar and go with it, which is
        // why their pointers are only cleared.
        for (QWidget* part : {static_cast<QWidget*>(m_chat), m_bar})
            if (part) {
                part->hide();
                part->deleteLater();
            }
        m_chat = nullptr;
        m_bar = nullptr;
        m_dock = nullptr;
        m_composer = nullptr;
    });
    // Comes before the read, so rows already in the thread are shown without waiting for it.
    refresh();
    fill();
}

void HarnessThreadChat::makeBar()
{
    // The dock and the composer are built on one thread, so the bar is made anew for each.
    // m_thread must already point to the new thread here.
    delete m_bar;
    m_bar = new QWidget(this);
    auto* column = new QVBoxLayout(m_bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_dock = new UserQuestionDock(*m_thread, m_project.tint, m_bar);
    column->addWidget(m_dock);
    HarnessComposer::Inputs inputs;
    inputs.tint = systemColor(m_project.tint, palette());
    // The same road as the thread view's message box, so both resume alike.
    inputs.onSend = [target = m_thread, project = m_project](const QString& text) {
        if (target)
            HarnessChatSend::send(text, *target, project);
    };
    m_composer = new HarnessComposer(*m_thread, inputs, m_bar);
    column->addWidget(m_composer);
    // The bar is in no layout of this widget, so nothing resizes it when its contents grow; the
    // filter catches its layout requests and calls place().
    m_bar->installEventFilter(this);
    m_bar->show();
    place();
}

void HarnessThreadChat::fill()
{
    if (!m_thread || !ThreadTranscriptFill::wants(*m_thread))
        return;
    const QString sessionID = *m_thread->claudeSessionID();
    // Set before the read starts, so that the placeholder and the ring show at once if there are
    // no rows yet.
    setLoading(true);
    receivedBy(this, ThreadTranscriptFill::read(sessionID, m_project.path))
        .then(this, [this, shown = m_shown, sessionID](std::vector<HarnessItem> rows) {
            // Always in a later turn of the event loop, also for a read that was over at once.
            QMetaObject::invokeMethod(
                this,
                [this, shown, sessionID, rows = std::move(rows)]() mutable {
                    // A read belongs to the thread it started for.
                    if (shown != m_shown || !m_thread)
                        return;
                    ThreadTranscriptFill::apply(*m_thread, sessionID, std::move(rows));
                    // Cleared after the rows are in place, so the refresh it triggers already
                    // finds them and does not show the empty text for a moment.
                    setLoading(false);
                },
                Qt::QueuedConnection);
        });
}

void HarnessThreadChat::setLoading(bool loading)
{
    m_loading = loading;
    refresh();
}

QString HarnessThreadChat::placeholder() const
{
    // Reading comes before the other states. "Nothing here yet" needs a thread that neither runs
    // nor has queued turns; anything else without rows counts as starting.
    if (m_loading)
        return QStringLiteral("Reading the transcript…");
    if (m_thread && !m_thread->isRunning() && m_thread->queuedTurns().empty())
        return QStringLiteral("Nothing here yet");
    return QStringLiteral("Starting…");
}

void HarnessThreadChat::refresh()
{
    if (!m_thread)
        return;
    const bool hasRows = !m_thread->items().empty();
    if (hasRows && !m_chat) {
        m_chat = new HarnessChatView(*m_thread, m_project.tint, m_barHeight + transcriptGap, this);
        m_chat->show();
        // The new chat view is stacked above its older siblings, so the bar is raised again to
        // stay on top and take the mouse.
        m_bar->raise();
        place();
    }
    m_empty->setVisible(!hasRows);
    m_placeholder->setText(placeholder());
    // A closed thread takes no more messages: its chat only reads.
    if (m_bar && m_bar->isHidden() != m_thread->isClosed) {
        m_bar->setHidden(m_thread->isClosed);
        place();
    }
    // The mark is set only as the ring is about to appear, so further refreshes during the same
    // read leave it alone.
    if (m_loading && m_progress->isHidden())
        m_progress->setMark(systemColor(m_project.tint, palette()), 1.6, 0.7, ActivityRotation {1.0});
    m_progress->setVisible(m_loading);
    m_sparkles->setVisible(!m_loading);
}

void HarnessThreadChat::place()
{
    const QRect area = rect();
    m_empty->setGeometry(area.adjusted(0, 0, 0, -m_barHeight));
    if (m_bar && m_bar->isHidden()) {
        // A hidden bar takes no room, so a closed thread's transcript runs down to the gap alone.
        m_barHeight = 0;
    } else if (m_bar) {
        const int width = std::max(0, area.width() - 2 * chatBarSide);
        QLayout* layout = m_bar->layout();
        // Pending layout changes are settled first; otherwise the height read next could be that
        // of the previous draft.
        layout->activate();
        // Wrapped contents need a height for the actual width. In an area of 320 by 500 the bar is
        // 300 wide, and with a height of 60 its top is at 500 - 8 - 60 = 432.
        const int height = layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
        m_bar->setGeometry(chatBarSide, area.height() - chatBarBottom - height, width, height);
        m_barHeight = height;
    }
    if (m_chat) {
        // The chat covers the whole area, also behind the bar; the inset is what lets its last row
        // scroll clear of it.
        m_chat->setGeometry(area);
        m_chat->setBottomInset(m_barHeight + transcriptGap);
    }
}

void HarnessThreadChat::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool HarnessThreadChat::eventFilter(QObject* watched, QEvent* event)
{
    // The bar grows with the draft or a question.
    if (watched == m_bar && event->type() == QEvent::LayoutRequest)
        place();
    // The event is passed on, so the bar's own layout still handles the request.
    return QWidget::eventFilter(watched, event);
}

void HarnessThreadChat::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void HarnessThreadChat::recolor()
{
    m_sparkles->setTint(withOpacity(systemColor(m_project.tint, palette()), 0.7));
}

void HarnessThreadChat::noteTranscript()
{
    // What the chat ends with once a turn is over, for the diagnostic notes.
    if (!m_thread || m_thread->isBusy() || !isVisible())
        return;
    const std::vector<HarnessItem>& rows = m_thread->items();
    // The search runs from the end and passes over rows of other kinds, so the note holds the
    // latest assistant or note row even when something else follows it. With no such row nothing
    // is noted.
    const auto last = std::find_if(rows.rbegin(), rows.rend(), [](const HarnessItem& row) {
        return row.kind() == HarnessItem::Kind::assistant || row.kind() == HarnessItem::Kind::note;
    });
    if (last != rows.rend())
        Diagnostics::note(QStringLiteral("thread chat"), last->text().trimmed());
}

HarnessSession* HarnessThreadChat::thread() const
{
    return m_thread;
}

} // namespace mirovanti
