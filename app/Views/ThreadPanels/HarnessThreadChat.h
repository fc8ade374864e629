#pragma once

#include "app/Models/Project.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace mirovanti {

class ActivityMarkView;
class HarnessChatView;
class HarnessComposer;
class HarnessSession;
class SymbolView;
class UserQuestionDock;

// One thread as a chat inside a side panel: its transcript, or a
// placeholder while it has none, with the question dock and the message box
// laid over the bottom edge. An idle, empty thread that remembers a Claude
// session is filled from that session's transcript when it is shown; the
// read belongs to the thread it started for. What the person types goes
// through the same road as the thread view's message box.
class HarnessThreadChat : public QWidget {
    Q_OBJECT
public:
    static constexpr int barStartHeight = 88;
    static constexpr int transcriptGap = 14;

    HarnessThreadChat(HarnessSession& thread, const Project& project, QWidget* parent = nullptr);
    ~HarnessThreadChat() override;

    HarnessSession* thread() const;
    // Shows another thread: the bar is made afresh and a fill starts for it.
    void setThread(HarnessSession& thread);

    bool isLoading() const { return m_loading; }
    // "Reading the transcript…", "Nothing here yet" or "Starting…".
    QString placeholder() const;
    int barHeight() const { return m_barHeight; }

    // ---- Parts, for tests -------------------------------------------------------------
    HarnessChatView* chatView() const { return m_chat; }
    QWidget* emptyView() const { return m_empty; }
    QLabel* placeholderLabel() const { return m_placeholder; }
    // None once the thread is gone.
    HarnessComposer* composer() const { return m_composer; }
    UserQuestionDock* questionDock() const { return m_dock; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void makeBar();
    void fill();
    void setLoading(bool loading);
    void refresh();
    void place();
    void recolor();
    void noteTranscript();

    QPointer<HarnessSession> m_thread;
    Project m_project;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_gone;
    bool m_loading = false;
    int m_barHeight = barStartHeight;
    // Raised each time the chat shows another thread; a read of an older one is dropped.
    int m_shown = 0;

    HarnessChatView* m_chat = nullptr;
    QWidget* m_empty;
    ActivityMarkView* m_progress;
    SymbolView* m_sparkles;
    QLabel* m_placeholder;
    QWidget* m_bar = nullptr;
    UserQuestionDock* m_dock = nullptr;
    HarnessComposer* m_composer = nullptr;
};

} // namespace mirovanti
