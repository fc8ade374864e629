/*
 * Builds the Claude Code pane: the command, compaction, build limits, a model for each kind of
 * thread, the design model and an account summary. Every control writes one setting when the user
 * acts, and showSettings reloads the controls on any change in AppSettings. Pickers go through
 * StoredChoicePicker, which keeps an unlisted stored value visible instead of replacing it. Roles
 * travel as text and pass through ThreadRole on the way in and out, so stored and offered values
 * can be compared as strings. Accounts come from ClaudeProfiles and are redrawn by showAccounts.
 */
#include "app/Views/Settings/ClaudeSettings.h"

#include "app/Agent/AgentResourceMonitor.h"
#include "core/Engines/CodexModels.h"
#include "app/Engines/GeminiModels.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "app/Models/AppSettings.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Settings/AgentBuildSettings.h"
#include "app/Views/Settings/EnginesSettingsNavigation.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SwitchButton.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <functional>

namespace mirovanti {

namespace {

constexpr int kClaudePickerWidth = 260;
// Used both to offer the image option and to recognise it in designOptionLabel, so the two must
// share this one value.
const QString kAgyImageModel = QStringLiteral("gemini-3.8-flash-medium");

// One item of a picker: the text shown and the value written when it is picked. For the current
// setting, the label is used only if no option carries the same value.
struct StoredChoice {
    QString label;
    QVariant value;
};

// A picker over a stored setting. A stored value that none of the options
// carries is shown as one more item, selected, so that opening the pane
// changes nothing; only a pick writes. The options are asked for again each
// time the list opens, since the model catalogues change behind it.
class StoredChoicePicker : public QComboBox {
public:
    // The three callbacks list the options, read the current setting and write a picked value. The
    // first two are called from this constructor, so whatever they capture must be ready before
    // the picker is created.
    StoredChoicePicker(std::function<std::vector<StoredChoice>()> choices, std::function<StoredChoice()> stored,
                       std::function<void(const QVariant&)> write)
        : m_choices(std::move(choices))
        , m_stored(std::move(stored))
    {
        setFixedWidth(kClaudePickerWidth);
        // activated is emitted for user picks alone, so filling or selecting in showStored never
        // reaches write.
        connect(this, &QComboBox::activated, this,
                [this, write = std::move(write)](int index) { write(itemData(index)); });
        showStored();
    }

    // Rebuilds the list and selects the item whose data equals the stored value. With 200000
    // stored for compaction, none of the five options matches, so \"200000 tokens\" is appended as
    // a sixth item and index 5 is selected.
    void showStored()
    {
        const QSignalBlocker quiet(this);
        const StoredChoice stored = m_stored();
        // Clearing also removes an item appended for an earlier stored value, so at most one such
        // extra item exists at a time.
        clear();
        for (const StoredChoice& choice : m_choices())
            addItem(choice.label, choice.value);
        int index = findData(stored.value);
        if (index < 0) {
            addItem(stored.label, stored.value);
            index = count() - 1;
        }
        setCurrentIndex(index);
    }

