/*
 * Collects a name and a location for a new project and works out from the two the folder to be
 * made. A change to either one runs follow, which sets the location line, the preview and the
 * Create button together, so they agree with each other. The sheet makes no folder: Create only
 * emits a signal, and the sheet stays open until its receiver accepts it.
 */
#include "app/Views/CanvasHome/BrisentaNewProjectSheet.h"

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Views/CanvasHome/CanvasHomeParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsModal.h"
#include "core/Foundation/BlankTrimming.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

BrisentaNewProjectSheet::BrisentaNewProjectSheet(std::function<std::optional<QString>(const QString&)> chooseFolder,
                                                 QWidget* parent)
    : QDialog(parent)
    , m_chooseFolder(std::move(chooseFolder))
{
    setWindowTitle(QStringLiteral("New project"));
    setFixedWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("New project"), this);
    title->setFont(systemFont(15, QFont::DemiBold));
    layout->addWidget(title);
    layout->addSpacing(4);

    auto* nameCaption = new QLabel(QStringLiteral("Name"), this);
    nameCaption->setFont(systemFont(11, QFont::Medium));
    dimLabel(nameCaption);
    layout->addWidget(nameCaption);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Untitled"));
    layout->addWidget(m_name);
    layout->addSpacing(4);

    auto* locationCaption = new QLabel(QStringLiteral("Location"), this);
    locationCaption->setFont(systemFont(11, QFont::Medium));
    dimLabel(locationCaption);
    layout->addWidget(locationCaption);
    auto* locationRow = new QHBoxLayout;
    // Long paths lose their beginning, so the last folders, which tell one location from another,
    // stay readable.
    m_locationLine = new CanvasElidedLabel(Qt::ElideLeft, this);
    locationRow->addWidget(m_locationLine, 1);
    m_choose = canvasTextButton(QStringLiteral("Choose…"), CanvasTextTone::accent, this);
    locationRow->addWidget(m_choose);
    layout->addLayout(locationRow);
    m_preview = new CanvasElidedLabel(Qt::ElideLeft, this);
    m_preview->setFont(monospacedFont(10));
    dimLabel(m_preview);
    // The preview is hidden until there is a folder to show. Keeping its space stops the buttons
    // below from jumping when it appears.
    QSizePolicy keep = m_preview->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_preview->setSizePolicy(keep);
    layout->addWidget(m_preview);
    layout->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::regular, this);
    m_create = new ActionButton(QStringLiteral("Create"), ActionButton::Size::regular, this);
    m_create->setAccent();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    // Escape rejects, as the cancel key of any dialog.
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_create, &QAbstractButton::clicked, this, [this] {
        if (m_create->isEnabled())
            Q_EMIT createRequested();
    });
    // Return creates wherever the focus is, as a default button would.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* submit = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        // Going through click means that Return does nothing while Create is disabled, as a click
        // does nothing on a disabled button.
        connect(submit, &QShortcut::activated, m_create, &QAbstractButton::click);
    }
    connect(m_choose, &QAbstractButton::clicked, this, [this] {
        // A cancelled chooser gives none, and the location chosen earlier is kept.
        if (auto chosen = m_chooseFolder(QStringLiteral("Choose"))) {
            m_location = chosen;
            follow();
        }
    });
    connect(m_name, &QLineEdit::textChanged, this, &BrisentaNewProjectSheet::follow);
    // Sets the starting state, with no location, no preview and Create disabled, as nothing has
    // changed yet to set it.
    follow();
}

QString BrisentaNewProjectSheet::name() const
{
    return m_name->text();
}

std::optional<QString> BrisentaNewProjectSheet::folder() const
{
    // A name of spaces and tabs alone counts as missing. The trimming is only for this test; the
    // slug is made from the name as typed.
    if (!m_location || trimmedSpacesAndTabs(name()).isEmpty())
        return std::nullopt;
    // A location of "/work" and a slug of "demo" give "/work/demo".
    return *m_location + QLatin1Char('/') + BrisentaProjects::slug(name());
}

void BrisentaNewProjectSheet::follow()
{
    if (m_location) {
        // One label shows both the path and the prompt, so each branch sets font and colour again
        // to undo what the other left.
        m_locationLine->setFont(monospacedFont(11));
        m_locationLine->setForegroundRole(QPalette::WindowText);
        m_locationLine->setFullText(*m_location);
    } else {
        m_locationLine->setFont(systemFont(12));
        dimLabel(m_locationLine);
        m_locationLine->setFullText(QStringLiteral("Choose a folder…"));
    }
    // The preview and Create both depend on this one result, so Create is enabled only when there
    // is a folder to name.
    const std::optional<QString> target = folder();
    m_preview->setVisible(target.has_value());
    m_preview->setFullText(target.value_or(QString()));
    m_create->setEnabled(target.has_value());
    noteControls();
}

void BrisentaNewProjectSheet::paintEvent(QPaintEvent*) { paintPanelCard(*this); }

void BrisentaNewProjectSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Diagnostics::note(QStringLiteral("sheet"), windowTitle());
    // Once laid out.
    QTimer::singleShot(0, this, &BrisentaNewProjectSheet::noteControls);
}

void BrisentaNewProjectSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Replaces the title noted when the sheet was shown, so the diagnostics don't go on naming a
    // closed sheet.
    Diagnostics::note(QStringLiteral("sheet"), QStringLiteral("none"));
}

void BrisentaNewProjectSheet::noteControls()
{
    // The constructor already runs follow, before the sheet is on screen, and the timer from
    // showEvent may fire after it was hidden. In both cases there are no useful positions to
    // report.
    if (!isVisible())
        return;
    Diagnostics::noteControl(QStringLiteral("control.canvas.newProject.choose"), m_choose);
    Diagnostics::noteControl(QStringLiteral("control.canvas.newProject.create"), m_create);
}

} // namespace mirovanti
