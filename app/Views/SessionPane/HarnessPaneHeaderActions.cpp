// The header's actions on the shown conversation: the export menu, copying
// with its acknowledgement, the hand-off to a new session or to a teammate,
// opening the Claude session in a terminal, and compaction.
#include "app/Views/SessionPane/HarnessPaneHeader.h"

#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/ShellQuote.h"
#include "app/Harness/Parts/CompactActivity.h"
#include "core/Harness/CompactionPolicy.h"
#include "app/Harness/Chat/HarnessExport.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Handoff/HandoffSender.h"
#include "app/Views/Handoff/HandoffTeammatesMenu.h"
#include "app/Store/ProjectStore.h"
#include "app/Trajectory/TrajectoryStore.h"
#include "app/System/AppActions.h"
#include "app/Models/HarnessPaneTab.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>

namespace mirovanti {

namespace {

// Each action here works on the conversation the header shows at the moment it runs, so the
// session pointer is checked again at that point and not only when a menu is built. Text taken
// from the conversation goes through one copy routine, which also drives the short acknowledgement
// on the chips. The hand-off and the terminal launch read what they need first, then switch the
// tab or the project's view. Compaction finishes later and reports through a feedback text that
// clears itself. The constant below is shared by the test for whether compaction is possible and
// by the compaction itself, so both judge by the same number of rows.
constexpr int headerKeepRootRows = 120;

// A Claude session id of the engine's own form: a UUID, or a short word of
// letters, digits, "_" and "-". Anything else never reaches a command line.
bool isClaudeSessionID(const QString& id)
{
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    // A plain hyphenated UUID also fits the word pattern; the parse additionally admits the braced
    // form. An id such as "a b" fails both.
    return !QUuid(id).isNull() || word.match(id).hasMatch();
}

} // namespace

// Enabled states and the session id are settled while the menu is built, so it has to be built
// anew for each showing. The entries that read the conversation test the pointer again, since it
// can go away while the menu is open.
QMenu* HarnessPaneHeader::buildExportMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool hasRows = m_session && !m_session->items().empty();
    const auto item = [&](const QString& title, bool enabled, std::function<void()> action) {
        QAction* entry = menu->addAction(title);
        entry->setEnabled(enabled);
        connect(entry, &QAction::triggered, this, [action = std::move(action)] { action(); });
    };
    item(QStringLiteral("Copy Session as Markdown"), hasRows, [this] {
        if (m_session)
            copy(HarnessExport::markdown(*m_session, m_project));
    });
    item(QStringLiteral("Copy Session as JSON"), hasRows, [this] {
        if (m_session)
            copy(HarnessExport::json(*m_session, m_project));
    });
    item(QStringLiteral("Continue in a New Session"), hasRows, [this] { handOff(); });
    HandoffTeammatesMenu::add(*menu, m_session, m_project, HandoffSender::shared());
    menu->addSeparator();
    // The conversation's own Claude id wins; the id the project's trajectory follows stands in
    // only when the conversation has none. The entry captures the value, so it copies the id that
    // was current when the menu opened.
    const std::optional<QString> sessionID = m_session && m_session->claudeSessionID() ? m_session->claudeSessionID()
                                                                                       : followedSessionID();
    item(QStringLiteral("Copy Session ID"), sessionID.has_value(), [this, sessionID] {
        if (sessionID)
            copy(*sessionID);
    });
    const auto followed = m_trajectory ? m_trajectory->selectedSession() : std::nullopt;
    item(QStringLiteral("Show Transcript in File Manager"), followed.has_value(), [followed] {
        if (followed)
            AppActions::revealInFileManager(followed->url);
    });
    return menu;
}

// Null once the menu has closed, because it deletes itself on close and the guarded pointer
// clears.
QMenu* HarnessPaneHeader::exportMenu() const
{
    return m_exportMenu;
}

void HarnessPaneHeader::showExport()
{
    delete m_exportMenu;
    m_exportMenu = buildExportMenu();
    m_exportMenu->popup(m_export->mapToGlobal(QPoint(0, m_export->height() + 4)));
}

// Empty text leaves both the clipboard and the acknowledgement as they were.
void HarnessPaneHeader::copy(const QString& text)
{
    if (text.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    m_didCopy = true;
    refreshChips();
    // Each copy's own timer ends the acknowledgement; a later copy does not extend it.
    QTimer::singleShot(1400, this, [this] {
        m_didCopy = false;
        refreshChips();
    });
}

// The hand-off text is taken from the shown conversation before a new one is made, because making
// one may point this header at another session. The full text goes to the clipboard, while only
// the draft is placed in the new conversation, unsent.
void HarnessPaneHeader::handOff()
{
    if (!m_session || !m_navigation.newSession)
        return;
    const HarnessExport::Handoff handoff = HarnessExport::handoff(*m_session, m_project);
    // Without a draft nothing happens at all: the clipboard stays untouched and no empty
    // conversation is created.
    if (handoff.draft.isEmpty())
        return;
    copy(handoff.full);
    HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::chat);
    HarnessSession& next = m_navigation.newSession();
    next.setDraft(handoff.draft);
    next.requestFocus();
}

void HarnessPaneHeader::openInTerminal()
{
    if (!m_session || m_session->provider() != HarnessProvider::claude)
        return;
    const std::optional<QString> sessionID = m_session->claudeSessionID() ? m_session->claudeSessionID()
                                                                          : followedSessionID();
    if (!sessionID || !isClaudeSessionID(*sessionID))
        return;
    const QString command = QStringLiteral("claude --resume ") + shellQuoted(*sessionID);
    // The header keeps its own copy of the project, so the store is asked whether the project
    // still exists before a session is added to it.
    if (!m_store.project(m_project.id))
        return;
    // The title is the command's first word, made unique in the project by the store.
    m_store.addSession(SessionSpec::Kind::command(command), QStringLiteral("claude"), std::nullopt, m_project.id);
    m_store.setViewMode(ProjectViewMode::agent, m_project.id);
    HarnessPanels::shared().setOpen(HarnessPanels::Panel::terminal, true, m_session->id);
}

bool HarnessPaneHeader::canCompact() const
{
    // A running turn or a compaction already under way rules out another one. Otherwise the policy
    // must find a cut that respects the 120-row setting.
    if (!m_session || m_session->isBusy() || CompactActivity::shared().compacting().contains(m_session->id))
        return false;
    return CompactionPolicy::boundary(m_session->items(), headerKeepRootRows).has_value();
}

QString HarnessPaneHeader::compactHelp() const
{
    if (canCompact())
        return QStringLiteral("Move older messages to the archive on disk");
    if (m_session && m_session->isBusy())
        return QStringLiteral("Wait for the current turn to finish");
    return QStringLiteral("Not long enough to compact yet");
}

void HarnessPaneHeader::compact()
{
    // Does not ask canCompact() itself: the popover's row is disabled instead, and a call that
    // finds nothing to move ends in the "Nothing to compact" feedback.
    if (!m_session)
        return;
    receivedBy(this, m_session->performCompact(headerKeepRootRows)).then(this, [this](bool compacted) {
        m_compactFeedback = compacted ? QStringLiteral("Compacted") : QStringLiteral("Nothing to compact");
        refreshChips();
        // The result stays for 1.6 seconds. Using the header as the timer's context drops the
        // callback if the header is destroyed first.
        QTimer::singleShot(1600, this, [this] {
            m_compactFeedback.reset();
            refreshChips();
        });
    });
}

} // namespace mirovanti
