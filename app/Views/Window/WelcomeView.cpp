/*
 * Lays out the start page as one centred, scrollable column around a single face, which is thrown
 * away and built again whenever the onboarding object reports a change. While onboarding is
 * unfinished the face holds the engine chooser, whose ticks land in m_selected; the setup model
 * lives outside the face and so survives rebuilds. continueSetup() writes the selection to the
 * settings and then ends onboarding, while skip() ends it without storing the ticks. The
 * add-project buttons only ask the project store to present its panels. noteSetup() reports to
 * Diagnostics as the visible page moves or changes.
 */
#include "app/Views/Window/WelcomeView.h"

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Engines/BrainModel.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineInstaller.h"
#include "app/Style/AppPalette.h"
#include "app/Store/ProjectStore.h"
#include "app/Widgets/ActionButton.h"
#include "app/Style/BrandMarks.h"
#include "app/Views/Onboarding/EngineSetupModel.h"
#include "app/Views/Onboarding/EngineSetupView.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Views/Settings/EnginesSettingsNavigation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

WelcomeView::WelcomeView(ProjectStore& store, BrisentaProjects& onboarding,
    std::optional<std::vector<EngineInstaller*>> engines, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_onboarding(onboarding)
    , m_engines(std::move(engines))
{
    // Owned from the start, even if the chooser is never made.
    if (m_engines)
        for (EngineInstaller* installer : *m_engines)
            installer->setParent(this);
    // A saved choice is taken as it is; without one, the three engines listed here start ticked.
    const AppSettings& settings = AppSettings::shared();
    m_selected = settings.engineSelectionConfigured()
        ? settings.selectedEngines()
        : std::vector<HarnessProvider> { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The viewport and the canvas stay unfilled so that the surface painted by paintEvent() shows
    // through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* canvas = new QWidget(scroll);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(canvas);
    // The content gets at most 560 pixels; the 28-pixel margins on both sides are added on top,
    // which makes 616.
    m_column->setMaximumWidth(560 + 2 * 28);
    auto* margins = new QVBoxLayout(m_column);
    margins->setContentsMargins(28, 28, 28, 28);
    auto* vertical = new QVBoxLayout;
    vertical->addStretch(1);
    vertical->addWidget(m_column);
    vertical->addStretch(1);
    centring->addStretch(1);
    // With stretches of 1, 100 and 1 the column takes nearly all the width until it reaches its
    // 616 pixels, and the sides share the rest: a canvas 1000 wide leaves 192 on each side.
    centring->addLayout(vertical, 100);
    centring->addStretch(1);
    scroll->setWidget(canvas);
    // Has to follow setWidget(), which turns background filling on for the widget it is given.
    canvas->setAutoFillBackground(false);
    outer->addWidget(scroll);

    connect(&onboarding, &BrisentaProjects::changed, this, &WelcomeView::rebuild);
    rebuild();
    // Relies on the rebuild() just before: with onboarding unfinished it has created m_setup,
    // which is still null until then.
    if (!m_onboarding.onboardingDone())
        m_setup->refresh();
}

WelcomeView::~WelcomeView() = default;

// Builds one of two faces from the current onboarding state; the invitation returns early, and the
// engine choice follows below it. Nothing is updated in place, so state that must outlast a face
// belongs in the view or in m_setup.
void WelcomeView::rebuild()
{
    // The old face may be the sender of the change: it goes once the event is handled.
    if (m_face) {
        // A hidden widget takes no room in the layout, so the old face does not push the new one
        // down while it waits for deletion. Once it is deleted, the QPointers to its buttons and
        // labels turn null by themselves.
        m_face->hide();
        m_face->deleteLater();
    }
    m_face = new QWidget(m_column);
    // Adding the face to the layout also gets it shown when the view is already on screen; there
    // is no show() call here.
    m_column->layout()->addWidget(m_face);
    QWidget* face = m_face;
    auto* content = new QVBoxLayout(m_face);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(20);
    content->addWidget(new BrandLockup(56, face), 0, Qt::AlignHCenter);
    if (m_onboarding.onboardingDone()) {
        QLabel* invitation
            = settingsLabel(QStringLiteral("Link a project folder to get started."), 13, QFont::Normal, true, face);
        invitation->setAlignment(Qt::AlignCenter);
        content->addWidget(invitation);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addStretch(1);
        auto* addProjectButton = new ActionButton(QStringLiteral("Add Project"), ActionButton::Size::large, face);
        addProjectButton->setAccent();
        m_addProject = addProjectButton;
        connect(m_addProject, &QAbstractButton::clicked, this, &WelcomeView::addProject);
        // Asked once per face. A refusal disables both buttons and is spelled out below them as
        // well as in their tool tips.
        const std::optional<QString> refusal = m_store.projectChangeRefusal();
        auto* remote = new ActionButton(QStringLiteral("Add Remote Project…"), ActionButton::Size::large, face);
        m_addRemote = remote;
        connect(remote, &QAbstractButton::clicked, this, &WelcomeView::addRemoteProject);
        row->addWidget(m_addProject);
        row->addWidget(remote);
        row->addStretch(1);
        content->addLayout(row);
        if (refusal) {
            m_addProject->setEnabled(false);
            m_addProject->setToolTip(*refusal);
            remote->setEnabled(false);
            remote->setToolTip(*refusal);
            QLabel* why = settingsLabel(*refusal, 12, QFont::Normal, true, face);
            why->setObjectName(QStringLiteral("projectChangeRefusal"));
            why->setAlignment(Qt::AlignCenter);
            why->setWordWrap(true);
            content->addWidget(why);
        }
        if (m_onboarding.onboardingSkipped()) {
            m_skippedNote
                = settingsLabel(QStringLiteral("Engine setup was skipped. Finish setup in Settings → Engines."), 12,
                    QFont::Normal, true, face);
            m_skippedNote->setAlignment(Qt::AlignCenter);
            content->addWidget(m_skippedNote);
            auto* setUp = new ActionButton(QStringLiteral("Set up engines…"), ActionButton::Size::regular, face);
            connect(setUp, &QAbstractButton::clicked, this, &WelcomeView::setUpEngines);
            content->addWidget(setUp, 0, Qt::AlignHCenter);
        }
        return;
    }
    QLabel* prompt
        = settingsLabel(QStringLiteral("Choose the engines you want to work with."), 13, QFont::Normal, true, face);
    prompt->setAlignment(Qt::AlignCenter);
    content->addWidget(prompt);
    // Made once and kept across rebuilds. The exchange hands the installers over and leaves
    // m_engines empty, so they can't be passed on a second time.
    if (!m_setup) {
        m_setup = new EngineSetupModel(std::exchange(m_engines, std::nullopt), this);
        connect(m_setup, &EngineSetupModel::changed, this, &WelcomeView::refreshContinue);
    }
    // The list is kept as ticked; storing it puts it in the engines' order.
    EngineSelection selection { [this] { return m_selected; },
        [this](std::vector<HarnessProvider> list) {
            // Ticks change only the view's own list, which a new chooser reads again after a
            // rebuild; the settings stay untouched until continueSetup().
            m_selected = std::move(list);
            refreshContinue();
        } };
    m_chooser = new EngineSetupView(*m_setup, std::move(selection), false, face);
    // After the cards have shown the change.
    connect(m_setup, &EngineSetupModel::changed, m_chooser, [this] { noteSetup(); }, Qt::QueuedConnection);
    content->addWidget(m_chooser);
    auto* row = new QHBoxLayout;
    auto* skipButton = new ActionButton(QStringLiteral("Skip for now"), ActionButton::Size::regular, face);
    m_skip = skipButton;
    connect(skipButton, &QAbstractButton::clicked, this, &WelcomeView::skip);
    auto* continueButton = new ActionButton(QStringLiteral("Continue"), ActionButton::Size::regular, face);
    continueButton->setAccent();
    m_continue = continueButton;
    // The buttons move whenever they, their face or the centred column are laid out anew.
    for (QWidget* moving : std::initializer_list<QWidget*> {m_continue, m_skip, face, m_column})
        moving->installEventFilter(this);
    connect(m_continue, &QAbstractButton::clicked, this, &WelcomeView::continueSetup);
    row->addWidget(skipButton);
    row->addStretch(1);
    row->addWidget(m_continue);
    content->addLayout(row);
    refreshContinue();
    noteSetup();
}

// The cast holds because rebuild() puts nothing but an EngineSetupView into m_chooser. Null when
// the current face has no chooser.
EngineSetupView* WelcomeView::engineChooser() const
{
    return static_cast<EngineSetupView*>(m_chooser.data());
}

// The test for m_setup comes first because the model doesn't exist if onboarding was already
// finished when the view was made.
bool WelcomeView::canContinue() const
{
    return m_setup && m_setup->canContinue(m_selected) && !m_setup->anyBusy();
}

void WelcomeView::refreshContinue()
{
    // The model outlives the face, so its change signal can arrive when there is no button to
    // update.
    if (m_continue)
        m_continue->setEnabled(canContinue());
    noteSetup();
}

void WelcomeView::addProject()
{
    if (m_store.isReadOnly())
        return;
    // Cleared before the panel is presented, so that an area left from an earlier request isn't
    // carried into this one.
    m_store.addLocalProjectAreaID = std::nullopt;
    m_store.setPresentingAddLocalProject(true);
}

void WelcomeView::addRemoteProject()
{
    if (m_store.isReadOnly())
        return;
    m_store.addRemoteProjectAreaID = std::nullopt;
    m_store.setPresentingAddRemoteProject(true);
}

void WelcomeView::setUpEngines()
{
    EnginesSettingsNavigation::shared().setRequested(true);
}

void WelcomeView::skip()
{
    m_onboarding.finishOnboarding(true);
}

// Stores the selection before ending onboarding, so that whatever reacts to the end finds the
// settings already written. The check is repeated because the method is public and can be called
// without the button.
void WelcomeView::continueSetup()
{
    if (!canContinue())
        return;
    AppSettings& settings = AppSettings::shared();
    settings.setSelectedEngines(m_selected);
    const auto chosen = [this](HarnessProvider provider) {
        return std::find(m_selected.begin(), m_selected.end(), provider) != m_selected.end();
    };
    // Each switch is written both ways, so an engine left unticked is turned off: Claude and
    // Gemini ticked gives true, false, true.
    settings.setClaudeAgentsEnabled(chosen(HarnessProvider::claude));
    settings.setCodexAgentsEnabled(chosen(HarnessProvider::codex));
    settings.setGeminiAgentsEnabled(chosen(HarnessProvider::gemini));
    BrainModel::applyInitialEngineSelection(m_selected, m_setup->statuses());
    m_onboarding.finishOnboarding(false);
}

void WelcomeView::noteSetup()
{
    // Only the face on screen tells: the workspace keeps a welcome of its own, hidden while onboarding shows.
    if (!isVisible())
        return;
    // A chooser is created together with Continue and Skip in the same face, so its presence
    // stands for all three.
    if (const EngineSetupView* chooser = engineChooser()) {
        Diagnostics::note(QStringLiteral("engineSetup"), chooser->shownStatuses().join(QStringLiteral(" | ")));
        Diagnostics::noteControl(QStringLiteral("engineSetupContinue"), m_continue);
        Diagnostics::noteControl(QStringLiteral("engineSetupSkip"), m_skip);
    }
    if (m_addRemote)
        Diagnostics::noteControl(QStringLiteral("welcomeAddRemoteProject"), m_addRemote);
}

// The note is queued because the buttons may not have their final positions while the show event
// is still being handled.
void WelcomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QMetaObject::invokeMethod(this, &WelcomeView::noteSetup, Qt::QueuedConnection);
}

void WelcomeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content is centred: its buttons move with the window.
    QMetaObject::invokeMethod(this, &WelcomeView::noteSetup, Qt::QueuedConnection);
}

// Watches both buttons, their face and the column, since a move of a parent shifts the buttons on
// screen without sending them an event. Events are only observed and go on to the base class. The
// column outlives the faces, but installing the same filter on it again does not make it run
// twice.
bool WelcomeView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        noteSetup();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void WelcomeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
