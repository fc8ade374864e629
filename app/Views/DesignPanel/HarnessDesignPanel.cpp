/*
 * Shows the design linked to a project in a side panel, or a small card when folded. Choosing in a
 * picker saves the link, a refresh reloads the designs and may link one by itself, and both lead
 * to preparing a preview folder. These steps are asynchronous and write their results to members
 * such as m_error, m_unlinked and m_previewRoot, from which redraw() updates the widgets. The
 * flags m_saving and m_refreshing keep a second save or reload from overlapping the first.
 */
#include "app/Views/DesignPanel/HarnessDesignPanel.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/DesignPanel/HarnessDesignPreview.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QVBoxLayout>
#include <memory>

namespace mirovanti {

namespace {

// Runs `done` on the panel's thread with the failure's text, or none on success.
void whenDesignStepEnds(QFuture<void> step, QObject* context, std::function<void(std::optional<QString>)> done)
{
    // The three continuations each need the callback, so they share one copy. It must not throw:
    // an exception from the success call would reach the failure handlers below and run it a
    // second time.
    auto shared = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    receivedBy(context, step).then(context, [shared] { (*shared)(std::nullopt); })
        .onFailed(context, [shared](const std::exception& error) { (*shared)(QString::fromUtf8(error.what())); })
        .onFailed(context, [shared] { (*shared)(QStringLiteral("Design operation unavailable on this host.")); });
}

QFuture<void> designStepDone()
{
    // Already finished, so callers can chain on it even when there was nothing to do.
    return QtFuture::makeReadyFuture();
}

// A promise the panel finishes when the steps it chains have ended.
struct DesignSteps {
    // QPromise cannot be copied, but the callbacks that capture these steps are. The shared
    // pointer lets the copies finish the same promise, and each path through a step has to end in
    // finish().
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    DesignSteps() { promise->start(); }
    QFuture<void> future() const { return promise->future(); }
    void finish() const { promise->finish(); }
};

} // namespace

HarnessDesignPanel::HarnessDesignPanel(const Project& project, PanelBinding isExpanded, PanelBinding isWide,
                                       Services services, std::function<QWidget*()> makeCard, QWidget* parent)
    : QWidget(parent)
    , m_project(project)
    , m_isExpanded(std::move(isExpanded))
    , m_isWide(std::move(isWide))
    , m_services(std::move(services))
    , m_makeCard(std::move(makeCard))
{
    setAccessibleName(QStringLiteral("Design"));
    // Comes before the connections and the timer, whose handlers use the widgets made here.
    build();
    if (DesignWorkspace* workspace = m_services.workspace) {
        // One store change can alter both the list and the chosen design, so the pickers are
        // redrawn and the preview is checked.
        connect(&workspace->store(), &DesignProjectStore::changed, this, [this] {
            redraw();
            selectedChanged();
        });
    }
    m_ticks.setInterval(tickInterval);
    connect(&m_ticks, &QTimer::timeout, this, &HarnessDesignPanel::tick);
    if (m_services.ticks)
        m_ticks.start();
    // Once on screen: a refresh, and the preview of the design shown.
    QTimer::singleShot(0, this, [this] {
        refresh();
        selectedChanged();
    });
}

std::optional<QUuid> HarnessDesignPanel::chosenID() const
{
    // When linkedID is supplied its answer replaces the project's own field, even if that answer
    // is none. The saved selection comes into play just when no link is found.
    const std::optional<QUuid> linked = m_services.linkedID ? m_services.linkedID() : m_project.designProjectID;
    if (linked)
        return linked;
    return m_services.savedSelection ? m_services.savedSelection() : std::nullopt;
}

std::optional<DesignProject> HarnessDesignPanel::selectedProject() const
{
    const std::optional<QUuid> chosen = chosenID();
    if (!chosen || !m_services.workspace)
        return std::nullopt;
    // The store is searched before the older designs, so its entry wins if an id is in both. An id
    // found in neither counts as no selection.
    for (const DesignProject& design : m_services.workspace->store().projects())
        if (design.id == *chosen)
            return design;
    for (const DesignProject& design : m_unlinked)
        if (design.id == *chosen)
            return design;
    return std::nullopt;
}

void HarnessDesignPanel::tick()
{
    // A folded panel does not poll, and a reload is kept away from a link that is being saved.
    if (m_isExpanded.get() && !m_saving)
        refresh();
}

void HarnessDesignPanel::setError(const std::optional<QString>& error)
{
    m_error = error;
    redraw();
}

QFuture<void> HarnessDesignPanel::select(const std::optional<QUuid>& designID)
{
    // A choice made during a save is dropped, and the returned future is already finished. The
    // redraw below disables the pickers until the save ends.
    if (m_saving || !m_services.workspace)
        return designStepDone();
    m_saving = true;
    redraw();
    std::optional<WorkDesignContext> context =
        designID ? m_services.workspace->store().context(*designID) : std::nullopt;
    std::optional<QString> legacyRoot;
    for (const DesignProject& legacy : m_unlinked) {
        if (!designID || legacy.id != *designID)
            continue;
        // An older design gets a context built here from its source folder, replacing whatever the
        // store returned for that id.
        legacyRoot = m_services.sourceRoot(legacy);
        context = WorkDesignContext(m_project.id, m_services.hostID, m_services.resolvedWorkRoot, legacy.id, legacyRoot);
        break;
    }
    DesignSteps steps;
    // m_saving is cleared before setError() redraws, or the pickers would stay disabled. A failure
    // is shown in the panel, while the future finishes normally either way.
    const auto end = [this, steps](const std::optional<QString>& failure) {
        m_saving = false;
        setError(failure);
        selectedChanged();
        steps.finish();
    };
    // An id without a context cannot be linked. No id at all is valid and passes an empty context
    // on, which is how "Choose a design" is saved.
    if (designID && !context) {
        end(WorkDesignCatalog::Failure::unavailable().message());
        return steps.future();
    }
    whenDesignStepEnds(m_services.setDesignProject(context, legacyRoot), this, end);
    return steps.future();
}

QFuture<void> HarnessDesignPanel::refresh()
{
    if (!m_services.workspace)
        return designStepDone();
    // One asked for while another runs ends with it: never "done" before the reading is.
    if (m_refreshing)
        return m_refresh;
    m_refreshing = true;
    DesignSteps steps;
    m_refresh = steps.future();
    // Ends a failed refresh. The flag is cleared before finish(), so whoever waits on the future
    // can start a new refresh at once.
    const auto fail = [this, steps](const QString& failure) {
        m_error = failure;
        m_previewRoot.reset();
        m_refreshing = false;
        redraw();
        steps.finish();
    };
    DesignProjectStore& designs = m_services.workspace->store();
    whenDesignStepEnds(designs.reload(), this, [this, steps, fail, &designs](const std::optional<QString>& failure) {
        if (failure)
            return fail(*failure);
        // unlinked() may throw, and without the catch the refresh would not end through fail(). A
        // remote project gets an empty list.
        try {
            m_unlinked = m_services.isRemote || !m_services.unlinked ? std::vector<DesignProject>() : m_services.unlinked();
        } catch (const std::exception& error) {
            return fail(QString::fromUtf8(error.what()));
        }
        // The failure text is ignored here because preparePreview() has already put its own into
        // m_error.
        const auto prepare = [this, steps] {
            whenDesignStepEnds(preparePreview(), this, [this, steps](const std::optional<QString>&) {
                m_refreshing = false;
                redraw();
                steps.finish();
            });
        };
        // A project without a link gets the studio's choice, else the catalog's first design.
        const bool linked = m_services.linkedID ? m_services.linkedID().has_value() : m_project.designProjectID.has_value();
        // Links a design unasked, but not during a save or after the user has removed the link.
        // With no saved choice and a catalog of A and B, A is linked. A saved id that has no
        // context is not replaced by A; the refresh then goes on without a link.
        if (!linked && !m_saving && !(m_services.userUnlinked && m_services.userUnlinked())) {
            std::optional<QUuid> candidate = m_services.savedSelection ? m_services.savedSelection() : std::nullopt;
            const std::vector<DesignProject> listed = designs.projects();
            if (!candidate && !listed.empty())
                candidate = listed.front().id;
            if (const auto context = candidate ? designs.context(*candidate) : std::nullopt) {
                whenDesignStepEnds(m_services.setDesignProject(context, std::nullopt), this,
                                   [fail, prepare](const std::optional<QString>& failure) {
                                       if (failure)
                                           return fail(*failure);
                                       prepare();
                                   });
                // The preview now waits for the link to be saved; going on would prepare it twice.
                return;
            }
        }
        // m_unlinked is up to date by now, and both the pickers and selectedProject() read it.
        redraw();
        prepare();
    });
    return steps.future();
}

QFuture<void> HarnessDesignPanel::preparePreview()
{
    const std::optional<DesignProject> selected = selectedProject();
    // Set before any waiting starts, so a store change that arrives meanwhile for the same design
    // does not make selectedChanged() begin a second preparation.
    m_preparedFor = selected ? std::optional(selected->id) : std::nullopt;
    if (!selected || !m_services.workspace) {
        m_previewRoot.reset();
        m_previewID.reset();
        redraw();
        return designStepDone();
    }
    const QUuid id = selected->id;
    // Drops the previous design's folder, so a redraw during the wait shows the placeholder and
    // not the wrong design.
    if (m_previewID != id)
        m_previewRoot.reset();
    for (const DesignProject& legacy : m_unlinked) {
        if (legacy.id != id)
            continue;
        // An older design shows from its own folder; the workspace is not involved.
        const QString root = m_services.sourceRoot(legacy);
        if (QFileInfo::exists(root)) {
            m_previewRoot = root;
            m_previewID = id;
        } else {
            m_error = QStringLiteral("The original design folder is unavailable.");
            m_previewRoot.reset();
        }
        redraw();
        return designStepDone();
    }
    DesignWorkspace& workspace = *m_services.workspace;
    const std::optional<WorkDesignContext> expected = workspace.store().context(id);
    // A server's design is presented from a local mirror: its path is never compared with the host's.
    const bool rootHolds = m_services.isRemote || (expected && m_previewRoot == expected->designRoot);
    // True when panel and store already agree on the design and its folder, as on a tick where
    // nothing changed. The workspace is then not asked to select it again.
    const bool valid = m_previewID == id && workspace.store().selectedID() == id && m_previewRoot && rootHolds;
    DesignSteps steps;
    // Suppose A is being prepared and B is chosen before it ends: the selection is now B, so A's
    // folder is not stored, yet the future still finishes. The QPointer covers a workspace deleted
    // during the wait.
    const auto apply = [this, steps, id, workspace = QPointer(&workspace)] {
        const std::optional<DesignProject> now = selectedProject();
        // A later choice wins: this run's result is dropped.
        if (now && now->id == id && workspace) {
            m_previewRoot = workspace->presentationRoot();
            m_previewID = id;
        }
        redraw();
        steps.finish();
    };
    if (valid) {
        apply();
        return steps.future();
    }
    whenDesignStepEnds(workspace.selectWorkProject(id), this, [this, steps, apply](const std::optional<QString>& failure) {
        if (failure) {
            m_error = failure;
            m_previewRoot.reset();
            redraw();
            steps.finish();
            return;
        }
        apply();
    });
    return steps.future();
}

void HarnessDesignPanel::selectedChanged()
{
    const std::optional<DesignProject> selected = selectedProject();
    const std::optional<QUuid> id = selected ? std::optional(selected->id) : std::nullopt;
    // Before the first run m_preparedFor is empty, just like a missing selection. m_seenSelection
    // tells the two apart, so the first call prepares in either case.
    if (m_seenSelection && id == m_preparedFor)
        return;
    m_seenSelection = true;
    preparePreview();
}

void HarnessDesignPanel::build()
{
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // Folded, the panel holds just the card and m_frame stays unset, which is what makes redraw()
    // return early. makeCard must return a widget.
    if (!m_isExpanded.get()) {
        m_card = m_makeCard();
        m_card->setParent(this);
        stack->setContentsMargins(9, 9, 9, 9);
        stack->addWidget(m_card, 0, 0, Qt::AlignRight | Qt::AlignTop);
        return;
    }
    m_frame = new SideCardFrame(this);
    stack->addWidget(m_frame, 0, 0);
    QHBoxLayout* header = m_frame->header();
    header->setContentsMargins(10, 3, 6, 3);
    QWidget* row = m_frame->headerWidget();
    header->addWidget(new SymbolView(QStringLiteral("paintpalette"), 10, row));
    auto* title = new QLabel(QStringLiteral("Design"), row);
    title->setFont(systemFont(11.5, QFont::DemiBold));
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    header->addWidget(title);
    m_picker = new QComboBox(row);
    m_picker->setAccessibleName(QStringLiteral("Design project"));
    m_picker->setFont(systemFont(11.5));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    header->addWidget(m_picker);
    m_frame->addGap();
    m_wide = m_frame->addWidenToggle(m_isWide.get(), QStringLiteral("Give Design most of the pane"),
                                     systemColor(m_project.tint, palette()), m_isWide.set);
    m_fold = m_frame->addFoldButton(QStringLiteral("Fold away"), [set = m_isExpanded.set] { set(false); });

    m_errorRow = new QWidget(m_frame);
    auto* errorRow = new QHBoxLayout(m_errorRow);
    errorRow->setContentsMargins(10, 8, 10, 8);
    m_errorText = new QLabel(m_errorRow);
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setFont(systemFont(12));
    errorRow->addWidget(m_errorText, 1);
    auto* retry = new ActionButton(QStringLiteral("Retry"), ActionButton::Size::small, m_errorRow);
    m_retry = retry;
    errorRow->addWidget(retry, 0, Qt::AlignTop);
    connect(retry, &QAbstractButton::clicked, this, [this] {
        // A refresh that succeeds does not clear an earlier message, so it is removed before
        // trying again.
        m_error.reset();
        redraw();
        refresh();
    });
    m_frame->body()->addWidget(m_errorRow);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_frame->body()->addLayout(m_content, 1);

    m_placeholder = new QWidget(m_frame);
    auto* placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setSpacing(10);
    placeholder->addStretch();
    auto* choose = new QLabel(QStringLiteral("Choose a design"), m_placeholder);
    choose->setFont(systemFont(12, QFont::Medium));
    // redraw() finds the label by this name and uses the result without a null test, so the two
    // must match.
    choose->setObjectName(QStringLiteral("chooseText"));
    placeholder->addWidget(choose, 0, Qt::AlignHCenter);
    m_placeholderPicker = new QComboBox(m_placeholder);
    m_placeholderPicker->setFont(systemFont(11.5));
    m_placeholderPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    placeholder->addWidget(m_placeholderPicker, 0, Qt::AlignHCenter);
    placeholder->addStretch();
    m_content->addWidget(m_placeholder, 1);

    // activated is sent for a user's choice and not for setCurrentIndex(), so refilling a picker
    // saves nothing. The first entry carries no data and removes the link.
    for (QComboBox* picker : {m_picker, m_placeholderPicker})
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            const QVariant value = picker->itemData(index);
            select(value.isValid() && !value.isNull() ? std::optional(value.toUuid()) : std::nullopt);
        });
    redraw();
}

