/*
 * Builds the chat column of an open design around one session and guards it by the state of the
 * design's folder. The constructor stacks a header or plain back row, the transcript, and the
 * bottom parts, then starts watching the session's working path. From then on each change of the
 * folder decides whether the composer accepts input, and Escape leads back through the same
 * callback as the back button.
 */
#include "app/Views/DesignStudio/DesignAgentChat.h"

#include "app/Design/DesignArtboardList.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Views/DesignStudio/DesignAgentHeader.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/DesignStudio/DesignTurnGuardBanner.h"
#include "app/Widgets/PanelDivider.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The three classes share no text-input base below QWidget and QFrame, so each is tested for; a
// null widget gives false.
bool isTextInput(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget);
}

} // namespace

DesignAgentChat::DesignAgentChat(DesignWorkspace& workspace, DesignAgentSessions* sessions, HarnessSession& session,
                                 bool sectionVisible, std::function<void()> onBack, Warmth warmth,
                                 bool allowsLegacyDeletion, std::function<QStringList()> protectedFolders,
                                 QWidget* parent)
    : AgentChatColumn(session, TintColor::pink, QStringLiteral("designAgentChat"), std::move(warmth), parent)
    , m_sectionVisible(sectionVisible)
    , m_onBack(std::move(onBack))
{
    // A click on the column itself takes the focus out of a text field, after which Escape can
    // leave the design.
    setFocusPolicy(Qt::ClickFocus);
    auto* top = new QWidget(this);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(12, 12, 12, 12);
    if (sessions) {
        m_header = new DesignAgentHeader(workspace, *sessions, [this] { m_onBack(); }, allowsLegacyDeletion,
                                         std::move(protectedFolders), top);
        topRow->addWidget(m_header);
    } else {
        m_backRow = top;
        auto* back = new QPushButton(symbolIcon(QStringLiteral("chevron.left")), QStringLiteral("Back to Projects"), top);
        back->setFlat(true);
        connect(back, &QPushButton::clicked, this, [this] { m_onBack(); });
        topRow->addWidget(back);
        // With no design selected the row reads "Design".
        const std::optional<DesignProject> project = workspace.store().selectedProject();
        m_backRowName = new QLabel(project ? project->name : QStringLiteral("Design"), top);
        m_backRowName->setTextFormat(Qt::PlainText);
        m_backRowName->setFont(systemFont(13, QFont::DemiBold));
        topRow->addWidget(m_backRowName);
        topRow->addStretch(1);
    }
    column()->addWidget(top);
    column()->addWidget(new PanelDivider(1, this));

    addTranscript({QStringLiteral("paintbrush.pointed"), QStringLiteral("Design together"),
                   QStringLiteral("Shape screens, layouts, and motion together.")});

    m_account = new QLabel(this);
    m_account->setTextFormat(Qt::PlainText);
    m_account->setFont(systemFont(11));
    m_account->setForegroundRole(QPalette::PlaceholderText);
    // Ignoring the text's own width keeps a long status from forcing the column wider.
    m_account->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_banner = new DesignTurnGuardBanner(session, this);
    addBottom(QMargins(10, 6, 10, 10), {m_account, m_banner});
    m_folder = new DesignArtboardList(session.workingPath(), this);
    connect(m_folder, &DesignArtboardList::changed, this, &DesignAgentChat::followFolder);
    // A folder already gone when the chat opens sends no change, so the state is checked once by
    // hand.
    followFolder();
}

void DesignAgentChat::followFolder()
{
    const bool gone = session().goneDesignFolder().has_value();
    // Runs in both directions: a folder that comes back turns the composer on again, but nothing
    // here restarts the session.
    composer()->setEnabled(!gone);
    if (!gone)
        return;
    session().cancelPrewarm();
    session().stop(true);
}

void DesignAgentChat::refreshParts()
{
    m_account->setText(session().designAccountStatus());
}

void DesignAgentChat::keyPressEvent(QKeyEvent* event)
{
    // Escape stays without effect here while a text field has the focus or a modal dialog is open.
    if (event->key() == Qt::Key_Escape && m_sectionVisible && !isTextInput(QApplication::focusWidget())
        && !QApplication::activeModalWidget()) {
        // Accepted before the callback, and nothing of this object is used after it.
        event->accept();
        m_onBack();
        return;
    }
    // An ignored key event travels on to the parent widget.
    event->ignore();
}

} // namespace mirovanti
