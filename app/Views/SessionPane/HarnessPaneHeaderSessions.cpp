// The header's past sessions: the popover with the compaction row and the
// picker, and reopening a chosen record.
#include "app/Views/SessionPane/HarnessPaneHeader.h"
#include "app/Harness/Session/RemoteSessionBinding.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostError.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "core/Session/SessionCore.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/SessionArchive.h"
#include "app/Style/SystemStyle.h"
#include "app/Trajectory/TrajectoryStore.h"
#include "app/Models/HarnessPaneTab.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

namespace {

// The popover is filled from one of two sources, the local archive or the host's records, and each
// source supplies its own callbacks for the picker. A local choice goes through open(), which
// prefers a conversation already open, then settles the account home if needed, and ends in
// finishOpen(), where a Claude session is resumed and other history is adopted into a new
// conversation. A remote choice selects an existing mirror or asks the host for one. Much of this
// completes later, so sessions, bindings and widgets are held through guarded pointers and tested
// again on arrival.
std::optional<int> askForArchiveProfile(const QStringList& names)
{
    QMessageBox alert;
    alert.setIcon(QMessageBox::Question);
    alert.setText(QStringLiteral("Choose an account"));
    alert.setInformativeText(
        QStringLiteral("The original account for this session could not be determined. Choose the account to continue with."));
    QPushButton* proceed = alert.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
    alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* choice = new QComboBox(&alert);
    for (const QString& name : names)
        choice->addItem(name.isEmpty() ? QStringLiteral("Default") : name);
    // QMessageBox lays itself out as a grid; the selector takes a new row at the bottom.
    if (auto* grid = qobject_cast<QGridLayout*>(alert.layout()))
        grid->addWidget(choice, grid->rowCount(), 1);
    // Runs a nested event loop until the person answers, so other events are handled meanwhile and
    // callers must recheck guarded pointers afterwards.
    alert.exec();
    // Dismissing the box by Escape counts as cancelling too, since only a click on Continue
    // passes.
    if (alert.clickedButton() != proceed)
        return std::nullopt;
    return choice->currentIndex();
}

// The account to continue a host's archived session with, asked of the
// person among the record's choices (an empty name is the default account);
// none when cancelled. The position decides: two entries may read "Default".
std::optional<RemoteSessionBinding::ChosenProfile> chooseRemoteProfile(const SessionRecord& record)
{
    QStringList names = record.profileChoices.value_or(QStringList());
    // A record that lists no choices still gets a question with one entry, the default account,
    // rather than an empty selector.
    if (names.isEmpty())
        names << QString();
    const std::optional<int> index = HarnessPaneHeader::profileChooser()(names);
    // The chooser can be replaced, so its answer is checked against the list before it is used as
    // an index.
    if (!index || *index < 0 || *index >= names.size())
        return std::nullopt;
    const QString& name = names[*index];
    // Two levels of "none" must stay apart: an empty outer result means cancelled, while a
    // ChosenProfile with an empty name means the default account. With the names "" and "work",
    // position 0 gives a profile without a name and position 1 gives "work".
    return RemoteSessionBinding::ChosenProfile {name.isEmpty() ? std::nullopt : std::optional(name)};
}

// The open conversation a Codex or agy record belongs to: the one it is the
// record of, else a top-level one that holds its engine session.
HarnessSession* openConversationOf(const SessionRecord& record, const QUuid& projectID)
{
    if (const QUuid id(record.id); !id.isNull())
        if (HarnessSession* own = HarnessSession::thread(id, projectID))
            return own;
    // Needed before the loop: a record without an engine id would otherwise compare equal to the
    // first top-level conversation that has none either, and an unrelated conversation would be
    // shown.
    if (!record.cliID)
        return nullptr;
    for (HarnessSession* conversation : HarnessSession::conversations(projectID))
        if (!conversation->parentID && conversation->cliID(record.engine) == record.cliID)
            return conversation;
    return nullptr;
}

bool isMeetingRecord(const SessionRecord& record)
{
    // Either sign is enough: the explicit flag, or the title prefix for a record whose flag is
    // absent or false.
    return record.meeting.value_or(false) || record.title.value_or(QString()).startsWith(QStringLiteral("Meet · "));
}

} // namespace

// Returns a reference to one function-local chooser shared by all headers, so assigning to it
// replaces the question for local and remote sessions alike.
HarnessPaneHeader::ProfileChooser& HarnessPaneHeader::profileChooser()
{
    static ProfileChooser chooser = askForArchiveProfile;
    return chooser;
}

