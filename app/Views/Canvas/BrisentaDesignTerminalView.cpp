/*
 * Puts a row of header buttons over the terminal of one project's design agent. The terminal's
 * controller comes from BrisentaDesignTerminals, so this view only hosts it and steers it. A click
 * in the header calls the owner back, opens the brief or memory sheet, or restarts the session.
 * The sheets delete themselves on closing and are held by guarded pointers, so a null pointer
 * means that the sheet is not open. Showing, resizing and sheet changes each lead to a new report
 * of the buttons and the open sheet to the diagnostics.
 */
#include "app/Views/Canvas/BrisentaDesignTerminalView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/BrisentaDesignTerminals.h"
#include "app/Terminal/TerminalController.h"
#include "app/Views/Canvas/BrisentaBriefPanel.h"
#include "app/Views/Canvas/BrisentaMemoryPanel.h"
#include "app/Views/TerminalCard/TerminalHostView.h"
#include "app/Widgets/DialogCard.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/SymbolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The agent's mark: a paintbrush on a soft purple disc.
class DesignAgentMark : public QWidget {
public:
    explicit DesignAgentMark(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor purple = systemColor(TintColor::purple, palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(purple, 0.18));
        painter.drawEllipse(QRectF(rect()));
        // The 9 point symbol starts at 4.5, which centres it in the 18 point disc: 4.5 + 9 + 4.5 =
        // 18. It is rendered at the screen's pixel ratio to stay sharp.
        painter.drawPixmap(QPointF(4.5, 4.5), symbolPixmap(QStringLiteral("paintbrush.pointed"), purple, 9,
                                                           devicePixelRatioF()));
    }
};

QAbstractButton* headerIcon(const QString& symbol, const QString& help, QWidget* parent)
{
    return new SymbolButton(symbol, help, 22, 11, parent);
}

} // namespace

BrisentaDesignTerminalView::BrisentaDesignTerminalView(const BrisentaProject& project, std::function<void()> onBack,
                                                       BrisentaDesignTerminals& terminals, AppSettings& settings,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_project(project)
    , m_onBack(std::move(onBack))
    , m_settings(settings)
    , m_controller(terminals.controller(project))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(34);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    // Without a callback no button is made and m_back stays null, so backButton() and
    // noteControls() must cope with null.
    if (m_onBack) {
        m_back = new SymbolButton(QStringLiteral("chevron.left"), QStringLiteral("Back to projects"), 20, 11, header);
        connect(m_back, &QAbstractButton::clicked, this, [this] { m_onBack(); });
        row->addWidget(m_back);
    }
    row->addWidget(new DesignAgentMark(header));
    auto* title = new QLabel(QStringLiteral("Design agent"), header);
    title->setFont(systemFont(12, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch(1);
    m_briefButton = headerIcon(QStringLiteral("doc.text"), QStringLiteral("Project brief"), header);
    connect(m_briefButton, &QAbstractButton::clicked, this, &BrisentaDesignTerminalView::showBrief);
    row->addWidget(m_briefButton);
    m_memoryButton = headerIcon(QStringLiteral("bookmark"), QStringLiteral("Design memory"), header);
    connect(m_memoryButton, &QAbstractButton::clicked, this, &BrisentaDesignTerminalView::showMemory);
    row->addWidget(m_memoryButton);
    m_restart = headerIcon(QStringLiteral("arrow.clockwise"), QStringLiteral("Restart"), header);
    connect(m_restart, &QAbstractButton::clicked, this, &BrisentaDesignTerminalView::restart);
    row->addWidget(m_restart);
    column->addWidget(header);

    auto* divider = new PanelDivider(0.5, this);
    column->addWidget(divider);
    m_host = new TerminalHostView(m_controller, {}, this);
    column->addWidget(m_host, 1);

    connect(m_controller, &TerminalController::isRunningChanged, this, &BrisentaDesignTerminalView::followRunning);
    // The signal reports changes only, and the controller may already be running when this view is
    // made, so the first tooltip is set by hand.
    followRunning();
    // The token stands for the appearance the terminal was last drawn with. It is taken before the
    // first change can arrive, so a change to some other setting leaves the token equal and the
    // terminal is not refreshed.
    m_appearanceToken = TerminalHostView::appearanceToken(settings);
    connect(&settings, &AppSettings::changed, this, [this] {
        const QString token = TerminalHostView::appearanceToken(m_settings);
        if (token == m_appearanceToken)
            return;
        m_appearanceToken = token;
        m_host->refresh();
    });
}

void BrisentaDesignTerminalView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusTerminal();
    // The report waits for the next event-loop turn, when the pending layout has had a chance to
    // place the buttons. With this view as context, the call is dropped if the view is deleted
    // first.
    QTimer::singleShot(0, this, &BrisentaDesignTerminalView::noteControls);
}

void BrisentaDesignTerminalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QTimer::singleShot(0, this, &BrisentaDesignTerminalView::noteControls);
}