void HarnessDesignPanel::fillPicker(QComboBox* picker)
{
    // Index 0 is the "no design" entry; the selection code below falls back to it.
    std::vector<std::pair<QString, QVariant>> items { { QStringLiteral("Choose a design"), QVariant() } };
    if (m_services.workspace)
        for (const DesignProject& design : m_services.workspace->store().projects())
            items.emplace_back(design.name, design.id);
    // An older design is offered only to the project already linked to it.
    const std::optional<QUuid> linked = m_services.linkedID ? m_services.linkedID() : m_project.designProjectID;
    for (const DesignProject& legacy : m_unlinked)
        if (linked && legacy.id == *linked) {
            items.emplace_back(legacy.name, legacy.id);
            break;
        }
    // Every tick reloads the designs: a picker that would show the same is left alone, since beside a
    // web view its repaint costs the whole window.
    bool same = picker->count() == int(items.size());
    for (int index = 0; same && index < picker->count(); ++index)
        same = picker->itemText(index) == items[index].first && picker->itemData(index) == items[index].second;
    // Covers clear(), addItem() and setCurrentIndex(), which can signal an index change that
    // nobody made.
    const QSignalBlocker quiet(picker);
    if (!same) {
        picker->clear();
        for (const auto& [name, data] : items)
            picker->addItem(name, data);
    }
    const std::optional<DesignProject> selected = selectedProject();
    // findData() gives -1 for a design that is not listed, such as an older one known from the
    // saved selection but not linked; the clamp then shows entry 0.
    const int index = selected ? picker->findData(selected->id) : 0;
    picker->setCurrentIndex(std::max(index, 0));
    picker->setEnabled(!m_saving);
}