// The navigation callback may be unset; the chat tab is brought forward either way.
void HarnessPaneHeader::selectAndChat(const QUuid& id)
{
    if (m_navigation.select)
        m_navigation.select(id);
    HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::chat);
}

// The first record of the same engine that matches either the conversation's own id or its engine
// session id. The result is the record's own spelling of the id, which may differ in case from the
// conversation's, so the picker can compare it with its records directly.
std::optional<QString> HarnessPaneHeader::currentRecordID() const
{
    if (!m_archive || !m_session)
        return std::nullopt;
    const HarnessProvider provider = m_session->provider();
    const QString ownID = uuidText(m_session->id);
    const std::optional<QString> engineID = m_session->cliID(provider);
    for (const SessionRecord& record : m_archive->records()) {
        if (record.engine != provider)
            continue;
        // Both engine ids must be present to count as equal; two missing ids are no match.
        if (record.id.compare(ownID, Qt::CaseInsensitive) == 0 || (record.cliID && engineID && *record.cliID == *engineID))
            return record.id;
    }
    return std::nullopt;
}

// Requires the local archive, which is read without a test here; the popover and the refresh call
// this only for projects without a host. Records of meetings and records that never ran are left
// out of the list.
HarnessSessionPicker::Inputs HarnessPaneHeader::localPickerInputs()
{
    HarnessSessionPicker::Inputs inputs;
    for (const SessionRecord& record : m_archive->records())
        if (!isMeetingRecord(record) && record.hasRun())
            inputs.records.push_back(record);
    inputs.selectedID = currentRecordID();
    // The callbacks live in the picker, so they hold the archive through a guarded pointer and the
    // project by id.
    QPointer<SessionArchive> archive(m_archive);
    const QUuid projectID = m_project.id;
    inputs.matchesSearch = [archive](const SessionRecord& record, const QString& search) {
        return archive && archive->matches(record, search);
    };
    // Needs an engine session id and a transcript still on disk; the file is looked up each time
    // the picker asks.
    inputs.isResumable = [](const SessionRecord& record) {
        return record.cliID && record.transcriptPath && QFileInfo::exists(*record.transcriptPath);
    };
    inputs.onSelect = [this](const SessionRecord& record) { open(record); };
    inputs.onRename = [archive, projectID](const SessionRecord& record, const QString& title) {
        if (archive)
            archive->rename(record, title);
        // The record's conversation takes the name too, so the header, the
        // sidebar and the next launch show the same title.
        HarnessSession* conversation = HarnessSession::thread(QUuid(record.id), projectID);
        // A Claude record's id need not be the id of the conversation that resumed it, so the one
        // holding its Claude session is tried next.
        if (!conversation && record.engine == HarnessProvider::claude && record.cliID)
            conversation = HarnessSession::holder(*record.cliID, projectID);
        if (conversation) {
            // A blank title clears the conversation's own name instead of storing an empty one.
            const QString name = title.trimmed();
            conversation->setName(name.isEmpty() ? std::nullopt : std::optional(name));
        }
    };
    inputs.onDelete = [archive](const SessionRecord& record) {
        if (archive)
            archive->delete_(record);
    };
    // Only a Claude session that some conversation of this project currently holds can be closed.
    inputs.canClose = [projectID](const SessionRecord& record) {
        return record.engine == HarnessProvider::claude && record.cliID
            && HarnessSession::holder(*record.cliID, projectID) != nullptr;
    };
    inputs.onClose = [projectID](const SessionRecord& record) {
        if (!record.cliID)
            return;
        if (HarnessSession* holder = HarnessSession::holder(*record.cliID, projectID))
            HarnessSession::close(holder->id, projectID);
    };
    // Evaluated once, as the inputs are built, so it reflects the conversation shown at that
    // moment until the next refresh of the picker.
    inputs.canOpenInTerminal = m_session && m_session->provider() == HarnessProvider::claude
        && (m_session->claudeSessionID() || followedSessionID());
    inputs.onOpenInTerminal = [this] { openInTerminal(); };
    inputs.onRescan = [archive] {
        if (archive)
            archive->refresh();
    };
    inputs.dismiss = [this] {
        if (m_popover)
            m_popover->close();
    };
    return inputs;
}

