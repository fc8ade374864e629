/*
 * Switches between a placeholder and the chat view, depending on whether the session has items or
 * the voice session has rows. Both sessions' change signals lead to refresh(), which creates the
 * chat view at the first content and from then on only shows or hides it.
 */
#include "app/Views/Transcript/LiveVoiceChatContent.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Voice/LiveVoiceSession.h"

#include <algorithm>
#include <cmath>

namespace mirovanti {

LiveVoiceChatContent::LiveVoiceChatContent(HarnessSession& session, LiveVoiceSession& voice, TintColor tint,
                                           qreal bottomInset, QWidget* empty, QWidget* parent)
    : QWidget(parent), m_session(&session), m_voice(&voice), m_tint(tint), m_bottomInset(bottomInset), m_empty(empty)
{
    m_empty->setParent(this);
    connect(&session, &HarnessSession::changed, this, &LiveVoiceChatContent::refresh);
    connect(&voice, &LiveVoiceSession::rowsChanged, this, &LiveVoiceChatContent::refresh);
    refresh();
}

void LiveVoiceChatContent::setBottomInset(qreal inset)
{
    m_bottomInset = inset;
    if (m_chat)
        m_chat->setBottomInset(inset);
    placeEmpty();
}

// Above what the host lays over the bottom edge, where a short pane still shows it; a notice short of
// room there decides what it lets go.
void LiveVoiceChatContent::placeEmpty()
{
    // With a height of 300 and an inset of 80.4 the placeholder gets 220; an inset larger than the
    // pane gives 0 rather than a negative height.
    m_empty->setGeometry(0, 0, width(), std::max(0, height() - int(std::lround(m_bottomInset))));
}

void LiveVoiceChatContent::resizeEvent(QResizeEvent*)
{
    placeEmpty();
    if (m_chat)
        m_chat->setGeometry(rect());
}

void LiveVoiceChatContent::refresh()
{
    // Either session may be destroyed before this view; the guarded pointers are then null and the
    // last state stays.
    if (!m_session || !m_voice)
        return;
    const bool content = !m_session->items().empty() || !m_voice->rows().empty();
    if (content && !m_chat) {
        m_chat = new HarnessChatView(*m_session, m_tint, m_bottomInset, this);
        // The resize that sized this view may already have passed, so a chat view created later is
        // given its geometry here.
        m_chat->setGeometry(rect());
    }
    if (m_chat)
        m_chat->setVisible(content);
    m_empty->setVisible(!content);
}

} // namespace mirovanti
