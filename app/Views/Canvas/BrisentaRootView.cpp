/*
 * Draws a badge above one replaceable content widget and swaps that widget whenever the workspace
 * reports a different project. The constructor builds the badge, subscribes to projectChanged and
 * then runs follow() once by hand; after that the signal drives it. Showing the view with nothing
 * open may ask the workspace to open the remembered project, so the new screen comes back through
 * that same signal rather than being built in showEvent(). Colours are worked out separately and
 * renewed on palette changes.
 */
#include "app/Views/Canvas/BrisentaRootView.h"

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Terminal/AppSurface.h"
#include "app/Views/Canvas/BrisentaCanvasView.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

const QString sectionName = QStringLiteral("Brisenta Design");

// No project open: a mark and two lines in the middle of the area.
class CanvasEmptyState : public QWidget {
public:
    explicit CanvasEmptyState(QWidget* parent)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setSpacing(8);
        // This stretch and the equal one at the end share the spare height, which keeps the group
        // vertically centred as the area resizes.
        column->addStretch(1);
        m_mark = new SymbolView(QStringLiteral("square.grid.2x2"), 26, this);
        column->addWidget(m_mark, 0, Qt::AlignHCenter);
        m_title = new QLabel(QStringLiteral("No project open"), this);
        m_title->setFont(systemFont(13, QFont::Medium));
        column->addWidget(m_title, 0, Qt::AlignHCenter);
        m_hint = new QLabel(QStringLiteral("Pick one on the left, or create a new one."), this);
        m_hint->setFont(systemFont(11.5));
        column->addWidget(m_hint, 0, Qt::AlignHCenter);
        column->addStretch(1);
        recolour();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            recolour();
    }

private:
    // Starts from the application palette, not the label's own, so a tint set earlier never feeds
    // into the next one. Setting the hint's palette notifies the label, not this widget, so
    // changeEvent() does not loop.
    void recolour()
    {
        const QPalette& base = QApplication::palette();
        const QColor faint = withOpacity(labelColor(LabelLevel::secondary, base), 0.65);
        m_mark->setTint(faint);
        QPalette hint = m_hint->palette();
        hint.setColor(QPalette::WindowText, faint);
        m_hint->setPalette(hint);
    }

    SymbolView* m_mark;
    QLabel* m_title;
    QLabel* m_hint;
};

} // namespace

BrisentaRootView::BrisentaRootView(BrisentaProjects& projects, BrisentaWorkspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_projects(projects)
    , m_workspace(workspace)
{
    setWindowTitle(sectionName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The section's badge: its mark in purple and the open project's name.
    auto* badge = new QWidget(this);
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(13, 8, 13, 4);
    badgeRow->setSpacing(7);
    m_mark = new QLabel(badge);
    badgeRow->addWidget(m_mark);
    m_name = new QLabel(sectionName, badge);
    // Without this QLabel guesses the format, and a project named "<b>Logo</b>" would appear as
    // bold "Logo" instead of its literal text.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(systemFont(13, QFont::DemiBold));
    m_name->setFixedHeight(22);
    badgeRow->addWidget(m_name);
    badgeRow->addStretch(1);
    column->addWidget(badge);
    connect(&workspace, &BrisentaWorkspace::projectChanged, this, &BrisentaRootView::follow);
    // The signal only tells of later changes, so the first content is made here. It needs the
    // layout and m_name, both set above.
    follow();
    recolour();
}

// Runs on every show, not just the first. If the remembered id matches no project in the list, the
// current content stays.
void BrisentaRootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The project open at the last quit, unless one is open now or it was removed since.
    if (m_workspace.project())
        return;
    const std::optional<QString>& active = m_projects.activeProjectID();
    if (!active)
        return;
    for (const BrisentaProject& project : m_projects.projects()) {
        if (project.id == *active) {
            m_workspace.open(project);
            // Leaving at once means neither the list nor the loop's reference is used after open()
            // has run.
            return;
        }
    }
}

void BrisentaRootView::follow()
{
    const std::optional<BrisentaProject>& project = m_workspace.project();
    m_name->setText(project ? project->name : sectionName);
    Diagnostics::note(QStringLiteral("canvas"), project ? QStringLiteral("project ") + project->name
                                                        : QStringLiteral("No project open"));
    // Every opened project starts with a fresh screen.
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        // Deletion waits for the event loop because the change may have started inside the old
        // content's own handler. Removing and hiding it first keeps it from sharing space with its
        // successor meanwhile.
        m_content->deleteLater();
    }
    if (project)
        m_content = new BrisentaCanvasView(*project, m_workspace, this);
    else
        m_content = new CanvasEmptyState(this);
    // The cast is valid because the constructor installs a QVBoxLayout; plain QLayout has no
    // addWidget() taking a stretch. The stretch of 1 gives the content all height the badge
    // leaves.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_content, 1);
    m_content->show();
}

void BrisentaRootView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(palette()));
}

void BrisentaRootView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolour();
}

void BrisentaRootView::recolour()
{
    // A pixmap has its colour and pixel density baked in, so a palette change requires drawing it
    // anew.
    m_mark->setPixmap(symbolPixmap(QStringLiteral("square.grid.2x2"), systemColor(TintColor::purple, palette()), 12,
                                   devicePixelRatioF()));
}

} // namespace mirovanti