    void showPopup() override
    {
        // The rebuild has to come before the base call, which opens the popup with whatever items
        // the box holds at that moment.
        showStored();
        QComboBox::showPopup();
    }

private:
    std::function<std::vector<StoredChoice>()> m_choices;
    std::function<StoredChoice()> m_stored;
};

// One Claude profile as a small tinted circle carrying its initial.
class ClaudeProfileDot : public QWidget {
public:
    ClaudeProfileDot(const EngineProfile& profile, QWidget* parent)
        : QWidget(parent)
        , m_tint(profile.tint)
        , m_initial(profile.name.trimmed().left(1).toUpper())
    {
        setFixedSize(20, 20);
        setToolTip(plainTooltip(profile.name));
        setAccessibleName(profile.name);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The tint is turned into a colour at each paint from the current palette, so no colour
        // needs updating when the palette changes.
        painter.setBrush(systemColor(m_tint, palette()));
        painter.drawEllipse(QRectF(rect()));
        QFont font = systemFont(10, QFont::Bold);
        font.setStyleHint(QFont::SansSerif);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    TintColor m_tint;
    QString m_initial;
};

// Adds a switch, with a caption beneath it unless the caption is empty. The switch starts without
// its stored state; showSettings fills that in later through showChecked, which does not trigger
// write.
SwitchButton* claudeToggleRow(SettingsGroup* group, const QString& label, const QString& caption,
                              std::function<void(bool)> write)
{
    SwitchButton* toggle = group->addToggle(label);
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, std::move(write));
    if (!caption.isEmpty())
        group->addWidget(settingsCaption(caption));
    return toggle;
}

void showChecked(SwitchButton* toggle, bool on)
{
    // Every switch in this pane writes its setting on toggled, so a reload has to keep that signal
    // quiet.
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(on);
}

// Describes the current role in the form a picker needs. Parsing the text and storing it again
// gives it the same spelling as the offered roles, which also come from stored(). The offered
// roles leave effort empty, so an effort that is set is added to the label: a role with effort
// high ends in \" · high\".
StoredChoice storedRoleChoice(const QString& text, const std::function<QString(const ThreadRole&)>& label)
{
    const ThreadRole role = ThreadRole::fromStored(text);
    QString shown = label(role);
    if (!role.effort.isEmpty())
        shown += QStringLiteral(" · ") + role.effort;
    return {shown, role.stored()};
}

std::vector<StoredChoice> roleChoices(const std::vector<ThreadRole>& roles,
                                      const std::function<QString(const ThreadRole&)>& label)
{
    std::vector<StoredChoice> choices;
    for (const ThreadRole& role : roles)
        choices.push_back({label(role), role.stored()});
    return choices;
}

} // namespace

ClaudeSettings::ClaudeSettings(AppSettings& settings, ClaudeProfiles& profiles, QWidget* parent)
    : SettingsForm(parent)
    , m_settings(settings)
    , m_profiles(profiles)
{
    setAccessibleName(QStringLiteral("Claude Code"));
    // The group methods create the widgets that showSettings and showAccounts use without a null
    // check, so all of them must run before those two calls.
    addSection(claudeCodeGroup());
    auto* builds = new SettingsGroup;
    m_agentBuilds = new AgentBuildSettings(settings, AgentResourceMonitor::shared());
    builds->addWidget(m_agentBuilds);
    addSection(builds);
    addSection(rolesGroup());
    addSection(designGroup());
    addSection(accountsGroup());

    showSettings();
    showAccounts();
    // The key that comes with the signal is dropped, so any change in AppSettings reloads every
    // control, not just the one concerned.
    connect(&m_settings, &AppSettings::changed, this, &ClaudeSettings::showSettings);
    connect(&m_profiles, &EngineProfileStore::profilesChanged, this, &ClaudeSettings::showAccounts);
    connect(&m_profiles, &EngineProfileStore::signInStateChanged, this, &ClaudeSettings::showAccounts);
}

QWidget* ClaudeSettings::claudeCodeGroup()
{
    auto* group = new SettingsGroup(QStringLiteral("Claude Code"));
    m_command = new QLineEdit;
    m_command->setPlaceholderText(QStringLiteral("Command"));
    m_command->setFont(monospacedFont(13));
    m_command->setMinimumWidth(200);
    m_command->setMaximumWidth(300);
    // textEdited follows the user's typing but not setText, so each keystroke is stored while a
    // reload from showSettings is not written again.
    connect(m_command, &QLineEdit::textEdited, this, [this](const QString& text) { m_settings.setClaudeCommand(text); });
    group->addLabeled(QStringLiteral("Command"), m_command);
    group->addWidget(settingsCaption(QStringLiteral("Runs in a Claude Code tab. Add flags here, e.g. \"claude --model opus\".")));
    m_claudeTab = claudeToggleRow(group, QStringLiteral("Start a Claude Code tab for new projects"), {},
                                  [this](bool on) { m_settings.setAutoClaudeSession(on); });
    m_compact = new StoredChoicePicker(
        [] {
            std::vector<StoredChoice> choices;
            // The label is the count divided by 1000, so 120000 reads \"120k tokens\", while the
            // full number is what gets stored.
            for (const int tokens : {120000, 160000, 250000, 400000})
                choices.push_back({QStringLiteral("%1k tokens").arg(tokens / 1000), tokens});
            // A stored 0 stands for leaving the threshold to Claude Code, and must stay distinct
            // from the real token counts above.
            choices.push_back({QStringLiteral("Claude Code's default"), 0});
            return choices;
        },
        [this] {
            const int tokens = m_settings.autocompactBudget();
            // This label appears only for a number outside the list, and gives it in full since it
            // need not be a whole number of thousands.
            return StoredChoice {QStringLiteral("%1 tokens").arg(tokens), tokens};
        },
        [this](const QVariant& tokens) { m_settings.setAutocompactBudget(tokens.toInt()); });
    group->addLabeled(QStringLiteral("Compact at"), m_compact);
    group->addWidget(settingsCaption(QStringLiteral(
        "Where a conversation starts summarising itself. Claude Code's own default waits for the model's context "
        "limit — a million tokens on Opus — so a long session ends up re-reading several hundred thousand of them on "
        "every turn, including the short ones. Compacting costs one read and one summary; carrying the conversation "
        "costs that on every turn after it.")));
    return group;
}

QWidget* ClaudeSettings::rolesGroup()
{
    auto* group = new SettingsGroup(
        QStringLiteral("Which model does what"),
        QStringLiteral("A thread runs on the model its work calls for rather than on whatever the session happens to "
                       "be using: one sent to read has nothing to reason about, one sent to write has everything. "
                       "Changing a row here affects threads opened afterwards; anything already running keeps the "
                       "model it started on."));
    // Each thread kind gets its own picker over the same options, so a new enum case gains a row
    // by itself. The lambdas capture kind by value because they outlive the loop.
    for (const ThreadKind kind : allCases<ThreadKind>()) {
        auto* picker = new StoredChoicePicker([] { return roleChoices(roleOptions(), roleOptionLabel); },
                                              [this, kind] { return storedRoleChoice(roleText(kind), roleOptionLabel); },
                                              [this, kind](const QVariant& text) { setRoleText(kind, text.toString()); });
        // Kept by kind so that showSettings can reload these pickers along with the others.
        m_rolePickers[kind] = picker;
        group->addLabeled(label(kind), picker);
        group->addWidget(settingsCaption(detailText(kind)));
    }
    group->addWidget(new SettingsLine(Qt::Horizontal, 0.09));
    m_codeContext = claudeToggleRow(
        group, QStringLiteral("Automatic code context"),
        QStringLiteral("Add local search excerpts to user turns on all engines. Off by default; agents can search with "
                       "ctx when needed."),
        [this](bool on) { m_settings.setAutomaticCodeRetrieval(on); });
    m_autoEffort = claudeToggleRow(
        group, QStringLiteral("Auto effort for short turns"),
        QStringLiteral("Use low effort for short requests on new Claude processes and each Codex turn. Explicit effort "
                       "wins. Running and prewarmed Claude processes keep their effort."),
        [this](bool on) { m_settings.setAutoEffortForShortTurns(on); });
    m_codexAgents = claudeToggleRow(
        group, QStringLiteral("Codex agents by default"),
        QStringLiteral("Whether a project runs Codex threads is the project's own answer, set in the roster panel "
                       "beside its composer — this is what a project that has never been asked follows. Off puts every "
                       "row back on Claude, the model that suits the same work, and takes Codex out of that project's "
                       "briefings with it. Reasoning effort for a Codex row is in the same panel, where it can be a "
                       "submenu."),
        [this](bool on) { m_settings.setCodexAgentsEnabled(on); });
    m_geminiAgents = claudeToggleRow(
        group, QStringLiteral("Gemini agents by default"),
        QStringLiteral("Whether a project runs Gemini threads is set in its roster panel beside the composer — this is "
                       "the default a project follows until it chooses. Off puts Gemini rows back on Claude and takes "
                       "Gemini out of that project's briefings."),
        [this](bool on) { m_settings.setGeminiAgentsEnabled(on); });
    group->addWidget(new SettingsLine(Qt::Horizontal, 0.09));
    m_newProject = new StoredChoicePicker(
        [] {
            std::vector<StoredChoice> choices;
            for (const HarnessModel model : allCases<HarnessModel>())
                choices.push_back({label(model), toString(model)});
            return choices;
        },
        [this] { return StoredChoice {m_settings.newProjectModel(), m_settings.newProjectModel()}; },
        [this](const QVariant& model) { m_settings.setNewProjectModel(model.toString()); });
    group->addLabeled(QStringLiteral("New projects"), m_newProject);
    group->addWidget(settingsCaption(QStringLiteral(
        "Where a project's own conversation starts. An existing project keeps whatever its composer was last set to — "
        "that choice is yours and is not overwritten from here.")));
    return group;
}

QWidget* ClaudeSettings::designGroup()
{
    auto* group = new SettingsGroup(QStringLiteral("Design team"));
    // The same picker as for thread roles, with a narrower set of options and labels that name the
    // image tool.
    m_assets = new StoredChoicePicker(
        [] { return roleChoices(designRoleOptions(DesignRole::assets), designOptionLabel); },
        [this] { return storedRoleChoice(designText(DesignRole::assets), designOptionLabel); },
        [this](const QVariant& text) { setDesignText(DesignRole::assets, text.toString()); });
    group->addLabeled(QStringLiteral("Assets"), m_assets);
    group->addWidget(settingsCaption(
        QStringLiteral("Generates images for the design with Codex image generation or agy's generate_image.")));
    group->addWidget(settingsCaption(QStringLiteral(
        "Assets are generated with Codex image_gen or agy generate_image; the agy option uses a Gemini model to drive "
        "the tool.")));
    return group;
}

QWidget* ClaudeSettings::accountsGroup()
{
    auto* group = new SettingsGroup(
        QStringLiteral("Accounts"),
        QStringLiteral("Each profile is its own Claude config directory, and Claude Code keeps its login in that "
                       "directory — so every profile holds a separate subscription, along with its own settings, MCP "
                       "servers and transcripts. Pick a project's profile from its toolbar."));
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // The dots sit in a container with its own layout, so showAccounts can replace or hide them
    // without disturbing the summary and the button beside them.
    m_avatarRow = new QWidget(row);
    auto* avatars = new QHBoxLayout(m_avatarRow);
    avatars->setContentsMargins(0, 0, 0, 0);
    avatars->setSpacing(10);
    line->addWidget(m_avatarRow, 0, Qt::AlignVCenter);
    m_summary = settingsCaption(QString(), row);
    m_summary->setWordWrap(false);
    line->addWidget(m_summary, 0, Qt::AlignVCenter);
    line->addStretch(1);
    m_engines = new ActionButton(QStringLiteral("Engines & accounts…"), ActionButton::Size::regular, row);
    // The click only raises a request on the shared navigation object; this pane opens nothing
    // itself.
    connect(m_engines, &QAbstractButton::clicked, this, [] { EnginesSettingsNavigation::shared().setRequested(true); });
    line->addWidget(m_engines, 0, Qt::AlignVCenter);
    group->addWidget(row);
    return group;
}

void ClaudeSettings::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // The summary counts fresh answers each time the pane is opened.
    std::vector<QUuid> ids;
    // The ids are copied out first so that no refresh runs while the profile list is being walked.
    // A refresh that changed the list would otherwise invalidate the loop.
    for (const EngineProfile& profile : m_profiles.profiles())
        ids.push_back(profile.id);
    for (const QUuid& id : ids)
        m_profiles.refreshSignInState(id);
}