// Needs no archive: the records come from the project's sessions, and a mirrored conversation's
// UUID serves as its record id. That is why the selection, renaming and closing below all work
// from the record's id.
HarnessSessionPicker::Inputs HarnessPaneHeader::remotePickerInputs()
{
    HarnessSessionPicker::Inputs inputs;
    const QUuid projectID = m_project.id;
    inputs.records = HarnessSession::remoteRecords(projectID);
    if (m_session)
        inputs.selectedID = uuidText(m_session->id);
    inputs.matchesSearch = [](const SessionRecord& record, const QString& search) {
        const QString query = search.trimmed();
        if (query.isEmpty())
            return true;
        // The placeholder title takes part in the search, so typing "untitled" finds the records
        // that have no title.
        const QString title = record.title && !record.title->isEmpty() ? *record.title : QStringLiteral("Untitled session");
        return title.contains(query, Qt::CaseInsensitive) || record.preview.value_or(QString()).contains(query, Qt::CaseInsensitive)
            || record.model.value_or(QString()).contains(query, Qt::CaseInsensitive);
    };
    // No file test as in the local list; whether a session can continue is found out when the host
    // is asked to resume it.
    inputs.isResumable = [](const SessionRecord&) { return true; };
    inputs.onSelect = [this](const SessionRecord& record) { selectRemote(record); };
    inputs.onRename = [projectID](const SessionRecord& record, const QString& title) {
        const QUuid id(record.id);
        const QString trimmed = title.trimmed();
        // A blank title is ignored here, whereas the local list takes it as clearing the name.
        if (id.isNull() || trimmed.isEmpty())
            return;
        if (HarnessSession* conversation = HarnessSession::thread(id, projectID))
            conversation->setName(trimmed);
    };
    // Serves both deleting and closing. A record whose id is not a UUID has no conversation here,
    // so nothing happens for it.
    const auto close = [projectID](const SessionRecord& record) {
        if (const QUuid id(record.id); !id.isNull())
            HarnessSession::close(id, projectID);
    };
    inputs.onDelete = close;
    inputs.onClose = close;
    inputs.canClose = [](const SessionRecord& record) { return !QUuid(record.id).isNull(); };
    // Captured as a copy, so a rescan does not reach through the header.
    const Project project = m_project;
    inputs.onRescan = [project] { RemoteSessionLoading::retry(project); };
    inputs.dismiss = [this] {
        if (m_popover)
            m_popover->close();
    };
    inputs.isRemote = true;
    inputs.remotePhase = RemoteSessionLoading::presentation(m_project, nullptr);
    inputs.remoteHostName = RemoteSessionLoading::hostName(m_project);
    return inputs;
}

void HarnessPaneHeader::refreshPicker()
{
    // The picker belongs to the popover and the pointer is null once that is gone, so a refresh
    // with the popover closed does nothing.
    if (m_picker)
        m_picker->setInputs(isRemote() ? remotePickerInputs() : localPickerInputs());
}

void HarnessPaneHeader::showSessions()
{
    // Deleting an earlier popover takes its picker and compaction row along as children, and the
    // guarded pointers to them clear.
    delete m_popover;
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    m_popover = popover;
    // Compaction is offered only for local projects; on a host project the popover begins with the
    // picker.
    if (!isRemote() && m_session && m_session->showsCompaction()) {
        auto* row = new SessionActionRow(QStringLiteral("Compact conversation…"), QStringLiteral("archivebox"), [this] {
            // Closing schedules the deletion for the event loop instead of deleting at once, so
            // the row that is running this callback is still there when compact() is called.
            if (m_popover)
                m_popover->close();
            compact();
        }, popover);
        // Settled when the popover opens; a turn that ends while it is open does not enable the
        // row.
        row->setEnabled(canCompact());
        row->setToolTip(compactHelp());
        m_compactButton = row;
        column->addWidget(row);
        auto* divider = new QFrame(popover);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        column->addWidget(divider);
    }
    HarnessSessionPicker::Inputs inputs = isRemote() ? remotePickerInputs() : localPickerInputs();
    // Said once: the archive forgets it once shown.
    QStringList notices;
    // The exchange reads the value and clears it in one step, which is what keeps the notice from
    // appearing at the next opening.
    if (m_archive && m_archive->unreadableIndex)
        notices << QStringLiteral("The session list could not be read and was rebuilt; the old file was kept as %1.")
                       .arg(*std::exchange(m_archive->unreadableIndex, std::nullopt));
    if (m_archive && !m_archive->indexNotice.isEmpty())
        notices << std::exchange(m_archive->indexNotice, QString());
    if (m_archive)
        for (const QString& copy : std::exchange(m_archive->unreadableCopies, {}))
            notices << QStringLiteral("A saved transcript could not be read; it was kept as %1.").arg(copy);
    // The notices are joined into one line for the picker, and the same text goes to the
    // diagnostics.
    if (!notices.isEmpty()) {
        inputs.notice = notices.join(QLatin1Char(' '));
        Diagnostics::note(QStringLiteral("sessionsNotice"), *inputs.notice);
    }
    m_picker = new HarnessSessionPicker(std::move(inputs), popover);
    column->addWidget(m_picker);
    // Each showing of the local list looks for sessions the engines made meanwhile.
    if (m_archive)
        m_archive->refresh();
    // The size must be settled before the move, because the popover is aligned to the chip's right
    // edge. With a chip 30 wide and 24 high at (500, 100) and a popover 320 wide, the corner is
    // (530, 128) and the popover starts at x = 210.
    popover->adjustSize();
    const QPoint below = m_sessions->mapToGlobal(QPoint(m_sessions->width(), m_sessions->height() + 4));
    popover->move(below.x() - popover->width(), below.y());
    popover->show();
}

