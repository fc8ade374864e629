/*
 * Shows a conversation as a scrolling column in which rows near the visible area have widgets and
 * distant ones are just remembered heights. Signals from the session and its helpers queue one
 * rebuild, which matches a snapshot of the rows by key against the old entries and keeps the
 * widgets that still fit. Layout then measures or estimates each entry, holds either the reader's
 * place or the end, builds nearby rows and lets distant ones go. Scrolling and resizing run the
 * layout alone. A follow state, moved by the wheel, decides whether new text pulls the end into
 * view.
 */
#include "app/Views/Transcript/HarnessChatView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Parts/CompactActivity.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/CompactionPolicy.h"
#include "core/Harness/CompactionThreshold.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Harness/Chat/LiveVoiceChat.h"
#include "app/Voice/LiveVoiceSession.h"
#include "app/Views/Transcript/LiveVoiceTranscriptView.h"
#include "core/Engines/EngineSignInOutput.h"
#include "app/Models/AppSettings.h"
#include "app/Remote/RemoteAttachmentStore.h"
#include "app/Harness/Threads/ThreadWaitingNotifications.h"
#include "app/Style/SystemStyle.h"
#include "core/Transcript/HarnessTranscript.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/FoldedLine.h"
#include "app/Views/Transcript/HarnessChatRow.h"
#include "app/Views/Transcript/HarnessCompactCards.h"
#include "app/Views/Transcript/StreamingAssistantTurn.h"
#include "app/Views/Transcript/ThreadHumanQuestionCards.h"
#include "app/Views/Transcript/TranscriptMarks.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Views/Transcript/HarnessMessageBubbleContent.h"
#include "app/Views/Transcript/TranscriptTurns.h"
#include "app/Views/BrowserActivity/BrowserActivityStatus.h"
#include "app/Views/BrowserActivity/BrowserAssistantCites.h"
#include "app/Views/BrowserActivity/BrowserUserActivity.h"
#include "app/Web/BrowserAgentActivity.h"
#include "app/Web/GlobalBrowser.h"

#include <QEvent>
#include <QAbstractButton>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace mirovanti {

// A row of the column as a widget: its content fills it, and a change of
// the content's wanted size marks it for measuring again. (The view's own
// records hold it and the line below, so neither is file-local.)
class ChatRowHost : public QWidget {
public:
    // The content becomes a child of the host, so deleting the host deletes it too. `changed` is
    // called on each layout request and must not be empty.
    ChatRowHost(QWidget* content, std::function<void()> changed, QWidget* parent)
        : QWidget(parent), m_content(content), m_changed(std::move(changed))
    {
        m_content->setParent(this);
        m_content->show();
    }

    QWidget* content() const { return m_content; }
    // Makes the next measure ask the content again even if the width is the same.
    void invalidate() { m_dirty = true; }
    // The content's height at a width, measured again only after a change.
    int measure(int width)
    {
        if (m_dirty || width != m_width) {
            // Content without height-for-width, or with a negative answer, falls back to its size
            // hint: -1 here and a hint of 28 give 28. The result is never below zero, which the
            // running sum in computeTops relies on.
            const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : -1;
            m_height = std::max(wanted >= 0 ? wanted : m_content->sizeHint().height(), 0);
            m_width = width;
            m_dirty = false;
        }
        return m_height;
    }

protected:
    bool event(QEvent* event) override
    {
        // A content that calls updateGeometry has no layout above it, so the request arrives here.
        // The height is marked stale before `changed` runs, so that whichever layout pass follows
        // measures again.
        if (event->type() == QEvent::LayoutRequest) {
            m_dirty = true;
            m_changed();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override { m_content->setGeometry(rect()); }

private:
    QWidget* m_content;
    std::function<void()> m_changed;
    bool m_dirty = true;
    int m_width = -1;
    int m_height = 0;
};

// A one-line text sized for height-for-width layout.
class ChatLine : public ComposerText {
public:
    using ComposerText::ComposerText;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return sizeHint().height(); }
};

namespace {

// The text a built row shows of a message: the person's or the assistant's.
QString chatRowShownText(const QWidget& host)
{
    // The search covers all descendants because a UserTurn sits inside a HarnessChatRow and not
    // directly in the host. A host with neither kind of turn gives an empty string, which
    // placeWidgets leaves out.
    if (const auto* user = host.findChild<UserTurn*>()) {
        const auto* bubble = qobject_cast<const HarnessMessageBubbleContent*>(user->content());
        return bubble && bubble->textView() ? bubble->textView()->text().trimmed() : QString();
    }
    if (const auto* reply = host.findChild<AssistantTurn*>())
        return reply->text().trimmed();
    return {};
}

constexpr int chatSpacing = 7;
constexpr int chatTopPadding = 14;
constexpr int chatSidePadding = 20;
constexpr int chatMaxColumn = 700;
// Rows this far around the visible area are built; rows farther than the
// second distance let go of their widgets.
constexpr int chatBuildMargin = 600;
// Must stay larger than the build margin. A row built 600 pixels away is kept until it is more
// than 2400 away, so scrolling back and forth does not build and delete the same row over and
// over.
constexpr int chatKeepMargin = 2400;
constexpr int chatJumpDelayMs = 16; // one frame at 60 per second
constexpr int chatPageLimit = 60;
// Given to the offer card as keepRows and to performCompact when it is accepted, so that the card
// and the action agree on the number.
constexpr int chatCompactKeep = 120;

// A question the engine asked that is no longer waiting: one line.
class ChatQuestionLabel : public QWidget {
public:
    ChatQuestionLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
    {
        setToolTip(text);
        setAccessibleName(text);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return int(std::ceil(QFontMetricsF(systemFont(11)).height())); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor color = labelColor(LabelLevel::secondary, palette());
        ComposerStyle::drawSymbol(painter, QRectF(0, 0, 12, height()), QStringLiteral("questionmark.bubble"), 11, color,
                                  this);
        const QFont font = systemFont(11);
        painter.setFont(font);
        painter.setPen(color);
        // The label is one line high, so newlines become spaces; the tooltip still has the full
        // text. The text starts at 17, past the 12 wide symbol, and the same 17 is taken off the
        // width it is elided to.
        const QString line = QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter.drawText(QRectF(17, 0, width() - 17, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(font).elidedText(line, Qt::ElideRight, width() - 17));
    }

private:
    QString m_text;
};

// The round button that brings the end back into view.
class ChatBackToEnd : public PlainButton {
public:
    explicit ChatBackToEnd(QWidget* parent) : PlainButton(parent)
    {
        setFixedSize(28, 28);
        setToolTip(QStringLiteral("Back to the end"));
        setAccessibleName(QStringLiteral("Back to the end"));
    }
    void setShownOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The button is never hidden as a widget. At zero opacity it paints nothing, and
        // updateBackToEnd makes it let the mouse through.
        if (m_opacity <= 0)
            return;
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        paintRoundedCard(painter, QRectF(rect()), 14, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035), withOpacity(labelColor(LabelLevel::primary, palette()), 0.09));
        ComposerStyle::drawSymbol(painter, QRectF(rect()), QStringLiteral("arrow.down"), 11,
                                  labelColor(LabelLevel::secondary, palette()), this);
    }

private:
    qreal m_opacity = 0;
};

// Lines a text takes at a width, judged by its length: good enough for rows
// not built yet, whose real height replaces it once they are.
double estimatedLines(const QString& text, double charsPerLine)
{
    double lines = 0;
    qsizetype start = 0;
    // The `<=` gives an empty text one pass, and a text that ends in a newline one more pass for
    // the empty last line. So an empty text counts 1 line, and "ab" with a newline after it counts
    // 2.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        // A paragraph of 250 characters at 100 a line counts ceil(2.5) = 3; an empty paragraph
        // still takes one line.
        lines += std::max(1.0, std::ceil(double(end - start) / charsPerLine));
        start = end + 1;
    }
    return lines;
}

} // namespace