// Counts all profiles, not just those drawn as dots: with two of three signed in it reads \"2 of 3
// signed in\". The comparison yields true or false and is added as 1 or 0.
QString ClaudeSettings::summary() const
{
    int signedIn = 0;
    for (const EngineProfile& profile : m_profiles.profiles())
        signedIn += m_profiles.signInState().value(profile.id).kind == ClaudeSignInState::Kind::signedIn;
    return QStringLiteral("%1 of %2 signed in").arg(signedIn).arg(m_profiles.profiles().size());
}

// The raw setting is parsed and written out again, so the picker compares it with the options in
// one common form.
QString ClaudeSettings::roleText(ThreadKind kind) const
{
    return ThreadRole::fromStored(m_settings.threadRoleRaw(kind)).stored();
}

void ClaudeSettings::setRoleText(ThreadKind kind, const QString& text)
{
    m_settings.setThreadRole(ThreadRole::fromStored(text), kind);
}

QString ClaudeSettings::designText(DesignRole role) const
{
    return designRole(role, m_settings).stored();
}

// The text goes to the assets setting whichever role is passed; the picker in designGroup passes
// DesignRole::assets. It is normalised through ThreadRole first, as thread roles are.
void ClaudeSettings::setDesignText(DesignRole, const QString& text)
{
    m_settings.setDesignRoleAssets(ThreadRole::fromStored(text).stored());
}