void HarnessPaneHeader::selectRemote(const SessionRecord& record)
{
    // A record with a conversation id is mirrored here already.
    if (const QUuid id(record.id); !id.isNull()) {
        selectAndChat(id);
        return;
    }
    // The connection is reached through the shown conversation, so a record not yet mirrored can
    // be resumed only while that conversation has a link to its host.
    const QPointer<RemoteSessionBinding> binding
        = m_session && m_session->remoteLink ? m_session->remoteLink->connection() : nullptr;
    if (!binding)
        return;
    // Later, from the event loop: the picker that called may go with its popover.
    QMetaObject::invokeMethod(
        this,
        [this, record, binding] {
            std::optional<RemoteSessionBinding::ChosenProfile> chosen;
            // The account is asked for only when the record demands it, and cancelling ends the
            // whole action. Otherwise the choice stays empty and the host decides whether it needs
            // one.
            if (record.needsProfileChoice.value_or(false) && !(chosen = chooseRemoteProfile(record)))
                return;
            resumeRemote(record, binding, chosen, true);
        },
        Qt::QueuedConnection);
}

void HarnessPaneHeader::resumeRemote(const SessionRecord& record, const QPointer<RemoteSessionBinding>& binding,
                                     const std::optional<RemoteSessionBinding::ChosenProfile>& chosen, bool mayAsk)
{
    // Tested on each entry, since the connection may have gone while the account question was
    // open.
    if (!binding)
        return;
    // Remembered now, so a failure is reported in the conversation from which the request was
    // made, even if another is shown by the time it arrives.
    const QPointer<HarnessSession> shown = m_session;
    receivedBy(this, binding->resume(record, m_project, chosen))
        .then(this,
              [this](const QPointer<HarnessSession>& mirror) {
                  if (mirror)
                      selectAndChat(mirror->id);
              })
        .onFailed(this, [this, record, binding, shown, mayAsk](const std::exception& error) {
            const auto* host = dynamic_cast<const HostError*>(&error);
            // Only this one error code from the host leads to a question; other failures, and this
            // one after an answer was already given, are reported in the conversation.
            if (mayAsk && host && host->kind() == HostError::Kind::Remote
                && host->code() == QLatin1String("session_profile_required")) {
                // The retry passes false for mayAsk, so a host that keeps refusing cannot bring
                // the question up again and again. Cancelling here ends quietly, without an error.
                if (const auto again = chooseRemoteProfile(record))
                    resumeRemote(record, binding, again, false);
                return;
            }
            if (shown)
                shown->remoteError(error);
        });
}