// These keys share one key space with the block ids, since rebuild looks up both kinds of entry in
// the same list. A block id must not equal one of them.
const QString HarnessChatView::earlierConversationKey = QStringLiteral("harness-earlier-conversation");
const QString HarnessChatView::compactOfferKey = QStringLiteral("harness-compact-offer");
const QString HarnessChatView::tailKey = QStringLiteral("harness-tail");
const QString HarnessChatView::earlierPillKey = QStringLiteral("harness-earlier-pill");
const QString HarnessChatView::hiddenRowsKey = QStringLiteral("harness-hidden-rows");
const QString HarnessChatView::threadQuestionsKey = QStringLiteral("harness-thread-questions");
const QString HarnessChatView::statusKey = QStringLiteral("harness-status");
const QString HarnessChatView::voiceTranscriptKey = QStringLiteral("harness-voice-transcript");

// One place in the column, with or without a widget. Entries pass from one rebuild to the next by
// key and bring their height and top along, from which layoutRows finds the row being read.
struct HarnessChatView::Entry {
    enum class Kind { earlier, pill, hiddenRows, row, run, reply, questionLabel, browserUser, browserCites, compactOffer,
                      voice, threadQuestions, status, browserStatus, tail };

    QString key;
    Kind kind = Kind::row;
    // Copies of the rows a block shows, made when the block first appears or changes.
    std::vector<HarnessItem> items;
    // Filled for a tool row alone; a run of tools keeps its children in the map below, by the id
    // of their parent.
    std::vector<HarnessItem> children;
    FoldedLineModel::ChildRows childrenByParent;
    // True for the last tool run while the session is busy. When it changes, the run's widget is
    // built anew.
    bool isLive = false;
    // The busy state last given to a reply. Unlike isLive, a change is passed to the built widget
    // and does not replace it.
    bool streaming = false;
    // The user turn a browser agent's row belongs to.
    int turn = 0;

    ChatRowHost* host = nullptr;
    double height = 0;
    // The height holds for the laid-out width: measured on the built row, or
    // estimated once for a row not built.
    bool sized = false;
    // Measured from the start of the column, not of the viewport; placeWidgets takes the scroll
    // value off.
    double top = 0;

    // A block has a host of its own, made by realize and deleted by release. The other kinds
    // borrow theirs from Fixed, and the tail has none.
    bool isBlock() const
    {
        return kind == Kind::row || kind == Kind::run || kind == Kind::reply || kind == Kind::questionLabel
               || kind == Kind::browserUser || kind == Kind::browserCites;
    }
};

// The rows that are not blocks, built once and kept.
struct HarnessChatView::Fixed {
    EarlierConversationBlock* earlier;
    EarlierMessagesPill* pill;
    ChatLine* hiddenRows;
    CompactOfferCard* offer;
    ThreadHumanQuestionCards* questions;
    WorkingLine* working;
    // Set in the constructor or not at all; rebuild takes its presence as the switch for the
    // browser rows.
    BrowserActivityStatus* browserStatus = nullptr;
    // Plain pointers: the viewport owns the hosts as their parent. A kind that was never added
    // gives null.
    QHash<int, ChatRowHost*> hosts; // by Entry::Kind
};

// Makes the fixed widgets, connects the sources of change to scheduleRebuild and fills the column
// once. The session is kept by reference, so it must outlive the view's use of it; when it is
// destroyed, the view asks for its own deletion.
HarnessChatView::HarnessChatView(HarnessSession& session, TintColor tint, qreal bottomInset, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_session(session)
    , m_voice(LiveVoiceChat::voice(session))
    , m_live(&session)
    , m_context(std::make_shared<TranscriptViewState>(tint, session.projectPath))
    , m_bottomInset(bottomInset)
    , m_fixed(std::make_unique<Fixed>())
    , m_backToEnd(new ChatBackToEnd(this))
    , m_backToEndFade(new QVariantAnimation(this))
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    m_context->imageFolders = {session.engineFolder() + QStringLiteral("/attachments")};
    if (!session.isStrandedRemote() && !session.remoteLink)
        m_context->imageFolders << session.projectPath;
    // A mirror's rows name their attachments' copies on this machine.
    if (session.remoteLink)
        m_context->imageFolders << RemoteAttachmentStore::shared().directory;

    // Hosts start hidden, and rebuild shows those whose entry is in the column. They are stored by
    // kind, so each kind can have one widget.
    const auto host = [this](Entry::Kind kind, QWidget* content) {
        auto* made = new ChatRowHost(content, [this] { scheduleLayout(); }, viewport());
        made->hide();
        m_fixed->hosts.insert(int(kind), made);
    };
    m_fixed->earlier = new EarlierConversationBlock({});
    host(Entry::Kind::earlier, m_fixed->earlier);
    m_fixed->pill = new EarlierMessagesPill(0, 0, {});
    host(Entry::Kind::pill, m_fixed->pill);
    m_fixed->hiddenRows = new ChatLine(QString(), monospacedFont(10),
                                       [](const QWidget* w) { return withOpacity(labelColor(LabelLevel::secondary, w->palette()), 0.65); });
    host(Entry::Kind::hiddenRows, m_fixed->hiddenRows);
    m_fixed->offer = new CompactOfferCard({});
    host(Entry::Kind::compactOffer, m_fixed->offer);
    auto* voice = new LiveVoiceTranscriptView(m_voice);
    host(Entry::Kind::voice, voice);
    m_fixed->questions = new ThreadHumanQuestionCards(session, tint);
    host(Entry::Kind::threadQuestions, m_fixed->questions);
    m_fixed->working = new WorkingLine(tint, true);
    host(Entry::Kind::status, m_fixed->working);
    if (session.isBrowserAgent() && session.browserActivity) {
        m_fixed->browserStatus = new BrowserActivityStatus(*session.browserActivity, GlobalBrowser::shared());
        host(Entry::Kind::browserStatus, m_fixed->browserStatus);
    }

    m_backToEndFade->setDuration(150);
    m_backToEndFade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_backToEndFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_backToEndOpacity = value.toReal();
        static_cast<ChatBackToEnd*>(m_backToEnd)->setShownOpacity(m_backToEndOpacity);
    });
    connect(m_backToEnd, &QAbstractButton::clicked, this, &HarnessChatView::resumeFollowing);
    // Matches the opacity of 0 that the button starts with, so an unseen button takes no clicks.
    m_backToEnd->setAttribute(Qt::WA_TransparentForMouseEvents);

    viewport()->installEventFilter(this);
    // The transcript goes with its conversation.
    connect(&session, &QObject::destroyed, this, &QObject::deleteLater);
    connect(&session, &HarnessSession::changed, this, &HarnessChatView::scheduleRebuild);
    connect(&CompactActivity::shared(), &CompactActivity::changed, this, &HarnessChatView::scheduleRebuild);
    connect(&session.threadHumanQuestions, &ThreadHumanQuestions::changed, this, &HarnessChatView::scheduleRebuild);
    connect(&m_voice, &LiveVoiceSession::rowsChanged, this, &HarnessChatView::scheduleRebuild);
    // A spoken line that grows keeps the end in view, as the agent's text does.
    connect(voice, &LiveVoiceTranscriptView::revisionChanged, this, [this] {
        if (m_follow.isFollowing)
            jump();
    });
    connect(&HarnessThreads::shared(), &HarnessThreads::revisionChanged, this, &HarnessChatView::scheduleRebuild);
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("showEveryToolCall"))
            scheduleRebuild();
    });

    // The change handlers run on changes after this point, not for what is there now.
    m_lastLiveCount = session.items().size();
    m_lastEarlierCount = session.archive().earlierItems.size();
    m_lastEngineSession = session.claudeSessionID();
    m_lastBusy = session.isBusy();
    m_lastTailText = session.items().empty() ? QString() : session.items().back().text();
    // Runs directly, so the rows are there when the constructor returns. The m_last values must be
    // set before it: otherwise observeChanges would take the loaded rows for new ones, resume
    // following if the last is the person's, and check for automatic compaction.
    rebuild();
}

