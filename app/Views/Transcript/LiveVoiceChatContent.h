#pragma once

// The centre of a chat: its transcript view once the chat has a row or its
// voice session a spoken line, the placeholder before that.

#include "core/Models/TintColor.h"

#include <QPointer>
#include <QWidget>

namespace mirovanti {

class HarnessChatView;
class HarnessSession;
class LiveVoiceSession;

class LiveVoiceChatContent : public QWidget {
    Q_OBJECT
public:
    // Takes `empty` as its child.
    LiveVoiceChatContent(HarnessSession& session, LiveVoiceSession& voice, TintColor tint, qreal bottomInset,
                         QWidget* empty, QWidget* parent = nullptr);

    // Null until there is something to show.
    HarnessChatView* chatView() const { return m_chat; }
    QWidget* placeholder() const { return m_empty; }
    void setBottomInset(qreal inset);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeEmpty();
    void refresh();

    QPointer<HarnessSession> m_session;
    QPointer<LiveVoiceSession> m_voice;
    TintColor m_tint;
    qreal m_bottomInset;
    QWidget* m_empty;
    QPointer<HarnessChatView> m_chat;
};

} // namespace mirovanti
