/*
 * Shows the machine's load, a menu for the number of parallel builds, and a budget sentence. One
 * refresh method reads the monitor and the settings and fills the widgets. A menu choice only
 * writes the setting; the button's word and the tick follow when the settings report that key as
 * changed. Load samples must first pass a pacing check, while budget changes refresh at once. The
 * monitor and the settings are held by reference and must live as long as the row.
 */
#include "app/Views/Builds/MacLoadRow.h"

#include "app/Agent/AgentResourceMonitor.h"
#include "app/Agent/MacLoadSummary.h"
#include "app/Models/AppSettings.h"
#include "app/Views/Builds/BuildsStyle.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The setting's menu button: its word, a gap, then the chevron, which the
// style would draw against the word's last letter.
class ChoiceMenuButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    QSize sizeHint() const override
    {
        const QSize word = fontMetrics().size(Qt::TextSingleLine, text());
        // With padding 4, gap 4 and chevron 8 the button is 20 wider than its word: a word of 30
        // gives 50.
        return {padding + word.width() + gap + chevron + padding, std::max(QToolButton::sizeHint().height(), word.height() + 4)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // The panel (the hover and press ground) only: the word and the chevron are placed here.
        option.features &= ~QStyleOptionToolButton::HasMenu;
        option.text.clear();
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
        const QRect word = rect().adjusted(padding, 0, -(gap + chevron + padding), 0);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(word, Qt::AlignLeft | Qt::AlignVCenter, text());
        QStyleOption arrow;
        arrow.initFrom(this);
        // QRect::right() is one less than the true edge, hence the + 1. In a button 50 wide the
        // word spans 4 to 34, the chevron 38 to 46, and 4 remain as padding.
        arrow.rect = QRect(word.right() + 1 + gap, (height() - chevron) / 2, chevron, chevron);
        painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
    }

private:
    static constexpr int padding = 4;
    static constexpr int gap = 4;
    static constexpr int chevron = 8;
};

} // namespace

MacLoadRow::MacLoadRow(AgentResourceMonitor& resources, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_resources(resources)
    , m_settings(settings)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    m_dot = new BuildDot(
        [this](const QWidget* w) {
            return BuildsStyle::loadColor(m_resources.load(), m_resources.cores(), w->palette());
        },
        7);
    first->addWidget(m_dot);
    m_load = new ComposerText(QString(), systemFont(11), ComposerStyle::primary);
    first->addWidget(m_load, 1);

    m_menuButton = new ChoiceMenuButton;
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFont(systemFont(11));
    m_menuButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_menuButton->setToolTip(QStringLiteral("How many agent builds and tests may run at once across all projects"));
    auto* menu = new QMenu(m_menuButton);
    menu->addSection(QStringLiteral("Parallel builds"));
    auto* choices = new QActionGroup(menu);
    // 0 is the stored value for Auto; 1 to 4 are fixed limits. The number travels as the action's
    // data, so showValues can match it to the setting.
    for (int builds = 0; builds <= 4; ++builds) {
        QAction* choice = menu->addAction(builds == 0 ? QStringLiteral("Auto (recommended)") : QString::number(builds));
        choice->setCheckable(true);
        choice->setData(builds);
        choices->addAction(choice);
        // triggered comes from a user's choice and not from setChecked(), so ticking entries in
        // showValues does not write the setting again.
        connect(choice, &QAction::triggered, this, [this, builds] { m_settings.setAgentBuildConcurrency(builds); });
    }
    m_menuButton->setMenu(menu);
    first->addWidget(m_menuButton);
    // The widgets in this line were made without a parent; joining the row's own layout gives them
    // one, and with it their owner.
    column->addLayout(first);

    m_budget = new ComposerText(QString(), systemFont(10.5), ComposerStyle::secondary);
    m_budget->setWrapping(true);
    m_budget->setMaximumHeight(2 * QFontMetrics(m_budget->font()).lineSpacing());
    column->addWidget(m_budget);

    // The load changes with each sample: beside a web page each repaint costs the whole window.
    connect(&m_resources, &AgentResourceMonitor::loadChanged, this, [this] {
        if (m_pace.takes(this))
            showValues();
    });
    connect(&m_resources, &AgentResourceMonitor::budgetChanged, this, &MacLoadRow::showValues);
    connect(&m_settings, &AppSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("agentBuildConcurrency"))
            showValues();
    });
    // The signals tell only of later changes, and showValues touches the widgets, so the first
    // fill comes last.
    showValues();
}

void MacLoadRow::showValues()
{
    m_load->setText(MacLoadSummary::loadText(m_resources.load(), m_resources.cores()));
    m_dot->update();
    const int setting = m_settings.agentBuildConcurrency();
    m_menuButton->setText(setting == 0 ? QStringLiteral("Auto") : QStringLiteral("Max %1").arg(setting));
    // The section heading is among the actions too, but it cannot be checked and is passed over.
    for (QAction* choice : m_menuButton->menu()->actions())
        if (choice->isCheckable())
            choice->setChecked(choice->data().toInt() == setting);
    m_budget->setText(MacLoadSummary::budget(m_resources.budget()));
}

QString MacLoadRow::loadText() const
{
    return m_load->text();
}

QColor MacLoadRow::dotColor() const
{
    // Worked out from the monitor at the call, so it can be ahead of the colour last painted.
    return m_dot->color();
}

QString MacLoadRow::budgetText() const
{
    return m_budget->text();
}

} // namespace mirovanti
