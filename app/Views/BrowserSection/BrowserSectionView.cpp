/*
 * Lays out the browser section as a chat column with its header on the left, a drag handle, and
 * the browser surface in the remaining width. The width share lives outside the view: it is read
 * through one callback at each layout and written through another during a drag, so relayout()
 * works from the stored value. A change of the store's current session replaces the chat widget
 * and lays everything out again.
 */
#include "app/Views/BrowserSection/BrowserSectionView.h"

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Views/BrowserSection/BrowserAgentChat.h"
#include "app/Views/BrowserSection/BrowserAgentHeader.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/ResizeHandle.h"

#include <algorithm>

namespace mirovanti {

namespace {

double boundedChat(double width, double proposed)
{
    // The chat's minimum wins when both minimums don't fit: a width of 500 leaves 500 - 360 = 140,
    // which is raised to 280.
    return std::min(std::max(proposed, BrowserSectionView::chatMinimum),
                    std::max(width - BrowserSectionView::browserMinimum, BrowserSectionView::chatMinimum));
}

} // namespace

double BrowserSectionView::chatWidth(double width, double fraction)
{
    return boundedChat(width, width * fraction);
}

double BrowserSectionView::draggedFraction(double width, double fraction, double dx)
{
    const double across = std::max(width, 1.0);
    // At width 1000, share 0.4 and dx 50, the chat goes from 400 to 450 and the share becomes
    // 0.45; further drags stop at 640, or 0.64.
    return boundedChat(width, width * ((chatWidth(width, fraction) + dx) / across)) / across;
}

BrowserSectionView::BrowserSectionView(GlobalBrowser& browser, BrowserAgentSessions& sessions,
                                       std::function<double()> fraction, std::function<void(double)> setFraction,
                                       QWidget* parent)
    : QWidget(parent)
    , m_sessions(sessions)
    , m_fraction(std::move(fraction))
    , m_setFraction(std::move(setFraction))
    , m_header(new BrowserAgentHeader(sessions, true, this))
    , m_headerDivider(new PanelDivider(1, this))
    , m_handle(new ResizeHandle(
          [this](double dx) {
              m_setFraction(draggedFraction(width(), m_fraction(), dx));
              relayout();
          },
          true, this))
    , m_surface(new BrowserSurface(browser, nullptr, this))
{
    connect(&sessions, &BrowserAgentSessions::currentChanged, this, &BrowserSectionView::showCurrent);
    showCurrent();
}

void BrowserSectionView::showCurrent()
{
    HarnessSession* current = m_sessions.current();
    // A chat stays bound to one session, so only a different session needs a new widget.
    if (m_chat && &m_chat->session() == current)
        return;
    delete m_chat;
    m_chat = new BrowserAgentChat(*current, BrowserAgentChat::sessionWarmth(), this);
    relayout();
    // A child added to a parent that is already visible stays hidden until shown.
    m_chat->show();
}

void BrowserSectionView::relayout()
{
    const int chat = int(chatWidth(width(), m_fraction()));
    const int headerHeight = m_header->sizeHint().height();
    m_header->setGeometry(0, 0, chat, headerHeight);
    m_headerDivider->setGeometry(0, headerHeight, chat, 1);
    if (m_chat)
        m_chat->setGeometry(0, headerHeight + 1, chat, std::max(0, height() - headerHeight - 1));
    m_handle->setGeometry(chat, 0, ResizeHandle::stripWidth, height());
    const int surfaceX = chat + ResizeHandle::stripWidth;
    m_surface->setGeometry(surfaceX, 0, std::max(0, width() - surfaceX), height());
    m_handle->raise();
}

void BrowserSectionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

} // namespace mirovanti