void BrisentaDesignTerminalView::noteControls()
{
    Diagnostics::noteControl(QStringLiteral("control.canvas.back"), m_back);
    Diagnostics::noteControl(QStringLiteral("control.canvas.brief"), m_briefButton);
    Diagnostics::noteControl(QStringLiteral("control.canvas.memory"), m_memoryButton);
    Diagnostics::noteControl(QStringLiteral("control.canvas.restart"), m_restart);
    // The brief sheet counts once its brief is in: what is typed before is not taken.
    Diagnostics::note(QStringLiteral("canvasSheet"), m_brief ? (m_brief->editor()->isReadOnly() ? QStringLiteral("brief reading")
                                                                                                : QStringLiteral("brief"))
                                                     : m_memory ? QStringLiteral("memory")
                                                                : QStringLiteral("none"));
}

void BrisentaDesignTerminalView::followRunning()
{
    const QString help = m_controller->isRunning() ? QStringLiteral("Restart \u2014 picks up a newly linked codebase")
                                                   : QStringLiteral("Restart");
    // The button shows just a symbol, so the accessible name has to carry the same words as the
    // tooltip.
    m_restart->setToolTip(help);
    m_restart->setAccessibleName(help);
}

void BrisentaDesignTerminalView::restart()
{
    // The session is built afresh, so a codebase linked or cleared since the last start counts.
    m_controller->restart();
    m_controller->termView()->update();
    // The click on the header can leave the focus outside the terminal. Handing it back lets the
    // person type into the new session at once.
    focusTerminal();
}

void BrisentaDesignTerminalView::showBrief()
{
    // A second click does nothing while the sheet is open. Closing deletes the sheet, which clears
    // m_brief and lets the next click open a new one.
    if (m_brief)
        return;
    m_brief = new BrisentaBriefPanel(m_project, this);
    m_brief->setAttribute(Qt::WA_DeleteOnClose);
    // The signal comes from inside the sheet's destruction, so the report is put off until that
    // has finished.
    connect(m_brief, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &BrisentaDesignTerminalView::noteControls); });
    // Reports again once the brief has arrived, so that "brief reading" can give way to "brief".
    connect(m_brief, &BrisentaBriefPanel::briefIn, this, &BrisentaDesignTerminalView::noteControls);
    openAsCard(*m_brief, *window());
    noteControls();
}

void BrisentaDesignTerminalView::showMemory()
{
    // Works as in showBrief(): one sheet at a time, and the guarded pointer clears itself when the
    // sheet is deleted.
    if (m_memory)
        return;
    // The folder the agent was prepared in: nothing of the project is looked at on the window's thread.
    m_memory = new BrisentaMemoryPanel(m_controller->workingDirectory(), this);
    m_memory->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_memory, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &BrisentaDesignTerminalView::noteControls); });
    openAsCard(*m_memory, *window());
    noteControls();
}

void BrisentaDesignTerminalView::focusTerminal()
{
    // On the next turn, once the terminal is in its window.
    QTimer::singleShot(0, this, [this] {
        // The terminal belongs to the controller and not to this view, so by now it may have no
        // window or sit in another one. It gets the focus only if it shares this view's window.
        AppTerminalView* terminal = m_controller->termView();
        if (terminal->window() && terminal->window() == window())
            terminal->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace mirovanti