HarnessChatView::~HarnessChatView()
{
    // hideEvent removes the same id. Removing it again does nothing, and a deleted view must not
    // stay listed as visible.
    ThreadWaitingNotifications::shared().visibleChats.remove(m_notificationID);
}

void HarnessChatView::setBottomInset(qreal inset)
{
    // The inset is the height of the tail entry, which the next layout picks up. The round button
    // sits above the inset and moves at once.
    m_bottomInset = inset;
    placeBackToEnd();
    scheduleLayout();
}

void HarnessChatView::setEngineSignInPrompt(std::optional<EngineSignInPrompt> prompt)
{
    m_context->signInPrompt = std::move(prompt);
    // Notes choose their look by the prompt: build them again.
    for (const auto& entry : m_entries)
        if (entry->kind == Entry::Kind::row && entry->items.front().kind() == HarnessItem::Kind::note && entry->host)
            release(*entry);
    // The rebuild is needed besides the release, because a note whose role is hidden is left out
    // of the column while a prompt is set.
    scheduleRebuild();
}

// ---- building the column -------------------------------------------------------------------------

void HarnessChatView::scheduleRebuild()
{
    // Many signals in a row end in one rebuild. The queued call tests the flag again, because a
    // direct rebuild, as from flush or scrollToEnd, may have done the work already and cleared it.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_rebuildPending)
            rebuild();
    }, Qt::QueuedConnection);
}

void HarnessChatView::flush()
{
    // The rebuild goes first because it ends in layoutRows, which clears the layout flag too; one
    // call then serves both.
    if (m_rebuildPending)
        rebuild();
    if (m_layoutPending)
        layoutRows();
}

// Compares the session with the m_last values and turns each difference into steps for the window,
// the scrolling and compaction. It must run before rebuild takes its snapshot, which reads
// m_window.visibleCount.
void HarnessChatView::observeChanges()
{
    const auto& live = m_session.items();
    const auto& earlier = m_session.archive().earlierItems;

    // Tested first because it resets the window; the row counts below are then applied to the new
    // window and not to the old conversation's.
    if (m_session.claudeSessionID() != m_lastEngineSession) {
        m_lastEngineSession = m_session.claudeSessionID();
        cancelScroll();
        m_window.reset();
        m_loadingEarlier = false;
        resumeFollowing();
    }
    if (live.size() != m_lastLiveCount) {
        const std::size_t before = std::exchange(m_lastLiveCount, live.size());
        m_window.liveRowsChanged(int(before), int(live.size()), int(earlier.size()));
        // A message of the person brings the end back even if they had scrolled up. Other new rows
        // scroll only a view that is already following.
        if (live.size() > before && live.back().kind() == HarnessItem::Kind::user)
            m_follow.resume();
        if (m_follow.isFollowing)
            jump();
        m_session.compactAutomaticallyIfNeeded(CompactionThreshold::current());
    }
    if (earlier.size() != m_lastEarlierCount) {
        const std::size_t before = std::exchange(m_lastEarlierCount, earlier.size());
        if (earlier.size() > before) {
            // Rows are paged in at the front.
            int roots = 0;
            // The new rows are the first ones of the list, and only those without a parent count.
            // If 60 rows arrive and 20 of them have a parent, the window is told 40.
            for (std::size_t at = 0; at < earlier.size() - before; ++at)
                roots += !earlier[at].parentID().has_value();
            m_window.earlierRowsAdded(roots);
        } else {
            m_window.earlierRowsDropped(int(before - earlier.size()));
        }
    }
    const QString tailText = live.empty() ? QString() : live.back().text();
    // A reply can grow without a change in the number of rows, so the text of the last row is
    // compared as well.
    if (tailText != m_lastTailText) {
        m_lastTailText = tailText;
        if (m_session.isBusy() && m_follow.isFollowing)
            jump();
    }
    if (m_session.isBusy() != m_lastBusy) {
        m_lastBusy = m_session.isBusy();
        if (m_follow.isFollowing)
            jump();
        // The end of work may leave the row count as it was, so the compaction check above would
        // not have run for it.
        if (!m_lastBusy)
            m_session.compactAutomaticallyIfNeeded(CompactionThreshold::current());
    }
}

