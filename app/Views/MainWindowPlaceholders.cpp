/*
 * Shows a project's current conversation as a plain list with a HarnessComposer under it.
 * followSelection() binds the pane to a session: it runs at construction and whenever
 * HarnessThreads reports a new revision, and replaces the composer when the session differs. From
 * then on the session's changed signal drives refreshTranscript(), which rebuilds the list. Text
 * sent from the composer goes to the session it was made for.
 */
#include "Views/MainWindowPlaceholders.h"

#include "Diagnostics/Diagnostics.h"
#include "Harness/HarnessSession.h"
#include "Harness/HarnessThreads.h"
#include "Shell/AppFonts.h"
#include "Shell/Symbols.h"
#include "Shell/SystemStyle.h"
#include "Store/ProjectStore.h"
#include "Views/HarnessComposer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

PlaceholderSessionPane::PlaceholderSessionPane(
    ProjectStore& store, const Project& project, BrainPresentation* brainPresentation, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_projectID(project.id)
    , m_brainPresentation(brainPresentation)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Kept as a member because followSelection() appends each new composer to it, under the
    // transcript.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(12, 12, 12, 12);
    m_body->setSpacing(8);
    m_transcript = new QListWidget(this);
    m_transcript->setFrameShape(QFrame::NoFrame);
    m_transcript->viewport()->setAutoFillBackground(false);
    m_transcript->setWordWrap(true);
    m_transcript->setSpacing(6);
    m_transcript->setFont(systemFont(13));
    m_transcript->setSelectionMode(QAbstractItemView::NoSelection);
    m_transcript->setAccessibleName(QStringLiteral("Transcript"));
    m_body->addWidget(m_transcript, 1);
    column->addLayout(m_body, 1);

    // Another conversation of the project may become the selected one.
    connect(
        &HarnessThreads::shared(), &HarnessThreads::revisionChanged, this, &PlaceholderSessionPane::followSelection);
    // Builds the first composer and fills the transcript; the constructor itself does neither.
    followSelection();
}

void PlaceholderSessionPane::followSelection()
{
    // Looked up by ID each time, so the project's current values are used. If the store no longer
    // has it, the pane stays as it was.
    const auto project = m_store.project(m_projectID);
    if (!project)
        return;
    HarnessSession& current = HarnessSession::session(*project);
    // A revision that leaves the selection alone ends here and keeps the composer as it is.
    if (m_session == &current)
        return;
    // Without this, the former session's changes would go on rebuilding the list. The pointer is
    // null if that session has been destroyed, and there is nothing to undo then.
    if (m_session)
        m_session->disconnect(this);
    m_session = &current;
    if (m_composer) {
        // It may be handling the event that changed the selection.
        m_composer->hide();
        m_composer->deleteLater();
    }
    HarnessComposer::Inputs inputs;
    inputs.tint = systemColor(project->tint, palette());
    inputs.brainPresentation = m_brainPresentation;
    // A guarded copy rather than m_session: the composer being replaced keeps its own target, and
    // sending does nothing once that session is gone.
    QPointer<HarnessSession> target = m_session;
    inputs.onSend = [target](const QString& text) {
        if (target)
            target->send(text, false);
    };
    m_composer = new HarnessComposer(current, inputs, this);
    m_body->addWidget(m_composer);
    connect(m_session, &HarnessSession::changed, this, &PlaceholderSessionPane::refreshTranscript);
    refreshTranscript();
    // While the pane is hidden the focus is left to showEvent().
    if (isVisible())
        m_composer->setFocused();
}

void PlaceholderSessionPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_composer->setFocused();
}

void PlaceholderSessionPane::refreshTranscript()
{
    if (!m_session)
        return;
    // Everything is rebuilt on each change; clear() also deletes the old items, which the list
    // owns.
    m_transcript->clear();
    QString last;
    for (const HarnessItem& row : m_session->items()) {
        QString text;
        switch (row.kind()) {
        case HarnessItem::Kind::user:
            text = QStringLiteral("You: ") + row.text();
            break;
        case HarnessItem::Kind::assistant:
            text = row.text();
            break;
        case HarnessItem::Kind::tool:
            text = QStringLiteral("• ") + row.name() + u' ' + row.summary();
            break;
        case HarnessItem::Kind::note:
            text = QStringLiteral("— ") + row.text();
            break;
        // These rows are passed over: `continue` goes on with the loop, so they get no item and do
        // not count as the last row.
        case HarnessItem::Kind::context:
        case HarnessItem::Kind::thinking:
            continue;
        }
        auto* item = new QListWidgetItem(text.trimmed(), m_transcript);
        if (row.kind() != HarnessItem::Kind::assistant && row.kind() != HarnessItem::Kind::user)
            item->setForeground(labelColor(LabelLevel::secondary, palette()));
        // The last row shown, not the last in the session: with an assistant row followed by a
        // thinking row, the assistant's text is noted. It stays empty when no row is shown.
        last = text.trimmed();
    }
    m_transcript->scrollToBottom();
    Diagnostics::note(QStringLiteral("transcript"), last);
}

} // namespace mirovanti
