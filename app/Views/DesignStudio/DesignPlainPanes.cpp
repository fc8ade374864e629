/*
 * Provides a plain list of projects, a preview pane and a small dialog for new projects, all
 * working on a DesignWorkspace. The list is built anew from the store at each of its changes. The
 * pane follows the workspace: it replaces its preview when the presentation root changes and only
 * passes on new artboards while the root stays the same. The dialog creates directly or through a
 * future, depending on whether the store has a catalog, and reports the new id to its callback
 * before it closes.
 */
#include "app/Views/DesignStudio/DesignPlainPanes.h"

#include "app/Design/DesignLivePreview.h"
#include "app/Design/DesignPickerOverlay.h"
#include "app/Design/DesignProjectNavigation.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/DesignStudio/DesignSectionView.h"
#include "core/Design/DesignArtboards.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/ProjectHost.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

DesignPlainProjects::DesignPlainProjects(DesignSectionView& section, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Designs"), this);
    title->setFont(systemFont(13, QFont::DemiBold));
    column->addWidget(title);
    m_list = new QVBoxLayout;
    m_list->setSpacing(2);
    column->addLayout(m_list);
    column->addStretch(1);
    auto* create = new QPushButton(QStringLiteral("New Project"), this);
    connect(create, &QPushButton::clicked, this, [this] { m_section.showNewProjectSheet(); });
    column->addWidget(create, 0, Qt::AlignLeft);
    connect(&section.workspace().store(), &DesignProjectStore::changed, this, &DesignPlainProjects::rebuild);
    rebuild();
}

void DesignPlainProjects::rebuild()
{
    // Later: a row's own click may have brought the change.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        // Deletion waits for the event loop, so the old rows are hidden now; otherwise they would
        // be seen together with the new ones until then.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    for (const DesignProject& project : m_section.workspace().store().projects()) {
        auto* row = new QPushButton(project.name, this);
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 6px;"));
        // Copied for the handler, as project refers to an entry of the list only during this loop.
        const QUuid id = project.id;
        connect(row, &QPushButton::clicked, this, [this, id] { open(id); });
        m_list->addWidget(row);
        // A child made after its parent came on screen starts out hidden, so the row is shown here
        // at once.
        row->show();
    }
}

void DesignPlainProjects::open(const QUuid& id)
{
    m_section.workspace().selectProject(id);
    m_section.navigation().open(id, QDateTime::currentDateTimeUtc());
}