// Makes a new list of entries from a snapshot and takes over old ones by key. An entry whose kind,
// rows or children differ is renewed and loses its widget, except that a reply is updated in
// place. Layout comes last and builds the widgets that are needed.
void HarnessChatView::rebuild()
{
    m_rebuildPending = false;
    // After the session is destroyed the view is deleted a little later, so a queued rebuild can
    // still arrive in between.
    if (!m_live)
        return;
    observeChanges();

    const auto& live = m_session.items();
    const auto& archive = m_session.archive();
    const bool busy = m_session.isBusy();
    HarnessTranscript::Snapshot snapshot(live, archive.earlierItems, m_window.visibleCount,
                                         AppSettings::shared().showEveryToolCall(), m_session.isBrowserAgent());
    m_liveRootCount = snapshot.liveRootCount;
    m_hiddenCount = snapshot.hiddenCount;

    QSet<QString> pendingQuestions;
    for (const UserQuestionRequest& request : m_session.userQuestions())
        pendingQuestions.insert(QStringLiteral("question-") + request.id);

    // Old entries are taken over by key: in order while the keys line up,
    // through an index once they do not.
    std::vector<std::unique_ptr<Entry>> fresh;
    // The 8 covers the entries made by `fixed`, each at most once in a rebuild. Browser rows may
    // exceed it, and the vector then grows.
    fresh.reserve(snapshot.blocks.size() + 8);
    std::size_t cursor = 0;
    std::optional<QHash<QString, std::size_t>> index;
    // Moves the old entry out and leaves a null slot, which later marks it as taken; null as the
    // result means the key is new. With old keys A B C and new keys A C, the cursor yields A, then
    // stops at B. C does not match there, so the index is built and finds it, as it does for each
    // later key.
    const auto take = [&](const QString& key) -> std::unique_ptr<Entry> {
        if (cursor < m_entries.size() && m_entries[cursor] && m_entries[cursor]->key == key)
            return std::move(m_entries[cursor++]);
        if (!index) {
            index.emplace();
            for (std::size_t at = 0; at < m_entries.size(); ++at)
                if (m_entries[at])
                    index->insert(m_entries[at]->key, at);
        }
        const auto found = index->constFind(key);
        if (found == index->cend() || !m_entries[*found])
            return nullptr;
        return std::move(m_entries[*found]);
    };
    // Drops the widget but leaves top and height alone, so that a changed row can still be the
    // anchor in layoutRows. Clearing `sized` makes an unbuilt row be estimated again from its new
    // text.
    const auto renew = [&](std::unique_ptr<Entry>& entry, const QString& key, Entry::Kind kind) {
        if (!entry)
            entry = std::make_unique<Entry>();
        else if (entry->host)
            release(*entry);
        entry->key = key;
        entry->kind = kind;
        entry->sized = false;
    };
    // A fixed entry that is taken over keeps its old place and height until the next layout. The
    // tail gets no host, as it is just empty space of the bottom inset's height.
    const auto fixed = [&](Entry::Kind kind, const QString& key) {
        std::unique_ptr<Entry> entry = take(key);
        if (!entry) {
            entry = std::make_unique<Entry>();
            entry->key = key;
            entry->kind = kind;
        }
        if (kind != Entry::Kind::tail)
            entry->host = m_fixed->hosts.value(int(kind));
        fresh.push_back(std::move(entry));
    };
    // A snapshot's blocks point to rows held elsewhere, while an entry outlives the snapshot and
    // may build its widget in a much later layout. Hence the copies.
    const auto copies = [](HarnessTranscript::RowSpan rows) {
        std::vector<HarnessItem> out;
        out.reserve(rows.size());
        for (const HarnessItem* row : rows)
            out.push_back(*row);
        return out;
    };
    const auto ownedChildren = [&](const HarnessTranscript::Children& children) {
        FoldedLineModel::ChildRows out;
        for (auto entry = children.cbegin(); entry != children.cend(); ++entry)
            out.insert(entry.key(), copies(*entry));
        return out;
    };
    // With equal sizes, finding each present key in the owned map is enough; no extra key can be
    // left over on the other side.
    const auto sameChildren = [](const FoldedLineModel::ChildRows& owned, const HarnessTranscript::Children& now) {
        if (owned.size() != now.size())
            return false;
        for (auto entry = now.cbegin(); entry != now.cend(); ++entry) {
            const auto other = owned.constFind(entry.key());
            if (other == owned.cend() || !HarnessTranscript::sameItems(*other, *entry))
                return false;
        }
        return true;
    };

    // A browser agent with a journal shows its activity after a row of the person and under a reply.
    const bool browserViews = m_fixed->browserStatus != nullptr;
    // The suffix keeps this key apart from that of the row itself, so both can stand in the
    // column. A null entry must be tested first, since a new one has no items to compare.
    const auto browserEntry = [&](Entry::Kind kind, const HarnessItem& row, int turn) {
        const QString key = row.id() + (kind == Entry::Kind::browserUser ? QStringLiteral("-browser-activity")
                                                                          : QStringLiteral("-browser-cites"));
        std::unique_ptr<Entry> entry = take(key);
        if (!entry || entry->kind != kind || entry->turn != turn || !entry->items.front().hasSameDisplay(row)) {
            renew(entry, key, kind);
            entry->items = {row};
            entry->turn = turn;
        }
        return entry;
    };

    if (archive.compaction)
        fixed(Entry::Kind::earlier, earlierConversationKey);
    // With a compaction, the earlier block above offers the archived rows itself, so the pill is
    // then needed just for hidden ones.
    if (snapshot.hiddenCount >= 1 || (!archive.compaction && archive.hasMoreEarlier))
        fixed(Entry::Kind::pill, earlierPillKey);
    if (snapshot.blocks.empty() && !live.empty())
        fixed(Entry::Kind::hiddenRows, hiddenRowsKey);

    for (std::size_t at = 0; at < snapshot.blocks.size(); ++at) {
        const HarnessTranscript::Block& block = snapshot.blocks[at];
        const QString& key = block.id();
        if (block.kind == HarnessTranscript::Block::Kind::tools) {
            const HarnessTranscript::Children children = snapshot.children(block.items);
            // As soon as another block follows, the run is no longer last, isLive turns false and
            // the run is built again in its finished form.
            const bool isLive = busy && at + 1 == snapshot.blocks.size();
            std::unique_ptr<Entry> entry = take(key);
            if (!entry || entry->kind != Entry::Kind::run || entry->isLive != isLive
                || !HarnessTranscript::sameItems(entry->items, block.items)
                || !sameChildren(entry->childrenByParent, children)) {
                renew(entry, key, Entry::Kind::run);
                entry->items = copies(block.items);
                entry->childrenByParent = ownedChildren(children);
                entry->isLive = isLive;
            }
            fresh.push_back(std::move(entry));
            continue;
        }
        const HarnessItem& row = block.first();
        // Skipped before `take`, so an old entry with this key stays in m_entries and is released
        // below. Once the question is no longer waiting, its row appears as a one-line label.
        if (pendingQuestions.contains(row.id()))
            continue;
        std::unique_ptr<Entry> entry = take(key);
        if (row.id().startsWith(QLatin1String("question-"))) {
            if (!entry || entry->kind != Entry::Kind::questionLabel || !entry->items.front().hasSameDisplay(row)) {
                renew(entry, key, Entry::Kind::questionLabel);
                entry->items = {row};
            }
        } else if (row.kind() == HarnessItem::Kind::assistant) {
            if (!entry || entry->kind != Entry::Kind::reply) {
                renew(entry, key, Entry::Kind::reply);
                entry->items = {row};
                entry->streaming = busy;
            } else if (!entry->items.front().hasSameDisplay(row) || entry->streaming != busy) {
                // A reply keeps its view while it grows; its buffer paces the text.
                entry->items = {row};
                entry->streaming = busy;
                // A built reply is measured through its host, so the new text is enough. An
                // unbuilt one has just an estimate, which the new text makes stale.
                if (entry->host) {
                    auto* reply = static_cast<StreamingAssistantTurn*>(entry->host->content());
                    reply->setText(row.text());
                    reply->setStreaming(busy);
                    ++m_rowUpdates[key];
                } else {
                    entry->sized = false;
                }
            }
            const int turn = snapshot.browserTurns.value(row.id());
            // Cites wait until their turn is over. If turn 3 is the current one and the session is
            // busy, replies of turns 1 and 2 have cites, and those of turn 3 get them when busy
            // ends.
            if (browserViews && !(busy && turn >= m_session.browserActivity->currentTurn())) {
                // The reply goes in first so that its cites stand below it; the push_back at the
                // end of the loop then adds the cites.
                fresh.push_back(std::move(entry));
                entry = browserEntry(Entry::Kind::browserCites, row, turn);
            }
        } else {
            if (row.kind() == HarnessItem::Kind::note && m_context->signInPrompt
                && EngineSignInOutput::noteRole(row) == EngineSignInOutput::NoteRole::hidden)
                continue;
            const HarnessTranscript::Rows noChildren;
            const HarnessTranscript::Rows& children = row.kind() == HarnessItem::Kind::tool
                                                          ? snapshot.childrenByParent.value(row.id())
                                                          : noChildren;
            if (!entry || entry->kind != Entry::Kind::row || !entry->items.front().hasSameDisplay(row)
                || !HarnessTranscript::sameItems(entry->children, children)) {
                renew(entry, key, Entry::Kind::row);
                entry->items = {row};
                entry->children = copies(children);
            }
            if (browserViews && row.kind() == HarnessItem::Kind::user) {
                fresh.push_back(std::move(entry));
                entry = browserEntry(Entry::Kind::browserUser, row, snapshot.browserTurns.value(row.id()));
            }
        }
        fresh.push_back(std::move(entry));
    }

    // A compaction that is running, or one that left a message, keeps the card in the column even
    // when the session no longer makes an offer.
    const bool offersCompaction =
        m_session.showsCompaction()
        && (CompactActivity::shared().compacting().contains(m_session.id)
            || CompactActivity::shared().messages().contains(m_session.id) || m_session.compactionOffer());
    // The order of these calls is the order on screen. The tail must stay last, because
    // contentHeight takes the end of the last entry as the end of the column.
    if (!m_voice.rows().empty())
        fixed(Entry::Kind::voice, voiceTranscriptKey);
    if (offersCompaction)
        fixed(Entry::Kind::compactOffer, compactOfferKey);
    if (!m_session.openThreadQuestions().empty())
        fixed(Entry::Kind::threadQuestions, threadQuestionsKey);
    // Both kinds can share one key because browserViews is settled at construction: the kind found
    // under this key cannot change during the life of the view.
    if (browserViews)
        fixed(Entry::Kind::browserStatus, statusKey);
    else if (busy)
        fixed(Entry::Kind::status, statusKey);
    m_fixed->working->setRetry(m_session.enginePhase() == SessionEnginePhase::retrying ? m_session.engineRetry()
                                                                                        : std::nullopt);
    fixed(Entry::Kind::tail, tailKey);

    // What is left of the old column goes.
    for (const auto& old : m_entries)
        if (old && old->isBlock() && old->host)
            release(*old);
    // Fixed hosts are kept for as long as the view lives. Those without an entry in the new list
    // are hidden, not deleted.
    QSet<ChatRowHost*> shownFixed;
    for (const auto& entry : fresh)
        if (!entry->isBlock() && entry->host)
            shownFixed.insert(entry->host);
    for (ChatRowHost* host : std::as_const(m_fixed->hosts))
        host->setVisible(shownFixed.contains(host));
    m_entries = std::move(fresh);

    // Needs the new m_entries, whose kinds and first block key it reads, and must precede the
    // layout, which measures the fixed widgets with the values set here.
    updateFixedWidgets();
    layoutRows();
}

