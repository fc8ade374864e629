/*
 * Puts the Changes content in a side card and ties it to the ChangesModel of one project and path.
 * Data flows one way: the model's changed signal runs refresh(), which hands the content a fresh
 * snapshot. What the person does flows back through the Actions callbacks, which reach the model
 * by a guarded pointer. Showing and hiding the panel start and stop the model's automatic refresh,
 * and the place last looked at waits in a shared table for the next panel with the same key.
 */
#include "app/Views/ChangesCard/HarnessChangesPanel.h"

#include "app/Changes/ChangesModel.h"
#include "app/Changes/ChangesPanelData.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Changes/ChangesPanel.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Widgets/SymbolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mirovanti {

HarnessChangesPanel::HarnessChangesPanel(ProjectStore& store, const Project& project, const QString& path,
                                         PanelBinding isExpanded, PanelBinding isWide, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_project(project)
    , m_isExpanded(std::move(isExpanded))
    , m_isWide(std::move(isWide))
    , m_model(&ChangesModel::model(project, path))
    , m_frame(new SideCardFrame(this))
{
    setAccessibleName(QStringLiteral("Changes"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_frame);

    QWidget* header = m_frame->headerWidget();
    m_frame->header()->addWidget(new SymbolView(QStringLiteral("arrow.triangle.pull"), 10, header), 0,
                                 Qt::AlignVCenter);
    auto* title = new QLabel(QStringLiteral("Changes"), header);
    title->setFont(systemFont(11.5, QFont::DemiBold));
    // Keeps the title from being squeezed when the header is short of room.
    title->setMinimumWidth(title->sizeHint().width());
    m_frame->header()->addWidget(title);
    m_frame->addGap();
    // The wide and folded states live in the bindings handed in; the buttons only write to them.
    m_wide = m_frame->addWidenToggle(m_isWide.get(), QStringLiteral("Give Changes most of the pane"),
                                     systemColor(project.tint, palette()), [this](bool wide) { m_isWide.set(wide); });
    m_fold = m_frame->addFoldButton(QStringLiteral("Fold away the changes"), [this] { m_isExpanded.set(false); });

    // Each action goes to the model as it is when the action runs; a model replaced meanwhile gets none.
    QPointer<ChangesModel> model = m_model;
    ChangesPanelContent::Actions actions;
    actions.refresh = [model] {
        if (model)
            model->refresh();
    };
    actions.clearError = [model] {
        if (model)
            model->clearError();
    };
    // Looks the project up at the click, so the window opens on its present state. The panel's own
    // copy serves if the store no longer has it.
    actions.settings = [this] {
        const std::optional<Project> current = m_store.project(m_project.id);
        ProjectSettingsWindows::shared().show(current.value_or(m_project), m_store, ProjectSettingsSection::clis);
    };
    actions.merge = [model] {
        if (model)
            model->merge();
    };
    actions.createPR = [model] {
        if (model)
            model->createPR();
    };
    // With the model gone the caller still gets a finished future, here with an empty text, and
    // need not treat that case apart. loadLog does the same.
    actions.diff = [model](const ChangedFile& file) {
        return model ? model->diff(file) : QtFuture::makeReadyFuture(QString());
    };
    actions.loadLog = [model](const PRCheck& check) {
        return model ? model->loadLog(check) : QtFuture::makeReadyFuture();
    };
    actions.sendCheck = [model](const PRCheck& check) {
        if (model)
            model->sendToAgent(model->fixRequest(check));
    };
    actions.sendComment = [model](const PRReviewComment& comment) {
        if (model)
            model->sendToAgent(model->fixRequest(comment));
    };
    actions.setMergeMethod = [model](MergeMethod method) {
        if (model)
            model->setMergeMethod(method);
    };
    m_content = new ChangesPanelContent(std::move(actions), ChangesTab::changes, m_model->mergeMethod(), m_frame);
    // The content only reports a pressed tab. This host has no say of its own in it, so the signal
    // goes straight back to setTab().
    connect(m_content, &ChangesPanelContent::tabChanged, m_content, &ChangesPanelContent::setTab);
    m_frame->body()->addWidget(m_content, 1);

    connect(m_model, &ChangesModel::changed, this, &HarnessChangesPanel::refresh);
    // Comes before restore() below, so that the place is put back on content that already has its
    // data.
    refresh();
    // The pane makes a card anew when it moves it between its sheet and its column: the new one shows
    // what the last one on this folder showed.
    m_placeKey = uuidText(project.id) + QLatin1Char('\n') + path;
    if (const auto shown = lastPlaces().constFind(m_placeKey); shown != lastPlaces().constEnd())
        m_content->restore(*shown);
}

// The content is a child and still alive here, so its place can be read. setOnScreen(false) has to
// be called by hand: once this destructor is done, a hide no longer reaches this class's
// hideEvent().
HarnessChangesPanel::~HarnessChangesPanel()
{
    lastPlaces().insert(m_placeKey, m_content->place());
    setOnScreen(false);
}

QHash<QString, ChangesPanelContent::Place>& HarnessChangesPanel::lastPlaces()
{
    // Lasts as long as the process, with one entry per key; a later panel with the same key
    // overwrites it.
    static QHash<QString, ChangesPanelContent::Place> places;
    return places;
}

std::optional<int> HarnessChangesPanel::count(const ChangesModel& model)
{
    const int files = int(model.files().size());
    // No files gives no number rather than 0; three files give 3.
    return files >= 1 ? std::optional(files) : std::nullopt;
}

void HarnessChangesPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setOnScreen(true);
    // Needed though the content may be up to date: calls made while hidden leave out the
    // diagnostics.
    refresh();
}

void HarnessChangesPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    setOnScreen(false);
}

void HarnessChangesPanel::setOnScreen(bool onScreen)
{
    // Acts on a change only, so starts and stops of the automatic refresh stay paired, even when
    // the destructor follows a hide.
    if (onScreen == m_onScreen || !m_model)
        return;
    m_onScreen = onScreen;
    Diagnostics::note(QStringLiteral("changesCardShown"), onScreen ? QStringLiteral("yes") : QStringLiteral("no"));
    if (onScreen) {
        m_model->startAutoRefresh();
        m_model->refresh();
    } else {
        m_model->stopAutoRefresh();
    }
}

// Updates the content also while hidden, so it is current when shown; only the diagnostics wait
// until the panel is visible.
void HarnessChangesPanel::refresh()
{
    if (!m_model)
        return;
    m_content->setData(ChangesPanelData::of(*m_model));
    m_content->setMergeMethod(m_model->mergeMethod());
    if (!isVisible())
        return;
    QStringList files;
    for (const ChangedFile& file : m_model->files())
        files << file.path;
    Diagnostics::note(QStringLiteral("changesCard"),
                      toString(m_content->tab()) + QStringLiteral(": ") + files.join(QStringLiteral(", ")));
    // Noted with an empty text when no operation is under way, so an earlier one does not stand as
    // the latest.
    Diagnostics::note(QStringLiteral("changesCardOperation"),
                      m_model->operation() ? gitOperationNote(*m_model->operation()) : QString());
}

ChangesModel* HarnessChangesPanel::model() const
{
    return m_model;
}

} // namespace mirovanti