void DesignPlainProjects::paintEvent(QPaintEvent*)
{
    // The colour is worked out from the current palette at each paint, so nothing has to be stored
    // or updated when the scheme changes.
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

DesignPlainStudio::DesignPlainStudio(DesignWorkspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_empty(new QLabel(this))
{
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    // The function reads the root and the host when it is called, so its answer fits the design
    // open at that time and not the one at construction.
    m_overlay = new DesignPickerOverlay(
        workspace.picker(),
        [this] {
            const DesignProjectStore& store = m_workspace.store();
            DesignPickPictures pictures;
            if (const std::optional<QString> root = m_workspace.presentationRoot())
                pictures.folders << *root;
            // Without a host this is false; only a remote host makes it true.
            pictures.publicWebOnly = store.host() && store.host()->isRemote();
            return pictures;
        },
        this);
    connect(&workspace, &DesignWorkspace::changed, this, &DesignPlainStudio::follow);
    // Gives the pane its first state. It must come after the overlay is made, because follow
    // raises it.
    follow();
}

// Compares the workspace with the root and artboards shown last. Another root means a new preview,
// or none if there is no root; the same root with other artboards keeps the preview and updates
// it.
void DesignPlainStudio::follow()
{
    const std::optional<QString> root = m_workspace.presentationRoot();
    QStringList artboards;
    if (root)
        for (const QString& path : DesignArtboards::list(*root))
            artboards << DesignArtboards::name(path);
    if (root != m_root) {
        m_root = root;
        m_artboards = artboards;
        delete m_preview;
        // resizeEvent and the test for the empty label both rely on null meaning that there is no
        // preview.
        m_preview = nullptr;
        if (root) {
            // The preview reads and writes the selected artboard and the reduced motion setting
            // through these pairs of functions. The first lives in the workspace and the second in
            // this pane, so the motion setting outlasts a replaced preview.
            m_preview = new DesignLivePreview(
                *root, artboards,
                {[this] { return m_workspace.selectedArtboard(); },
                 [this](std::optional<QString> artboard) { m_workspace.setSelectedArtboard(artboard); }},
                {[this] { return m_reducedMotion; }, [this](bool on) { m_reducedMotion = on; }},
                m_workspace.store().current().device, {}, nullptr, nullptr, this);
            // No layout manages the preview, so it gets its size here and again in resizeEvent.
            m_preview->setGeometry(rect());
            m_preview->show();
        }
    } else if (m_preview && artboards != m_artboards) {
        m_artboards = artboards;
        m_preview->setArtboards(artboards);
    }
    m_empty->setVisible(!m_preview);
    m_empty->setText(m_workspace.serviceError().value_or(QStringLiteral("Choose a design to open its studio.")));
    // A new preview is the topmost child and would cover the overlay.
    m_overlay->raise();
}

void DesignPlainStudio::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_empty->setGeometry(rect().adjusted(24, 24, -24, -24));
    if (m_preview)
        m_preview->setGeometry(rect());
}

DesignPlainNewProjectSheet::DesignPlainNewProjectSheet(DesignWorkspace& workspace,
                                                       std::function<void(const QUuid&)> onCreate, QWidget* parent)
    : QDialog(parent)
    , m_workspace(workspace)
    , m_onCreate(std::move(onCreate))
    , m_name(new QLineEdit(this))
    , m_error(new QLabel(this))
{
    setWindowTitle(QStringLiteral("New Project"));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("New Project"), this);
    title->setFont(systemFont(14, QFont::DemiBold));
    column->addWidget(title);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setMinimumWidth(300);
    column->addWidget(m_name);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, red));
    m_error->setPalette(red);
    m_error->hide();
    column->addWidget(m_error);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* create = buttons->addButton(QStringLiteral("Create"), QDialogButtonBox::AcceptRole);
    create->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The button's own click is connected, not the box's accepted signal, so the dialog stays open
    // until create has succeeded.
    connect(create, &QPushButton::clicked, this, &DesignPlainNewProjectSheet::create);
    column->addWidget(buttons);
}

// A name of nothing but spaces is ignored without a message, and so is a second click while a
// creation runs.
void DesignPlainNewProjectSheet::create()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty() || m_creating)
        return;
    m_creating = true;
    // Made here so that both paths can give the callback the same id they created with; each
    // attempt gets a new one.
    const QUuid id = QUuid::createUuid();
    // Clearing m_creating lets the user try again. The function is copied into the failure handler
    // below, which can run after this method has returned.
    const auto fail = [this](const QString& message) {
        m_creating = false;
        m_error->setText(message);
        m_error->show();
    };
    DesignProjectStore& store = m_workspace.store();
    if (!store.catalog()) {
        try {
            // The plain dialog offers no choices but the name: no linked folders, no parent folder
            // and no template.
            m_workspace.createProject(name, {}, std::nullopt, std::nullopt, id);
        } catch (const std::exception& error) {
            fail(QString::fromUtf8(error.what()));
            return;
        }
        // Placed after the try block, so an exception from the callback is not shown as a failed
        // creation.
        m_onCreate(id);
        accept();
        return;
    }
    // With a catalog the method returns while the store is still working. The new project is
    // selected before the callback hears of it. onFailed stands last in the chain, so it receives
    // an exception from the creation as well as one thrown in the handler before it.
    receivedBy(this, store.createWorkProject(name, std::nullopt, id))
        .then(this,
              [this, id](const DesignProject&) {
                  m_workspace.selectProject(id);
                  m_onCreate(id);
                  accept();
              })
        .onFailed(this, [fail](const std::exception& error) { fail(QString::fromUtf8(error.what())); });
}

} // namespace mirovanti
