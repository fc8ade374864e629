#pragma once

// The scrolling transcript of one conversation. Its rows are laid out
// lazily: only the rows near the visible area are built as widgets and
// measured; the others keep their last height or an estimate, so a
// transcript of many thousand rows opens and scrolls at once. A change of
// the conversation rebuilds the window's blocks and re-lays out only the
// rows whose items changed. It follows the end while the agent writes until
// the person scrolls up, pages earlier rows in and offers compaction.

#include "core/Harness/HarnessItem.h"
#include "core/Transcript/ChatScrolling.h"
#include "app/Views/Transcript/TranscriptViewState.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QVariantAnimation;

namespace mirovanti {

class HarnessSession;
class LiveVoiceSession;

class HarnessChatView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Anchors of the transcript's own rows.
    static const QString earlierConversationKey; // "harness-earlier-conversation"
    static const QString compactOfferKey;        // "harness-compact-offer"
    static const QString tailKey;                // "harness-tail"
    static const QString earlierPillKey;
    static const QString hiddenRowsKey;
    static const QString threadQuestionsKey;
    static const QString statusKey;
    static const QString voiceTranscriptKey; // "harness-voice-transcript"

    // `bottomInset`: the height of what the host lays over the transcript's bottom edge.
    HarnessChatView(HarnessSession& session, TintColor tint, qreal bottomInset, QWidget* parent = nullptr);
    ~HarnessChatView() override;

    HarnessSession& session() const { return m_session; }
    void setBottomInset(qreal inset);
    // The engine sign-in that notes saying the engine is not signed in offer.
    void setEngineSignInPrompt(std::optional<EngineSignInPrompt> prompt);

    // ---- What the view shows now -------------------------------------------------------------
    // The keys of every row of the column in order: anchors and block ids.
    QStringList rowKeys() const;
    // The built widget of a row; null while the row is not built.
    QWidget* rowWidget(const QString& key) const;
    // Where a row sits in the viewport; null for an unknown row.
    QRect rowRect(const QString& key) const;
    // How many rows are built as widgets now.
    int builtRowCount() const;
    // Rows built or given a new value since the last reset, by key.
    const QHash<QString, int>& rowUpdates() const { return m_rowUpdates; }
    void resetRowUpdates() { m_rowUpdates.clear(); }

    const ChatFollowState& follow() const { return m_follow; }
    const ChatMeasurements& measurements() const { return m_measure; }
    int visibleCount() const { return m_window.visibleCount; }
    bool loadingEarlier() const { return m_loadingEarlier; }
    bool isScrollPending() const { return m_requests.pending.has_value(); }
    bool showsBackToEnd() const;
    QAbstractButton* backToEndButton() const { return m_backToEnd; }

    // ---- Actions --------------------------------------------------------------------------------
    // Shows 20 more root rows, keeping the first row where it is.
    void revealMore();
    // Keeps the end in view again.
    void resumeFollowing();
    // Lays the rows out now instead of on the next turn of the event loop.
    void flush();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Entry;
    struct Fixed;

    void scheduleRebuild();
    void rebuild();
    void observeChanges();
    std::vector<std::unique_ptr<Entry>> makeEntries();
    void reconcile(std::vector<std::unique_ptr<Entry>> fresh);
    void updateFixedWidgets();
    void scheduleLayout();
    // What a layout keeps in place: the row the person reads, the end, or
    // a given row at the top edge.
    enum class Hold { reading, end, row };
    void layoutRows(Hold hold = Hold::reading, const QString& topRow = {});
    void realize(Entry& entry);
    void release(Entry& entry);
    void computeTops();
    int columnWidth() const;
    int columnLeft() const;
    double contentHeight() const;
    void placeWidgets();
    void updateMeasurements();
    void jump();
    void scrollToEnd();
    void scrollToTop(const QString& key);
    void cancelScroll() { m_requests.cancel(); }
    void showEarlierFromArchive(int liveRoots, const std::optional<QString>& anchor);
    std::optional<QString> firstBlockKey() const;
    void trimEarlierRows();
    void updateBackToEnd(bool animated);
    void placeBackToEnd();
    Entry* entry(const QString& key) const;

    HarnessSession& m_session;
    LiveVoiceSession& m_voice;
    // Cleared when the conversation goes; the view follows it out.
    QPointer<HarnessSession> m_live;
    TranscriptContext m_context;
    qreal m_bottomInset;
    const QUuid m_notificationID = QUuid::createUuid();

    ChatWindow m_window;
    ChatFollowState m_follow;
    ChatScrollRequests m_requests;
    ChatMeasurements m_measure;
    bool m_loadingEarlier = false;
    bool m_wasAtEnd = false;
    bool m_shownBefore = false;

    // What the change handlers compare with.
    std::size_t m_lastLiveCount = 0;
    std::size_t m_lastEarlierCount = 0;
    std::optional<QString> m_lastEngineSession;
    bool m_lastBusy = false;
    QString m_lastTailText;
    int m_liveRootCount = 0;
    int m_hiddenCount = 0;

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::unique_ptr<Fixed> m_fixed;
    int m_laidOutWidth = -1;
    bool m_rebuildPending = false;
    bool m_layoutPending = false;
    bool m_laying = false;
    QHash<QString, int> m_rowUpdates;

    QAbstractButton* m_backToEnd;
    QVariantAnimation* m_backToEndFade;
    qreal m_backToEndOpacity = 0;
    bool m_backToEndShown = false;
};

} // namespace mirovanti