void HarnessChatView::updateFixedWidgets()
{
    const auto& archive = m_session.archive();
    // The callbacks below capture this key and the root count by value. They tell a later load
    // which row was first at the time of this rebuild, so it can be brought back to the top.
    const std::optional<QString> anchor = firstBlockKey();
    const int liveRoots = m_liveRootCount;
    for (const auto& entry : m_entries) {
        switch (entry->kind) {
        case Entry::Kind::earlier: {
            // Present whenever this kind is in the list, since rebuild adds the entry under that
            // very condition just before calling this.
            const TranscriptCompaction& compaction = *archive.compaction;
            m_fixed->earlier->setValues({
                .tint = m_context->tint,
                .archivedRows = int(compaction.archivedCount),
                .archivedUserTurns = int(compaction.archivedUserTurns),
                .archivedToolCalls = int(compaction.archivedToolCalls),
                .archivedBytes = compaction.archivedBytes,
                .compactedAt = compaction.compactedAt,
                .summary = compaction.summary,
                .loadedCount = int(archive.earlierItems.size()),
                .hasMore = archive.hasMoreEarlier,
                .isLoading = m_loadingEarlier,
                .step = ChatWindow::archivePage,
                .onShowEarlier = [this, liveRoots, anchor] { showEarlierFromArchive(liveRoots, anchor); },
                .onCollapse = [this] {
                    cancelScroll();
                    m_session.dropEarlier(0);
                },
            });
            break;
        }
        case Entry::Kind::pill: {
            // Rows already in memory are revealed first; the archive is asked only once none of
            // them is hidden.
            if (m_hiddenCount >= 1) {
                m_fixed->pill->setValues(m_hiddenCount, ChatWindow::revealStep, [this] { revealMore(); });
                m_fixed->pill->setActionEnabled(true);
            } else {
                // With 500 archived rows and 60 loaded the pill says 440. If the difference is
                // zero or less it still says 1, as the archive reports that it has more.
                const int count = int(std::max<qint64>(1, m_session.archivedRowCount() - qint64(archive.earlierItems.size())));
                m_fixed->pill->setValues(count, ChatWindow::archivePage,
                                         [this, liveRoots, anchor] { showEarlierFromArchive(liveRoots, anchor); });
                m_fixed->pill->setActionEnabled(!m_loadingEarlier);
            }
            break;
        }
        case Entry::Kind::browserStatus: {
            const auto& report = m_session.latestWorkerReport();
            m_fixed->browserStatus->setState(m_session.isBusy(),
                                             report && report->status == EngineWorkerReport::Status::cancelled);
            break;
        }
        case Entry::Kind::hiddenRows:
            m_fixed->hiddenRows->setText(QString::number(m_session.items().size())
                                         + QStringLiteral(" rows, none of them showing"));
            break;
        case Entry::Kind::compactOffer: {
            const QUuid id = m_session.id;
            const auto message = CompactActivity::shared().messages().constFind(id);
            m_fixed->offer->setValues({
                .tint = m_context->tint,
                .rootRows = liveRoots,
                .bytes = CompactionPolicy::estimatedBytes(m_session.items()),
                .keepRows = chatCompactKeep,
                .engineName = productName(m_session.provider()),
                .engineCompacts = true,
                .nativeCompaction = CompactionThreshold::nativeEngineCompaction(),
                .isCompacting = CompactActivity::shared().compacting().contains(id),
                .unavailableReason = m_session.compactUnavailableReason(),
                .message = message == CompactActivity::shared().messages().cend() ? std::nullopt
                                                                                   : std::optional(*message),
                .onCompact = [this] { m_session.performCompact(chatCompactKeep); },
                .onLater = [this] { m_session.snoozeCompaction(); },
            });
            break;
        }
        default: break;
        }
        // New values can change the height at the same width, which the host would otherwise
        // answer from its stored height.
        if (!entry->isBlock() && entry->host)
            entry->host->invalidate();
    }
}

