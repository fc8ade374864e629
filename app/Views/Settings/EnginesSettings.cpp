/*
 * Shows an engine chooser that reads and writes the app settings directly, preceded by a card for
 * finishing setup if it was skipped. Each time the pane appears it seeds an unconfigured selection
 * from the per-engine switches and then has the setup model probe the engines. Settings changes
 * and probe results both feed refreshFinish, which decides whether the finish button can be
 * pressed. The card is removed when the onboarding object reports that setup no longer counts as
 * skipped. The settings and onboarding objects are held by reference and must outlive the pane.
 */
#include "app/Views/Settings/EnginesSettings.h"

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Engines/BrainModel.h"
#include "app/Models/AppSettings.h"
#include "app/Views/Onboarding/EngineSetupModel.h"
#include "app/Views/Onboarding/EngineSetupView.h"
#include "app/Widgets/ActionButton.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

EnginesSettings::EnginesSettings(AppSettings& settings, BrisentaProjects& onboarding,
    std::optional<std::vector<EngineInstaller*>> engines, QWidget* parent)
    : SettingsForm(parent)
    , m_settings(settings)
    , m_onboarding(onboarding)
    , m_setup(new EngineSetupModel(std::move(engines), this))
{
    // Decided once, at construction. Without the card both m_finishCard and m_finish stay null,
    // and the other methods treat that as nothing to finish.
    if (onboarding.onboardingSkipped()) {
        auto* card = new SettingsCard(QStringLiteral("Finish engine setup"));
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
        QLabel* text = settingsLabel(
            QStringLiteral("You skipped setup. Install and sign in to an engine, then choose it below."), 12.5,
            QFont::Normal, true, content);
        text->setWordWrap(true);
        column->addWidget(text);
        m_finish = new ActionButton(QStringLiteral("Finish setup"), ActionButton::Size::regular, content);
        connect(m_finish, &QAbstractButton::clicked, this, &EnginesSettings::finishSetup);
        column->addWidget(m_finish, 0, Qt::AlignLeft);
        card->addWidget(content);
        m_finishCard = card;
        addSection(card);
    }

    // Every tick is stored at once, in the engines' order, with each engine's switch.
    EngineSelection selection { [&settings] { return settings.selectedEngines(); },
        [&settings](const std::vector<HarnessProvider>& list) {
            // The list and the three switches describe the same choice and are written together.
            // With claude and gemini ticked, the list holds those two, their switches go on and
            // codex goes off.
            settings.setSelectedEngines(list);
            const auto chosen = [&list](HarnessProvider provider) {
                return std::find(list.begin(), list.end(), provider) != list.end();
            };
            settings.setClaudeAgentsEnabled(chosen(HarnessProvider::claude));
            settings.setCodexAgentsEnabled(chosen(HarnessProvider::codex));
            settings.setGeminiAgentsEnabled(chosen(HarnessProvider::gemini));
        } };
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_chooser = new EngineSetupView(*m_setup, std::move(selection), true, section);
    setAccessibleName(m_chooser->title());
    column->addWidget(m_chooser);
    QLabel* caption = settingsCaption(QStringLiteral(
        "Engine selection sets your defaults. Existing project roles and account profiles are kept."));
    column->addWidget(caption);
    addSection(section);

    // Selections changed elsewhere reach the chooser this way, and the finish button is judged
    // again because it depends on the selected engines.
    connect(&settings, &AppSettings::changed, this, [this] {
        m_chooser->syncSelection();
        refreshFinish();
    });
    // A probe can change whether the selected engines are ready without any setting changing.
    connect(m_setup, &EngineSetupModel::changed, this, &EnginesSettings::refreshFinish);
    connect(&onboarding, &BrisentaProjects::changed, this, [this] {
        // The signal may report other onboarding changes too, so the card stays for as long as
        // setup still counts as skipped.
        if (!m_finishCard || m_onboarding.onboardingSkipped())
            return;
        // Its button may be the one being pressed: the card goes once the click is handled.
        m_finishCard->hide();
        m_finishCard->deleteLater();
        // The guarded pointers would clear only when the deferred deletion runs. Clearing them now
        // makes refreshFinish, finishSetup and finishButton see at once that the card is gone.
        m_finishCard = nullptr;
        m_finish = nullptr;
    });
    refreshFinish();
}

void EnginesSettings::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // Spontaneous shows come from the window system, for example when a minimised window is
    // restored, and do not count as a new appearance. The queued call lets the show event finish
    // before settings change and probing starts.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, &EnginesSettings::appear, Qt::QueuedConnection);
}

// Each appearance: the selection starts once from the engines' switches, then every engine is probed.
void EnginesSettings::appear()
{
    // A selection that is already configured is left alone, so this step cannot overwrite the
    // user's ticks. If all three switches are off, an empty list is stored.
    if (!m_settings.engineSelectionConfigured()) {
        std::vector<HarnessProvider> on;
        if (m_settings.claudeAgentsEnabled())
            on.push_back(HarnessProvider::claude);
        if (m_settings.codexAgentsEnabled())
            on.push_back(HarnessProvider::codex);
        if (m_settings.geminiAgentsEnabled())
            on.push_back(HarnessProvider::gemini);
        m_settings.setSelectedEngines(on);
    }
    m_setup->refresh();
}

void EnginesSettings::refreshFinish()
{
    // Also runs when there is no card, where the null check makes it do nothing.
    if (m_finish)
        m_finish->setEnabled(m_setup->canContinue(m_settings.selectedEngines()));
}

void EnginesSettings::finishSetup()
{
    // Checked again here because this method is public and can be called without the button, whose
    // enabled state would otherwise be the only guard.
    if (!m_finish || !m_setup->canContinue(m_settings.selectedEngines()))
        return;
    // The selection is applied before onboarding is finished, so whoever reacts to the finish
    // finds the engine choice already in place.
    BrainModel::applyInitialEngineSelection(m_settings.selectedEngines(), m_setup->statuses());
    m_onboarding.finishOnboarding(false);
}

} // namespace mirovanti