// Tries the cheap outcomes first: a conversation that already has the session is simply selected,
// which avoids a second conversation on the same history. Claude sessions are matched by their
// holder and only while the transcript exists; the other engines are matched by record id or
// engine session id.
void HarnessPaneHeader::open(const SessionRecord& record)
{
    if (record.engine == HarnessProvider::claude && record.cliID && record.transcriptPath
        && QFileInfo::exists(*record.transcriptPath))
        if (HarnessSession* holder = HarnessSession::holder(*record.cliID, m_project.id)) {
            selectAndChat(holder->id);
            return;
        }
    if (record.engine != HarnessProvider::claude)
        if (HarnessSession* open = openConversationOf(record, m_project.id)) {
            selectAndChat(open->id);
            return;
        }
    // A search is worth its time only for a closed record that has an engine id but no known home.
    // For example, a closed record whose provenance already names a home goes straight to
    // finishOpen().
    const bool findHome = record.isClosed && (!record.provenance || !record.provenance->home) && record.cliID;
    if (!findHome) {
        finishOpen(record);
        return;
    }
    // Which account home holds the transcript, searched off the main thread.
    const std::vector<EngineSessionHome> homes = EngineSessionHomes::current(record.engine);
    // The worker gets copies of the homes, the record and the path, and never touches the header.
    // The record's engine id can be read there unchecked because the test above required it.
    const std::optional<QString> projectPath = m_project.path;
    receivedBy(this, QtConcurrent::run([homes, record, projectPath] {
        std::vector<EngineSessionHome> holding;
        for (const EngineSessionHome& home : homes)
            if (EngineSessionDiscovery::locate(record.engine, *record.cliID, home, projectPath))
                holding.push_back(home);
        return holding;
    })).then(this, [this, homes, record](const std::vector<EngineSessionHome>& holding) {
        std::optional<EngineSessionHome> chosen;
        // Exactly one home with the transcript settles the matter. With none or several the person
        // chooses among all homes, not only those found, so the answer is an index into the full
        // list.
        if (holding.size() == 1) {
            chosen = holding.front();
        } else {
            QStringList names;
            for (const EngineSessionHome& home : homes)
                names << home.profileName.value_or(QString());
            const std::optional<int> index = profileChooser()(names);
            // The position, not the name: several homes may be called "Default".
            if (!index || *index < 0 || std::size_t(*index) >= homes.size())
                return;
            chosen = homes[std::size_t(*index)];
        }
        // The choice is written into a copy of the record as its provenance, so finishOpen()
        // receives it in the same form as a record whose home was known from the start.
        SessionRecord located = record;
        SessionProvenance provenance;
        provenance.profileID = chosen->profileID;
        provenance.profileName = chosen->profileName;
        provenance.home = chosen->path;
        located.provenance = provenance;
        finishOpen(std::move(located));
    });
}

// Preparation may change the record, so everything after it uses the prepared one. A record that
// is still a Claude session with an id is resumed live; the rest have their rows read and adopted
// as history.
void HarnessPaneHeader::finishOpen(SessionRecord record)
{
    receivedBy(this, HarnessSession::prepareArchivedSession(std::move(record), m_project))
        .then(this, [this](const HarnessSession::PreparedSession& prepared) {
            const SessionRecord& ready = prepared.record;
            if (ready.engine == HarnessProvider::claude && ready.cliID) {
                // The shown conversation is reused only while it is empty and has no Claude
                // session of its own. Otherwise a new one is made, so that existing messages are
                // not mixed with the resumed session.
                HarnessSession* target = m_session && m_session->items().empty() && !m_session->claudeSessionID()
                    ? m_session.data()
                    : (m_navigation.newSession ? &m_navigation.newSession() : nullptr);
                if (!target)
                    return;
                target->resume(*ready.cliID, ready.provenance, ready.transcriptPath);
                // The trajectory is moved to the same session, so that it does not stay on the one
                // it followed before.
                if (m_trajectory)
                    m_trajectory->follow(*ready.cliID);
                HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::chat);
                return;
            }
            // The archive's saved copy comes first. Only without one is the transcript read, and
            // its rows are then saved before they are adopted, so a later reopening can use the
            // copy.
            if (auto saved = m_archive ? m_archive->savedTranscript(ready.id) : std::nullopt) {
                adoptInto(ready, std::move(*saved), prepared.note);
                return;
            }
            if (!m_archive)
                return;
            receivedBy(this, m_archive->transcript(ready))
                .then(this, [this, ready, note = prepared.note](const std::vector<HarnessItem>& rows) {
                    // The archive is tested again because reading the transcript finishes later;
                    // the rows are adopted even if it has gone.
                    if (m_archive)
                        m_archive->saveCopy(ready.id, rows);
                    adoptInto(ready, rows, note);
                });
        });
}

// Adopted history goes into a new conversation each time, so the shown one is left as it is.
// Without a way to make one, nothing is opened.
void HarnessPaneHeader::adoptInto(const SessionRecord& record, std::vector<HarnessItem> rows,
                                  const std::optional<QString>& note)
{
    if (!m_navigation.newSession)
        return;
    HarnessSession& target = m_navigation.newSession();
    target.adopt(record, std::move(rows));
    // The note from preparation follows the adopted rows, so it reads as the last entry. It is
    // appended before archiveSession() runs, so the session is archived with the note already in
    // it.
    if (note) {
        SessionCore& core = target.core();
        core.append(HarnessItem(core.nextID(), HarnessItem::Kind::note, *note));
        target.archiveSession(true);
    }
    HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::chat);
}

} // namespace mirovanti