std::optional<QString> HarnessChatView::firstBlockKey() const
{
    for (const auto& entry : m_entries)
        if (entry->isBlock())
            return entry->key;
    return std::nullopt;
}

// ---- laying the rows out -----------------------------------------------------------------------

int HarnessChatView::columnWidth() const
{
    // Never below 1, even if the side padding is wider than the viewport: a width of 30 gives
    // min(-10, 700), raised to 1.
    return std::max(std::min(viewport()->width() - 2 * chatSidePadding, chatMaxColumn), 1);
}

int HarnessChatView::columnLeft() const
{
    // At a viewport width of 800, 760 is left, the column takes 700 and starts at 20 + 30 = 50. At
    // 500 the column takes all 460 and starts at 20.
    return chatSidePadding + std::max(0, (viewport()->width() - 2 * chatSidePadding - columnWidth()) / 2);
}

double HarnessChatView::contentHeight() const
{
    return m_entries.empty() ? 0 : m_entries.back()->top + m_entries.back()->height;
}

void HarnessChatView::computeTops()
{
    double y = chatTopPadding;
    bool any = false;
    for (const auto& entry : m_entries) {
        // Rows of height 0 take no spacing, so they leave no gap, while the tail counts as drawn
        // even at 0. Heights of 20, 0, 30 and a tail of 50 get the tops 14, 34, 41 and 78, and the
        // column ends at 128.
        const bool drawn = entry->height > 0 || entry->kind == Entry::Kind::tail;
        if (drawn && any)
            y += chatSpacing;
        entry->top = y;
        y += entry->height;
        any = any || drawn;
    }
}

void HarnessChatView::scheduleLayout()
{
    // A request made while layoutRows runs is dropped, because building and placing rows there can
    // cause requests itself. Otherwise several requests share one queued pass.
    if (m_layoutPending || m_laying)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_layoutPending)
            layoutRows();
    }, Qt::QueuedConnection);
}

void HarnessChatView::realize(Entry& entry)
{
    if (entry.host)
        return;
    QWidget* content = nullptr;
    // Needs at least one item, so the caller must pass a block. Fixed entries have no items, but
    // they return above because they have a host, and layoutRows filters out the tail.
    const HarnessItem& first = entry.items.front();
    switch (entry.kind) {
    case Entry::Kind::row: content = new HarnessChatRow(first, entry.children, entry.key, m_context); break;
    case Entry::Kind::run:
        content = new FoldedLine(FoldedLineModel::run(entry.items, m_context->tint, entry.childrenByParent, entry.isLive),
                                 entry.key, m_context);
        break;
    case Entry::Kind::reply: content = new StreamingAssistantTurn(first.text(), entry.streaming, m_context); break;
    case Entry::Kind::questionLabel: content = new ChatQuestionLabel(first.text(), nullptr); break;
    case Entry::Kind::browserUser:
        content = new BrowserUserActivity(*m_session.browserActivity, entry.turn, first, m_session, m_context->tint);
        break;
    case Entry::Kind::browserCites:
        content = new BrowserAssistantCites(*m_session.browserActivity, entry.turn, first.text());
        break;
    default: return;
    }
    entry.host = new ChatRowHost(content, [this] { scheduleLayout(); }, viewport());
    entry.host->show();
    // Counts the widgets built for a key; rebuild adds one for each reply it updates in place.
    ++m_rowUpdates[entry.key];
}

void HarnessChatView::release(Entry& entry)
{
    // Refuses fixed hosts, which must last as long as the view. The entry keeps `sized` and its
    // last height, so the rows below do not move when a distant widget goes.
    if (!entry.host || !entry.isBlock())
        return;
    entry.host->hide();
    entry.host->deleteLater();
    entry.host = nullptr;
}