// Brings the widgets in line with the members and can be called at any time, even repeatedly with
// nothing changed.
void HarnessDesignPanel::redraw()
{
    if (!m_frame)
        return;
    fillPicker(m_picker);
    fillPicker(m_placeholderPicker);
    m_errorRow->setVisible(m_error.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    QPalette secondary = m_placeholder->palette();
    secondary.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
    m_placeholder->findChild<QLabel*>(QStringLiteral("chooseText"))->setPalette(secondary);

    const std::optional<DesignProject> selected = selectedProject();
    const bool previews = selected && m_previewRoot;
    // The preview is kept while its folder stays the same, so a routine refresh does not rebuild
    // it. Deleting it also takes it out of the layout, and the pointer is cleared because the next
    // test relies on it.
    if (m_preview && (!previews || m_preview->root() != *m_previewRoot)) {
        delete m_preview;
        m_preview = nullptr;
    }
    if (previews && !m_preview) {
        m_preview = new HarnessDesignPreview(*m_previewRoot, selected->device, m_frame);
        m_content->addWidget(m_preview, 1);
    }
    // Placeholder and preview share m_content, and just one of them is shown.
    m_placeholder->setVisible(!previews);
    Diagnostics::note(QStringLiteral("designPanel"),
                      m_picker->currentText() + (m_error ? QStringLiteral(" · ") + *m_error : QString()));
}

void HarnessDesignPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Where the open panel stands, for the end-to-end runs.
    if (!m_card)
        Diagnostics::notePlace(QStringLiteral("place.designPanel"), *this);
}

} // namespace mirovanti
