/*
 * Builds the page that removes a project and keeps its count of what will close up to date.
 * refresh() rewrites the labels on a timer and on the store's signals, taking the numbers from
 * countLine(). The Remove button only leads to confirm(), whose alert reports back by signal; the
 * project leaves the store when its destructive button is clicked, and the settings close after
 * that.
 */
#include "app/Views/ProjectSettings/ProjectSettingsRemoval.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Views/ProjectSettings/ProjectSettingsView.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Widgets/Alerts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

const QString kRemovalFooter = QStringLiteral("Sessions will close. The project folder and its files will stay on disk.");

} // namespace

ProjectSettingsRemoval::ProjectSettingsRemoval(ProjectSettingsView& view, QWidget* parent)
    : SettingsForm(parent)
    , m_view(view)
    , m_projectID(view.projectID())
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* card = new SettingsCard;
    auto* body = new QWidget;
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(new ProjectSettingsTile(QStringLiteral("trash"), systemColor(TintColor::red, palette())), 0,
                   Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    m_title = projectSettingsPlainLabel(QString(), 13, QFont::Normal, false);
    m_title->setWordWrap(true);
    m_counts = projectSettingsPlainLabel(QString(), 11.5, QFont::Normal, true);
    m_counts->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_counts);
    top->addLayout(texts, 1);
    content->addLayout(top);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_keep = new ProjectSettingsPillButton(QStringLiteral("Keep"));
    connect(m_keep, &QAbstractButton::clicked, this,
            [this] { m_view.navigate(ProjectSettingsSection::general); });
    m_remove = new ProjectSettingsPillButton(QStringLiteral("Remove Project…"), {},
                                             systemColor(TintColor::red, palette()));
    // The General project is built in and cannot be removed.
    m_remove->setEnabled(m_projectID != m_view.store().general().id);
    connect(m_remove, &QAbstractButton::clicked, this, &ProjectSettingsRemoval::confirm);
    buttons->addWidget(m_keep);
    buttons->addWidget(m_remove);
    content->addLayout(buttons);

    card->addWidget(body);
    column->addWidget(card);
    column->addWidget(settingsCaption(kRemovalFooter));
    addSection(section);

    // Sessions and threads open and close without the store hearing of it: counted again every second.
    auto* recount = new QTimer(this);
    recount->setInterval(1000);
    connect(recount, &QTimer::timeout, this, &ProjectSettingsRemoval::refresh);
    recount->start();
    connect(&m_view.store(), &ProjectStore::projectsChanged, this, &ProjectSettingsRemoval::refresh);
    connect(&m_view.store(), &ProjectStore::generalChanged, this, &ProjectSettingsRemoval::refresh);
    // Both labels were made empty, so the first text comes from here and not a second later from
    // the timer.
    refresh();
}

QString ProjectSettingsRemoval::countLine() const
{
    const std::optional<Project> project = m_view.store().project(m_projectID);
    // Sessions come from two places: those stored in the project and the open conversations
    // without a parent. With 2 stored, 1 open conversation without a parent, 3 with one and 1
    // closed, the line says 3 sessions and 3 threads.
    qsizetype sessions = project ? qsizetype(project->sessions.size()) : 0;
    qsizetype threads = 0;
    for (const HarnessSession* conversation : HarnessSession::conversations(m_projectID)) {
        if (conversation->isClosed)
            continue;
        ++(conversation->parentID ? threads : sessions);
    }
    return QStringLiteral("Closes %1 sessions and %2 threads. Worktrees and Git history are not touched.")
        .arg(sessions)
        .arg(threads);
}

void ProjectSettingsRemoval::refresh()
{
    // Once the project has gone the labels keep their last text; the timer may still fire until
    // the page is deleted.
    const std::optional<Project> project = m_view.store().project(m_projectID);
    if (!project)
        return;
    m_title->setText(QStringLiteral("Remove ") + project->name + QStringLiteral(" from Mirovanti"));
    m_counts->setText(countLine());
}

void ProjectSettingsRemoval::confirm()
{
    // One alert at a time. The alert deletes itself on closing, which clears this QPointer and
    // lets the button ask again.
    if (m_confirmation)
        return;
    m_confirmation = makeWarningAlert(QStringLiteral("Remove this project from Mirovanti?"), kRemovalFooter, this);
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = m_confirmation->addButton(QStringLiteral("Remove Project"), QMessageBox::DestructiveRole);
    markDestructiveButtons(m_confirmation);
    // open() returns at once, so the answer arrives here. Anything but the destructive button
    // leaves the project alone.
    connect(m_confirmation, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
        if (clicked != remove)
            return;
        // The ID and the store are taken before the removal, so the close that follows does not
        // read them from a page whose project has gone. ProjectSettingsView::projectChanged() also
        // closes the panel when its project is missing, so the same close may be asked for twice.
        const QUuid id = m_projectID;
        ProjectStore& store = m_view.store();
        store.removeProject(id);
        ProjectSettingsWindows::shared().close(id);
    });
    m_confirmation->open();
}

} // namespace mirovanti