// `hold` says what stays put: the end, the row `topRow` at the top of the view, or whatever is
// being read. Heights above the view can change as estimates give way to measured ones, so the
// scroll value is worked out again from an entry and not simply kept.
void HarnessChatView::layoutRows(Hold hold, const QString& topRow)
{
    if (m_laying)
        return;
    m_laying = true;
    m_layoutPending = false;
    const int width = columnWidth();
    const double viewportHeight = viewport()->height();
    if (width != m_laidOutWidth) {
        // Text wraps differently at a new width, so old estimates are void. Built rows notice the
        // change in ChatRowHost::measure.
        m_laidOutWidth = width;
        for (const auto& entry : m_entries)
            entry->sized = false;
    }

    // Keep what the person reads in place: the end while following there,
    // else the first row in view.
    QScrollBar* bar = verticalScrollBar();
    const double scroll = bar->value();
    // While reading, the end is held if the view follows and the last layout was there, or if
    // nothing has been measured yet. A view that follows but is not at the end, as between
    // resumeFollowing and its jump, keeps its row for now.
    const bool pinned = hold == Hold::end
                        || (hold == Hold::reading && m_follow.isFollowing
                            && (m_wasAtEnd || m_measure.viewportHeight <= 0));
    const Entry* anchor = nullptr;
    double anchorOffset = 0;
    if (hold == Hold::row) {
        // The offset stays 0, so the row lands at the top of the view. An unknown key gives null,
        // and the old scroll value is used.
        anchor = entry(topRow);
    } else {
        // Tops and heights are still those of the last layout. An entry new since then has 0 for
        // both and is passed over, so rows added above the reader cannot become the anchor; they
        // push it down, and the scroll value follows.
        for (const auto& entry : m_entries)
            if (entry->top + entry->height > scroll) {
                anchor = entry.get();
                anchorOffset = entry->top - scroll;
                break;
            }
    }

    const QFontMetricsF text13(systemFont(13));
    // A width of 700 with 7 a character gives 100 characters a line. The lower bounds of 1 and 8
    // keep a tiny font or a very narrow column from giving a useless divisor.
    const double charsPerLine = std::max(8.0, width / std::max(text13.averageCharWidth(), 1.0));
    const auto estimate = [&](const Entry& entry) -> double {
        if (entry.items.empty())
            return 0;
        const HarnessItem& first = entry.items.front();
        switch (entry.kind) {
        case Entry::Kind::run:
        case Entry::Kind::questionLabel: return m_context->peek(entry.key).open ? 160 : 16;
        // For 250 characters at 100 a line, a reply counts 3 lines and 3 * 19 + 8 = 65. The
        // person's turn counts just 80 a line, hence 4 lines and 4 * 19 + 26 = 102.
        case Entry::Kind::reply: return estimatedLines(first.text(), charsPerLine) * 19 + 8;
        case Entry::Kind::row:
            switch (first.kind()) {
            case HarnessItem::Kind::user: return estimatedLines(first.spokenText(), charsPerLine * 0.8) * 19 + 26;
            case HarnessItem::Kind::note: return estimatedLines(first.text(), charsPerLine * 1.1) * 14;
            case HarnessItem::Kind::context:
                if (first.threadMessage())
                    return 110;
                [[fallthrough]];
            default: return m_context->peek(entry.key).open ? 160 : 16;
            }
        default: return 0;
        }
    };
    const auto measure = [&](Entry& entry) {
        if (entry.kind == Entry::Kind::tail) {
            entry.height = m_bottomInset;
        } else if (entry.host) {
            // A built row is asked through its host. An unbuilt one is estimated only while it is
            // not `sized`, so a released row keeps its measured height and long texts are not gone
            // through again at each scroll.
            entry.height = entry.host->measure(width);
        } else if (!entry.sized) {
            entry.height = estimate(entry);
        }
        entry.sized = true;
    };
    for (const auto& entry : m_entries)
        measure(*entry);
    computeTops();

    // Build the rows around the visible area; their real heights may move
    // the ones below, so settle it in a few rounds.
    double target = scroll;
    // Each round works out the scroll position from the present heights, builds the rows within
    // the build margin and stops if no height changed. After four rounds the layout goes on with
    // what it has.
    for (int round = 0; round < 4; ++round) {
        const double maximum = std::max(0.0, contentHeight() - viewportHeight);
        target = pinned ? maximum : (anchor ? anchor->top - anchorOffset : scroll);
        target = std::clamp(target, 0.0, maximum);
        bool changed = false;
        const double from = target - chatBuildMargin;
        const double to = target + viewportHeight + chatBuildMargin;
        // The binary search needs bottoms in rising order, which computeTops provides by adding up
        // the heights. It finds the first entry that ends at or below `from`.
        auto first = std::lower_bound(m_entries.begin(), m_entries.end(), from, [](const auto& entry, double y) {
            return entry->top + entry->height < y;
        });
        for (auto at = first; at != m_entries.end() && (*at)->top <= to; ++at) {
            Entry& entry = **at;
            if (!entry.isBlock())
                continue;
            const double before = entry.height;
            realize(entry);
            measure(entry);
            changed = changed || entry.height != before;
        }
        if (!changed)
            break;
        computeTops();
    }
    // Worked out once more, because the last round may have moved the tops after its own target
    // was set.
    const double maximum = std::max(0.0, contentHeight() - viewportHeight);
    target = std::clamp(pinned ? maximum : (anchor ? anchor->top - anchorOffset : scroll), 0.0, maximum);

    // Rows far from the visible area let go of their widgets.
    for (const auto& entry : m_entries)
        if (entry->host && entry->isBlock()
            && (entry->top + entry->height < target - chatKeepMargin
                || entry->top > target + viewportHeight + chatKeepMargin))
            release(*entry);

    // With signals on, the new range and value would be taken for a scroll by the person and reach
    // scrollContentsBy.
    bar->blockSignals(true);
    bar->setRange(0, int(std::ceil(maximum)));
    bar->setPageStep(int(viewportHeight));
    bar->setValue(int(std::round(target)));
    bar->blockSignals(false);
    // Placing reads the scroll value set just above, and the measurements test for the end with
    // it. m_laying is cleared last, so neither step can start a layout inside this one.
    placeWidgets();
    updateMeasurements();
    m_laying = false;
}

void HarnessChatView::placeWidgets()
{
    const int left = columnLeft();
    const int width = columnWidth();
    const int scroll = verticalScrollBar()->value();
    QStringList shown;
    for (const auto& entry : m_entries)
        if (entry->host) {
            // Turns column coordinates into viewport ones: a top of 1200.4 at scroll 1000 is
            // placed at 200, and a row above the view gets a negative place. The height is rounded
            // up so that no fraction is cut off.
            entry->host->setGeometry(left, int(std::round(entry->top)) - scroll, width, int(std::ceil(entry->height)));
            if (const QString text = chatRowShownText(*entry->host); !text.isEmpty())
                shown << text;
        }
    // The messages the built rows show, read from their widgets, for the notes.
    if (isVisible())
        Diagnostics::note(QStringLiteral("transcriptShown"), shown.join(QStringLiteral(" | ")));
}

void HarnessChatView::updateMeasurements()
{
    m_measure.viewportHeight = viewport()->height();
    // The end of the column as seen from the top of the viewport. A column of 2000 at scroll 1400
    // gives 600, exactly the lower edge of a viewport 600 high.
    m_measure.tailBottom = contentHeight() - verticalScrollBar()->value();
    const bool atEnd = m_measure.isAtEnd();
    // Runs on arriving at the end, not at each layout while there, so earlier rows are trimmed
    // once per arrival.
    if (atEnd && !m_wasAtEnd) {
        m_wasAtEnd = true;
        m_follow.reachedEnd();
        trimEarlierRows();
    }
    m_wasAtEnd = atEnd;
    updateBackToEnd(true);
}

void HarnessChatView::scrollContentsBy(int, int)
{
    // layoutRows places the hosts from the new scroll value, so the distances passed in are not
    // used.
    if (m_laying)
        return;
    // The person scrolled: build what came into view.
    layoutRows();
}

// ---- following the end --------------------------------------------------------------------------

void HarnessChatView::jump()
{
    // Waits about a frame, so rows and text that arrive close together can share a scroll. Without
    // a token no timer starts. When the timer fires, the token must still be accepted and the view
    // must still follow, so a person who has scrolled away meanwhile is not pulled back.
    const auto token = m_requests.request();
    if (!token)
        return;
    QTimer::singleShot(chatJumpDelayMs, this, [this, token = *token] {
        if (!m_requests.consume(token) || !m_follow.isFollowing)
            return;
        scrollToEnd();
    });
}

void HarnessChatView::scrollToEnd()
{
    // A waiting rebuild may add rows, and the end to scroll to is the one below them.
    if (m_rebuildPending)
        rebuild();
    layoutRows(Hold::end);
}

void HarnessChatView::scrollToTop(const QString& key)
{
    // The wanted row may exist only after the waiting rebuild.
    if (m_rebuildPending)
        rebuild();
    layoutRows(Hold::row, key);
}