// Lists the Claude models, then Codex and Gemini, each of the latter two led by an entry with an
// empty model that names the provider alone. The pickers call this again whenever they reload, so
// newly found models appear without reopening the pane.
std::vector<ThreadRole> ClaudeSettings::roleOptions()
{
    std::vector<ThreadRole> options;
    for (const HarnessModel model : allCases<HarnessModel>())
        options.push_back({.provider = HarnessProvider::claude, .model = toString(model), .effort = {}});
    options.push_back({.provider = HarnessProvider::codex, .model = {}, .effort = {}});
    // The models come from the .codex directory in the user's home. When discovery yields nothing,
    // the entry without a model is the only one left for Codex.
    if (const auto codex = CodexModels::discovered(QDir::homePath() + QStringLiteral("/.codex")))
        for (const CodexModels::Model& model : *codex)
            options.push_back({.provider = HarnessProvider::codex, .model = model.slug, .effort = {}});
    options.push_back({.provider = HarnessProvider::gemini, .model = {}, .effort = {}});
    for (const GeminiModels::Model& model : GeminiModels::catalog(std::nullopt, {}).models)
        options.push_back({.provider = HarnessProvider::gemini, .model = model.slug, .effort = {}});
    return options;
}

// Takes the Codex entries from the general list and leaves out Claude and the Gemini catalogue.
// The single Gemini entry added at the end stands for the agy image tool.
std::vector<ThreadRole> ClaudeSettings::designRoleOptions(DesignRole)
{
    std::vector<ThreadRole> options;
    for (const ThreadRole& role : roleOptions())
        if (role.provider == HarnessProvider::codex)
            options.push_back(role);
    options.push_back({.provider = HarnessProvider::gemini, .model = kAgyImageModel, .effort = {}});
    return options;
}

