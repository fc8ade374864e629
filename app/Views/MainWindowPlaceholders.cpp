#include "Views/MainWindowPlaceholders.h"

#include "Diagnostics/Diagnostics.h"
#include "Harness/HarnessSession.h"
#include "Harness/HarnessThreads.h"
#include "Shell/AppFonts.h"
#include "Shell/Symbols.h"
#include "Shell/SystemStyle.h"
#include "Store/ProjectStore.h"
#include "Views/ActionButton.h"
#include "Views/HarnessComposer.h"
#include "Views/ProjectHeaderLayout.h"
#include "Views/ProjectSettings/ProjectSettingsWindows.h"
#include "Views/Settings/SettingsBlocks.h"
#include "Views/SymbolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The project list: a press beside the rows keeps the selected project.
class PlaceholderProjectList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (itemAt(event->position().toPoint()))
            QListWidget::mousePressEvent(event);
    }
};

} // namespace

PlaceholderSidebar::PlaceholderSidebar(ProjectStore& store, std::function<void()> onToggleSidebar, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(settingsLabel(QStringLiteral("Projects"), 13, QFont::DemiBold, false, this));
    top->addStretch(1);
    auto* hide = new SymbolButton(QStringLiteral("sidebar.left"), QStringLiteral("Hide Sidebar"), 26, 16, this);
    connect(hide, &SymbolButton::clicked, this, [onToggleSidebar = std::move(onToggleSidebar)] { onToggleSidebar(); });
    top->addWidget(hide);
    column->addLayout(top);

    m_list = new PlaceholderProjectList(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setFont(systemFont(13));
    m_list->setSpacing(1);
    applyListColors();
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item && !m_refreshing)
            m_store.setSelectedProjectID(item->data(Qt::UserRole).toUuid());
    });
    column->addWidget(m_list, 1);

    auto* add = new ActionButton(QStringLiteral("Add Project"), ActionButton::Size::regular, this);
    add->setSymbol(QStringLiteral("plus"));
    connect(add, &QAbstractButton::clicked, this, [this] {
        m_store.addLocalProjectAreaID = std::nullopt;
        m_store.setPresentingAddLocalProject(true);
    });
    column->addWidget(add);

    connect(&store, &ProjectStore::projectsChanged, this, &PlaceholderSidebar::refresh);
    connect(&store, &ProjectStore::selectedProjectIDChanged, this, &PlaceholderSidebar::refresh);
    refresh();
}

void PlaceholderSidebar::applyListColors()
{
    // A soft, rounded selection, as the sidebar draws it, in light and dark.
    const QColor primary = labelColor(LabelLevel::primary, palette());
    const auto rgba = [](const QColor& colour) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue())
            .arg(colour.alphaF());
    };
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; outline: 0; }"
                                         "QListWidget::item { border-radius: 6px; padding: 5px 4px; color: %1; }"
                                         "QListWidget::item:hover { background: %2; }"
                                         "QListWidget::item:selected { background: %3; color: %1; }")
                              .arg(rgba(primary), rgba(withOpacity(primary, 0.05)), rgba(withOpacity(primary, 0.1))));
}

void PlaceholderSidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyListColors();
}

void PlaceholderSidebar::refresh()
{
    m_refreshing = true;
    m_list->clear();
    for (const Project& project : m_store.projects()) {
        auto* item = new QListWidgetItem(project.name, m_list);
        item->setData(Qt::UserRole, project.id);
        item->setToolTip(project.displayPath());
        QPixmap dot(10, 10);
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemColor(project.tint, palette()));
        painter.drawEllipse(QRectF(1, 1, 8, 8));
        painter.end();
        item->setIcon(QIcon(dot));
        if (project.id == m_store.selectedProjectID())
            m_list->setCurrentItem(item);
    }
    m_refreshing = false;
}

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
    m_header = new QWidget(this);
    column->addWidget(m_header);

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(12, 0, 12, 12);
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

    connect(&store, &ProjectStore::projectsChanged, this, &PlaceholderSessionPane::refreshHeader);
    // Another conversation of the project may become the selected one.
    connect(
        &HarnessThreads::shared(), &HarnessThreads::revisionChanged, this, &PlaceholderSessionPane::followSelection);
    refreshHeader();
    followSelection();
}

void PlaceholderSessionPane::followSelection()
{
    const auto project = m_store.project(m_projectID);
    if (!project)
        return;
    HarnessSession& current = HarnessSession::session(*project);
    if (m_session == &current)
        return;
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
    QPointer<HarnessSession> target = m_session;
    inputs.onSend = [target](const QString& text) {
        if (target)
            target->send(text, false);
    };
    m_composer = new HarnessComposer(current, inputs, this);
    m_body->addWidget(m_composer);
    connect(m_session, &HarnessSession::changed, this, &PlaceholderSessionPane::refreshTranscript);
    refreshTranscript();
    if (isVisible())
        m_composer->setFocused();
}

void PlaceholderSessionPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_composer->setFocused();
}

void PlaceholderSessionPane::refreshHeader()
{
    const auto project = m_store.project(m_projectID);
    if (!project || (m_shownName == project->name && m_shownPath == project->path))
        return;
    m_shownName = project->name;
    m_shownPath = project->path;
    delete m_header->layout();
    qDeleteAll(m_header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* header = new ProjectHeaderLayout(m_header);
    header->setContentsMargins(20, 14, 16, 10);
    auto* identity = new QWidget(m_header);
    auto* identityColumn = new QVBoxLayout(identity);
    identityColumn->setContentsMargins(0, 0, 0, 0);
    identityColumn->setSpacing(1);
    identityColumn->addWidget(settingsLabel(project->name, 15, QFont::DemiBold, false, identity));
    identityColumn->addWidget(settingsLabel(project->displayPath(), 11, QFont::Normal, true, identity));
    header->addWidget(identity);
    header->addWidget(settingsLabel(QStringLiteral("Claude · Default account"), 12, QFont::Normal, true, m_header));
    auto* settings
        = new SymbolButton(QStringLiteral("gearshape"), QStringLiteral("Project Settings"), 26, 16, m_header);
    const QUuid id = m_projectID;
    connect(settings, &SymbolButton::clicked, this, [id] { ProjectSettingsWindows::shared().open(id); });
    header->addWidget(settings);
}

void PlaceholderSessionPane::refreshTranscript()
{
    if (!m_session)
        return;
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
        case HarnessItem::Kind::context:
        case HarnessItem::Kind::thinking:
            continue;
        }
        auto* item = new QListWidgetItem(text.trimmed(), m_transcript);
        if (row.kind() != HarnessItem::Kind::assistant && row.kind() != HarnessItem::Kind::user)
            item->setForeground(labelColor(LabelLevel::secondary, palette()));
        last = text.trimmed();
    }
    m_transcript->scrollToBottom();
    Diagnostics::note(QStringLiteral("transcript"), last);
}

} // namespace mirovanti