void HarnessChatView::resumeFollowing()
{
    m_follow.resume();
    jump();
    updateBackToEnd(true);
}

bool HarnessChatView::showsBackToEnd() const
{
    return m_measure.showsBackToEnd(m_follow, m_live && m_session.isBusy());
}

void HarnessChatView::updateBackToEnd(bool animated)
{
    const bool shown = showsBackToEnd();
    // Called after each layout; without this return a running fade would start over each time.
    if (shown == m_backToEndShown)
        return;
    m_backToEndShown = shown;
    // Switched at once and not at the end of the fade, so a button on its way out no longer takes
    // clicks.
    m_backToEnd->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_backToEndFade->stop();
    if (!animated) {
        m_backToEndOpacity = shown ? 1 : 0;
        static_cast<ChatBackToEnd*>(m_backToEnd)->setShownOpacity(m_backToEndOpacity);
        return;
    }
    // Starts from the opacity reached so far, so a fade that is turned round halfway does not
    // jump.
    m_backToEndFade->setStartValue(m_backToEndOpacity);
    m_backToEndFade->setEndValue(shown ? 1.0 : 0.0);
    m_backToEndFade->start();
}

void HarnessChatView::placeBackToEnd()
{
    // Centered, 10 above the bottom inset: in a view 600 high with an inset of 100, the 28 high
    // button is placed at 600 - 100 - 10 - 28 = 462.
    m_backToEnd->move((width() - m_backToEnd->width()) / 2,
                      height() - int(std::round(m_bottomInset)) - 10 - m_backToEnd->height());
    m_backToEnd->raise();
}

// ---- earlier rows -----------------------------------------------------------------------------

void HarnessChatView::revealMore()
{
    cancelScroll();
    // Read before the rebuild, when it still names the old first row. The entry in view may be the
    // pill, which stays above the revealed rows, so keeping the reading place would not hold that
    // old row; it is scrolled to by key.
    const std::optional<QString> anchor = firstBlockKey();
    m_window.revealMore();
    rebuild();
    if (anchor)
        QMetaObject::invokeMethod(this, [this, key = *anchor] { scrollToTop(key); }, Qt::QueuedConnection);
}

void HarnessChatView::showEarlierFromArchive(int liveRoots, const std::optional<QString>& anchor)
{
    if (m_loadingEarlier)
        return;
    cancelScroll();
    int loadedRoots = 0;
    for (const HarnessItem& row : m_session.archive().earlierItems)
        loadedRoots += !row.parentID().has_value();
    // Widened before the load so that the roots already in memory all fit, and never narrowed: 60
    // loaded and 40 live roots need at least 100. Those that arrive are added by observeChanges.
    m_window.visibleCount = std::max(m_window.visibleCount, loadedRoots + liveRoots);
    // Blocks a second load, and through the queued rebuild shows the loading state. The reply
    // clears it before its own rebuild, so that the widgets become usable again.
    m_loadingEarlier = true;
    scheduleRebuild();
    QPointer<HarnessChatView> self(this);
    receivedBy(this, m_session.loadEarlier(chatPageLimit)).then(this, [self, anchor] {
        if (!self)
            return;
        self->m_loadingEarlier = false;
        // Direct, so that the new rows are in the column before the queued scrollToTop places the
        // old first row at the top.
        self->rebuild();
        if (anchor)
            QMetaObject::invokeMethod(self, [self, key = *anchor] {
                if (self)
                    self->scrollToTop(key);
            }, Qt::QueuedConnection);
    });
}

void HarnessChatView::trimEarlierRows()
{
    // Waits while a load is running, so that rows being fetched are not cut away in the middle of
    // it.
    if (m_loadingEarlier || m_session.archive().earlierItems.size() <= std::size_t(ChatWindow::keptEarlierRows))
        return;
    // Removing rows shortens the column above the reader, so a following view jumps to the end
    // again.
    m_session.dropEarlier(ChatWindow::keptEarlierRows);
    if (m_follow.isFollowing)
        jump();
}

// ---- events ---------------------------------------------------------------------------------------

bool HarnessChatView::eventFilter(QObject* watched, QEvent* event)
{
    // The hosts are children of the viewport and in no layout, so their changes of size arrive
    // there as layout requests.
    if (watched == viewport() && event->type() == QEvent::LayoutRequest)
        scheduleLayout();
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool HarnessChatView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        // Laid out at once and not queued, so the rows fit the new size before the next paint.
        layoutRows();
        placeBackToEnd();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void HarnessChatView::wheelEvent(QWheelEvent* event)
{
    // Only the person's wheel and trackpad move the follow state; the
    // view's own scrolls never pass here.
    const int delta = event->pixelDelta().y() != 0 ? event->pixelDelta().y() : event->angleDelta().y();
    if (delta != 0) {
        // The follow state must change before the base class scrolls. That scroll leads to
        // layoutRows, which would pin a view that still counts as following back to the end.
        // Ordinary wheels give no pixel delta, hence the angle delta above.
        m_follow.wheel(delta > 0, event->phase() == Qt::ScrollMomentum, m_measure.isAtEnd());
        updateBackToEnd(true);
    }
    QAbstractScrollArea::wheelEvent(event);
}

void HarnessChatView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeBackToEnd();
}

void HarnessChatView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    if (!m_live)
        return;
    // Lists the session as on screen for as long as the view is shown; hideEvent and the
    // destructor take it out again.
    ThreadWaitingNotifications::shared().visibleChats.insert(m_notificationID, m_session.id);
    // A transcript shown again, as when its conversation is picked once more,
    // stays where the person was reading.
    if (!std::exchange(m_shownBefore, true))
        resumeFollowing();
}

void HarnessChatView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    ThreadWaitingNotifications::shared().visibleChats.remove(m_notificationID);
    cancelScroll();
}

// ---- reading the column ---------------------------------------------------------------------------

HarnessChatView::Entry* HarnessChatView::entry(const QString& key) const
{
    for (const auto& entry : m_entries)
        if (entry->key == key)
            return entry.get();
    return nullptr;
}

QStringList HarnessChatView::rowKeys() const
{
    QStringList keys;
    for (const auto& entry : m_entries)
        keys << entry->key;
    return keys;
}

QWidget* HarnessChatView::rowWidget(const QString& key) const
{
    const Entry* found = entry(key);
    // Null both for an unknown key and for a row that is known but has no widget at the moment.
    return found && found->host ? found->host->content() : nullptr;
}

QRect HarnessChatView::rowRect(const QString& key) const
{
    const Entry* found = entry(key);
    if (!found)
        return {};
    // In viewport coordinates, rounded as in placeWidgets. For a row without a widget the height
    // is its estimate or the last one measured.
    return QRect(columnLeft(), int(std::round(found->top)) - verticalScrollBar()->value(), columnWidth(),
                 int(std::ceil(found->height)));
}

int HarnessChatView::builtRowCount() const
{
    int count = 0;
    for (const auto& entry : m_entries)
        count += entry->isBlock() && entry->host;
    return count;
}

} // namespace mirovanti