QString ClaudeSettings::roleOptionLabel(const ThreadRole& role)
{
    return roleLabel(role) + QStringLiteral(" · ") + label(role.provider);
}

// Roles of other providers take the Codex wording, since the options hold nothing but Codex and
// Gemini. The last case covers a stored Gemini model other than the one offered, which the picker
// shows as its extra item.
QString ClaudeSettings::designOptionLabel(const ThreadRole& role)
{
    if (role.provider != HarnessProvider::gemini)
        return roleLabel(role) + QStringLiteral(" · Codex");
    if (role.model == kAgyImageModel)
        return QStringLiteral("agy generate_image (Gemini 3.8 Flash)");
    return QStringLiteral("agy generate_image (%1)").arg(roleLabel(role));
}

void ClaudeSettings::showSettings()
{
    // Typing stores the text and can come straight back here through the changed signal. Setting
    // the same text again would move the cursor to the end, so an edit in the middle of the
    // command would lose its place.
    if (m_command->text() != m_settings.claudeCommand())
        m_command->setText(m_settings.claudeCommand());
    showChecked(m_claudeTab, m_settings.autoClaudeSession());
    showChecked(m_codeContext, m_settings.automaticCodeRetrieval());
    showChecked(m_autoEffort, m_settings.autoEffortForShortTurns());
    showChecked(m_codexAgents, m_settings.codexAgentsEnabled());
    showChecked(m_geminiAgents, m_settings.geminiAgentsEnabled());
    // The members are declared as plain QComboBox because the picker class is local to this
    // source. The cast holds only as long as these three, and the role pickers below, are created
    // as StoredChoicePicker.
    for (QComboBox* picker : {m_compact, m_newProject, m_assets})
        static_cast<StoredChoicePicker*>(picker)->showStored();
    for (const auto& [kind, picker] : m_rolePickers)
        static_cast<StoredChoicePicker*>(picker)->showStored();
}

void ClaudeSettings::showAccounts()
{
    // Deleting a dot also takes it out of its parent's layout, so the row is empty before the new
    // ones are added. The pointers are then cleared, since the next call would delete them again.
    for (QWidget* avatar : m_avatars)
        delete avatar;
    m_avatars.clear();
    const std::vector<EngineProfile>& profiles = m_profiles.profiles();
    // At most five dots are drawn, in profile order. With seven profiles the last two have no dot,
    // but the summary still counts them.
    for (std::size_t at = 0; at < std::min<std::size_t>(profiles.size(), 5); ++at) {
        auto* dot = new ClaudeProfileDot(profiles[at], m_avatarRow);
        m_avatarRow->layout()->addWidget(dot);
        m_avatars.push_back(dot);
    }
    // With no profiles the container is hidden, so it leaves no gap in front of the summary.
    m_avatarRow->setVisible(!m_avatars.empty());
    m_summary->setText(summary());
}

} // namespace mirovanti
