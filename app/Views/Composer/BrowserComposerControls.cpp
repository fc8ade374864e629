/*
 * Builds a composer's row of browser controls and writes the message that carries a skill and page
 * context to the agent. The choices live in the composer and its session; the row keeps only a
 * pending account switch, the last draft and its open popovers. contextTabs is the one rule for
 * which tabs go along, used by the label, the chip's colour and the context popover alike. Account
 * choices pass through choose, which applies them at once to an empty conversation and otherwise
 * asks first. Changes in the session or browser come back through refreshLabels.
 */
#include "app/Views/Composer/BrowserComposerControls.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/AccountPickers/EngineAccountPickers.h"
#include <QMainWindow> // AppWindows keeps a pointer to one
#include "app/Widgets/AppWindows.h"
#include "core/Foundation/NotificationCenter.h"
#include "core/Harness/HarnessText.h"
#include "app/Models/EngineProfiles.h"
#include "app/Views/Composer/ComposerPopover.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Composer/HarnessChip.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/BrowserSkills/BrowserSkillPicker.h"
#include "app/Views/BrowserSkills/BrowserSkillsPanel.h"
#include "app/Web/BrowserSkillSettings.h"
#include "app/Web/BrowserTabBar.h"
#include "app/Web/GlobalBrowser.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

using namespace ComposerStyle;

namespace {

// The ampersand must be replaced first: the later replacements add ampersands of their own, which
// would otherwise be escaped a second time.
QString escapedForBrowser(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"));
}

const EngineProfileStore& browserProfileStore(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return ClaudeProfiles::shared();
    case HarnessProvider::codex: return CodexProfiles::shared();
    case HarnessProvider::gemini: return GeminiProfiles::shared();
    }
    // Reached only by a value outside the enum. A reference has to refer to some store, so
    // Claude's is used.
    return ClaudeProfiles::shared();
}

// Gives the identifier of the engine's default account, which makeAccountPicker uses to turn that
// account into an absent id.
QUuid browserDefaultProfile(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return ClaudeProfiles::defaultProfileIdentifier;
    case HarnessProvider::codex: return CodexProfiles::defaultProfileIdentifier;
    case HarnessProvider::gemini: return GeminiProfiles::defaultProfileIdentifier;
    }
    return {};
}

QString browserEngineName(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("Claude");
    case HarnessProvider::codex: return QStringLiteral("Codex");
    case HarnessProvider::gemini: return QStringLiteral("Gemini");
    }
    return {};
}

// One engine of the switch: a symbol on a circle, coloured when it is the current engine.
class BrowserEngineButton : public QAbstractButton {
public:
    // The button keeps no selected state: it asks isCurrent at each paint, so it has to be
    // repainted when the session's engine changes, which refreshLabels does. Without a focus
    // policy, a click leaves the keyboard focus in the message box.
    BrowserEngineButton(HarnessProvider provider, std::function<bool()> isCurrent, QWidget* parent)
        : QAbstractButton(parent)
        , m_provider(provider)
        , m_isCurrent(std::move(isCurrent))
    {
        setFixedSize(24, 24);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(browserEngineName(provider));
        setAccessibleName(browserEngineName(provider));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QString name;
        QColor color;
        switch (m_provider) {
        case HarnessProvider::claude:
            name = QStringLiteral("sparkles");
            color = QColor(175, 82, 222);
            break;
        case HarnessProvider::codex:
            name = QStringLiteral("chevron.left.forwardslash.chevron.right");
            color = QColor(52, 199, 89);
            break;
        case HarnessProvider::gemini:
            name = QStringLiteral("diamond");
            color = QColor(50, 173, 230);
            break;
        }
        const bool current = m_isCurrent();
        // Set while painting, so the accessible description changes together with what is drawn.
        setAccessibleDescription(current ? QStringLiteral("selected") : QString());
        if (current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(primary(this), 0.07));
            painter.drawEllipse(QRectF(rect()));
        }
        drawSymbol(painter, QRectF(rect()), name, 10, current ? color : withOpacity(secondary(this), 0.65), this);
    }

private:
    HarnessProvider m_provider;
    std::function<bool()> m_isCurrent;
};

// A capsule chip of text, with a leading dot or a trailing chevron.
class BrowserTextChip : public QAbstractButton {
public:
    using Fill = std::function<QColor(const QWidget*)>;
    // fill and ink are functions called at each paint, not fixed colours, so a repaint is enough
    // to follow the palette or the state they read.
    BrowserTextChip(Fill fill, Fill ink, bool dot, bool chevron, QWidget* parent)
        : QAbstractButton(parent)
        , m_fill(std::move(fill))
        , m_ink(std::move(ink))
        , m_dot(dot)
        , m_chevron(chevron)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setLabel(const QString& text)
    {
        setText(text);
        // sizeHint depends on the text, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        // The cap of 70 holds only for a chip without a dot. An account name 120 wide gives 8 + 70
        // + 10 + 8 = 96 with the chevron, while a dotted chip grows with its whole text.
        const int text = std::min(70, QFontMetrics(systemFont(10)).horizontalAdvance(this->text()) + 1);
        return {8 + (m_dot ? 5 + 4 : 0) + (m_dot ? QFontMetrics(systemFont(10)).horizontalAdvance(this->text()) + 1 : text)
                    + (m_chevron ? 3 + 7 : 0) + 8,
                6 + 13 + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill(this));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        qreal x = 8;
        const QColor ink = m_ink(this);
        if (m_dot) {
            painter.setBrush(ink);
            painter.drawEllipse(QRectF(x, (height() - 5) / 2.0, 5, 5));
            x += 5 + 4;
        }
        painter.setFont(systemFont(10));
        painter.setPen(ink);
        // The right edge of the text. In a chip 96 wide with a chevron it is 96 - 8 - 10 = 78,
        // which from x = 8 leaves the 70 that sizeHint allows; longer text is elided. The chevron
        // then runs from 81 to 88.
        const qreal right = width() - 8 - (m_chevron ? 7 + 3 : 0);
        painter.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(right - x)));
        if (m_chevron)
            drawSymbol(painter, QRectF(right + 3, 0, 7, height()), QStringLiteral("chevron.down"), 7, ink, this);
    }

private:
    Fill m_fill, m_ink;
    bool m_dot, m_chevron;
};

} // namespace

// ---- The message -----------------------------------------------------------------------------

std::vector<BrowserTab> BrowserComposerControls::contextTabs(const GlobalBrowser& browser,
                                                             const std::optional<QSet<QUuid>>& selection)
{
    // No selection and an empty one differ: without a selection the current tab stands in, while
    // an empty set means that no page goes along.
    QSet<QUuid> chosen;
    if (selection)
        chosen = *selection;
    else if (const auto selected = browser.selectedTab())
        chosen.insert(selected->id);
    // Walking the browser's own tabs keeps their order and drops chosen ids whose tab is no longer
    // there. Private tabs are left out even when chosen.
    std::vector<BrowserTab> out;
    for (const BrowserTab& tab : browser.tabs())
        if (!tab.isPrivate && chosen.contains(tab.id))
            out.push_back(tab);
    return out;
}

QString BrowserComposerControls::title(const BrowserTab& tab)
{
    // Reads the page title from the shared browser, whichever browser the tab was taken from.
    return BrowserTabBar::tabTitle(GlobalBrowser::shared().pageTitle(tab.id), tab.address);
}

// Puts the skill's block first, then its slash word and the text, then the pages. With the slug
// shop and the text find shoes, the line after the skill's block reads /shop find shoes.
QString BrowserComposerControls::message(const QString& text, const std::optional<AgentDefinition>& skill,
                                         const std::vector<BrowserTab>& tabs)
{
    QString out;
    if (skill)
        out += QStringLiteral("<browser-skill name=\"") + escapedForBrowser(skill->name) + QStringLiteral("\">\n")
             + escapedForBrowser(skill->instructions) + QStringLiteral("\n</browser-skill>\n/") + skill->slug
             + QLatin1Char(' ');
    out += text;
    QStringList lines;
    // Private tabs are checked for here as well, so the rule holds for a list that did not come
    // from contextTabs.
    for (const BrowserTab& tab : tabs)
        if (!tab.isPrivate)
            lines << escapedForBrowser(title(tab)) + QStringLiteral(" — ") + escapedForBrowser(tab.address);
    // With no page to name, the context block is left out entirely.
    if (!lines.isEmpty())
        out += QStringLiteral("\n<browser-context>\n") + lines.join(QLatin1Char('\n'))
             + QStringLiteral("\n</browser-context>");
    return out;
}

// ---- The controls -------------------------------------------------------------------------------

BrowserComposerControls::BrowserComposerControls(HarnessComposer& composer, QWidget* attach, QWidget* send,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_composer(composer)
    , m_lastDraft(composer.session().draft())
{
    // m_lastDraft starts from the session's draft, so one that already begins with a slash does
    // not count as newly typed and does not open the skill picker.
    HarnessSession& session = composer.session();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);

    m_engineSwitch = new QWidget(this);
    // The switch is a plain widget; eventFilter paints the capsule behind its buttons.
    m_engineSwitch->installEventFilter(this);
    auto* engines = new QHBoxLayout(m_engineSwitch);
    engines->setContentsMargins(2, 2, 2, 2);
    engines->setSpacing(1);
    for (const HarnessProvider engine : allCases<HarnessProvider>()) {
        auto* button = new BrowserEngineButton(
            engine, [this, engine] { return m_composer.session().provider() == engine; }, m_engineSwitch);
        // Switching engine takes along the profile the session has for that engine, so each engine
        // comes back with its own account.
        connect(button, &QAbstractButton::clicked, this,
                [this, engine] { choose(engine, m_composer.session().browserProfileID(engine)); });
        engines->addWidget(button);
    }
    row->addWidget(m_engineSwitch);

    auto* account = new BrowserTextChip([](const QWidget* w) { return withOpacity(primary(w), 0.05); }, secondary,
                                        false, true, this);
    account->setToolTip(QStringLiteral("Choose account"));
    account->setAccessibleName(QStringLiteral("Choose account"));
    connect(account, &QAbstractButton::clicked, this, &BrowserComposerControls::showAccounts);
    m_accountChip = account;
    row->addWidget(account);

    auto* context = new BrowserTextChip(
        [](const QWidget*) { return withOpacity(QColor(0, 122, 255), 0.10); },
        [this](const QWidget* w) {
            // Asked at each paint: blue while at least one page goes along, grey when none does.
            return contextTabs(GlobalBrowser::shared(), m_composer.browserContextIDs).empty()
                     ? withOpacity(secondary(w), 0.65)
                     : QColor(0, 122, 255);
        },
        true, false, this);
    context->setToolTip(QStringLiteral("Pages included with this message"));
    context->setAccessibleName(QStringLiteral("Page context"));
    connect(context, &QAbstractButton::clicked, this, &BrowserComposerControls::showContext);
    m_contextChip = context;
    row->addWidget(context);
    row->addStretch(1);

    auto* skill = new ComposerGlyphButton(QStringLiteral("wand.and.stars"), 12, secondary, QSize(22, 24), this);
    skill->setToolTip(QStringLiteral("Choose a skill"));
    skill->setAccessibleName(QStringLiteral("Choose a skill"));
    connect(skill, &QAbstractButton::clicked, this, &BrowserComposerControls::showSkills);
    m_skillChip = skill;
    row->addWidget(skill);
    // The attach and send buttons are made by the caller; the row becomes their parent and so
    // their owner.
    attach->setParent(this);
    row->addWidget(attach);
    send->setParent(this);
    row->addWidget(send);
    // setParent hides a widget, so send is shown again explicitly.
    send->show();

    connect(&composer, &HarnessComposer::draftChanged, this, &BrowserComposerControls::draftChanged);
    connect(&GlobalBrowser::shared(), &GlobalBrowser::changed, this, &BrowserComposerControls::refreshLabels);
    connect(&session, &HarnessSession::changed, this, &BrowserComposerControls::refreshLabels);
    // The notification reaches every row that is listening. The session id it carries picks the
    // one that opens its panel.
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this,
            [this](const QString& name, const QVariant& object) {
                if (name == BrowserSkillSettings::openSkillsNotification
                    && object.toUuid() == m_composer.session().id)
                    showSkillsPanel();
            });
    refreshLabels();
}

bool BrowserComposerControls::eventFilter(QObject* watched, QEvent* event)
{
    // The capsule is painted before the event goes on to the switch, and the buttons, being its
    // children, are drawn over it.
    if (watched == m_engineSwitch && event->type() == QEvent::Paint) {
        QPainter painter(m_engineSwitch);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary(this), 0.05));
        const QRectF box(m_engineSwitch->rect());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    return QWidget::eventFilter(watched, event);
}

QString BrowserComposerControls::accountLabel(HarnessProvider provider, const std::optional<QUuid>& profileID) const
{
    return browserProfileStore(provider).profile(profileID).name;
}

// Brings the whole row in line with the session and the browser. Called at the end of the
// constructor and whenever either reports a change.
void BrowserComposerControls::refreshLabels()
{
    HarnessSession& session = m_composer.session();
    // The members hold a base type because BrowserTextChip is local to these sources. The casts
    // rely on the constructor having put exactly that class in both.
    static_cast<BrowserTextChip*>(m_accountChip)
        ->setLabel(accountLabel(session.provider(), session.browserProfileID(session.provider())));
    static_cast<BrowserTextChip*>(m_contextChip)->setLabel(contextLabel());
    m_engineSwitch->update();
    // The buttons read the current engine only as they paint, so each is asked to paint again.
    for (QWidget* engine : m_engineSwitch->findChildren<QWidget*>())
        engine->update();
}

// Names what contextTabs gives: No page for none, This tab for the current one alone, 1 tab for a
// single other one, and 3 tabs for three.
QString BrowserComposerControls::contextLabel() const
{
    const auto tabs = contextTabs(GlobalBrowser::shared(), m_composer.browserContextIDs);
    if (tabs.empty())
        return QStringLiteral("No page");
    if (tabs.size() == 1) {
        const auto selected = GlobalBrowser::shared().selectedTab();
        return selected && selected->id == tabs.front().id ? QStringLiteral("This tab") : QStringLiteral("1 tab");
    }
    return QString::number(tabs.size()) + QStringLiteral(" tabs");
}

// The one way in for a change of engine or account, from the switch and from the account picker.
void BrowserComposerControls::choose(HarnessProvider provider, const std::optional<QUuid>& profileID)
{
    if (m_accountPopover)
        m_accountPopover->close();
    HarnessSession& session = m_composer.session();
    // Choosing what is already in use must do nothing, or a click on the current engine would ask
    // to end the conversation.
    if (provider == session.provider() && profileID == session.browserProfileID(provider))
        return;
    // Without items there is nothing to move to history, so the switch happens without a question.
    if (session.items().empty()) {
        session.chooseBrowserAccount(provider, profileID);
        return;
    }
    // The question opens on the next pass of the event loop, once the click and the closing of the
    // account popover have returned. With this as the context, the call is dropped if the row is
    // deleted first.
    QTimer::singleShot(0, this, [this, provider, profileID] {
        m_pending = AccountChoice {provider, profileID};
        auto* panel = new QWidget;
        panel->setFixedWidth(320);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        auto* title = new ComposerText(QStringLiteral("Switch to ") + browserEngineName(provider) + QStringLiteral(" · ")
                                           + accountLabel(provider, profileID) + QLatin1Char('?'),
                                       systemFont(13, QFont::DemiBold), primary, panel);
        column->addWidget(title);
        auto* text = new ComposerText(
            QStringLiteral("This conversation is saved to history and a new one starts here. Browser tabs stay open."),
            systemFont(11), secondary, panel);
        text->setWrapping(true);
        column->addWidget(text);
        auto* buttons = new QHBoxLayout;
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel);
        auto* confirm = new QPushButton(QStringLiteral("Switch and start new"), panel);
        confirm->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addStretch(1);
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &BrowserComposerControls::cancelPending);
        connect(confirm, &QPushButton::clicked, this, &BrowserComposerControls::confirmPending);
        // The callback clears the pending choice, so a question that is dismissed leaves nothing
        // behind for a later confirmation.
        m_confirmPopover = new ComposerPopover(panel, this, [this] { m_pending.reset(); });
        m_confirmPopover->present();
    });
}

void BrowserComposerControls::confirmPending()
{
    // Takes the choice out before the popover is closed, because the popover's callback resets
    // m_pending. It also makes a second confirmation find nothing and return.
    const auto pending = std::exchange(m_pending, std::nullopt);
    if (m_confirmPopover)
        m_confirmPopover->close();
    if (!pending)
        return;
    m_composer.session().chooseBrowserAccount(pending->provider, pending->profileID);
    // The chosen skill belonged to the conversation that ends here, so the new one starts without
    // it.
    m_composer.setBrowserSkill(std::nullopt);
}

// Drops the choice and leaves the session as it was.
void BrowserComposerControls::cancelPending()
{
    m_pending.reset();
    if (m_confirmPopover)
        m_confirmPopover->close();
}

QWidget* BrowserComposerControls::makeAccountPicker(HarnessProvider engine)
{
    // The picker's callbacks hold this guarded pointer, so one that runs after the row has gone
    // does nothing.
    const QPointer<BrowserComposerControls> controls(this);
    // One generic lambda fills the fields for three account types. It captures by reference, which
    // holds because it is called only before this method returns; the callbacks inside it capture
    // copies.
    const auto fill = [&](auto fields, const auto& store) {
        fields.profiles = store.profiles();
        fields.activeID = store.profile(m_composer.session().browserProfileID(engine)).id;
        fields.signInState = store.signInState();
        fields.isCurrentProvider = true;
        // The default account is handed on as no id. choose compares optional ids, and there an
        // absent id and the default's own identifier would count as different choices.
        fields.onSelect = [controls, engine](const EngineProfile& profile) {
            if (controls)
                controls->choose(engine, profile.id == browserDefaultProfile(engine) ? std::nullopt
                                                                                     : std::optional(profile.id));
        };
        // Accounts sign in, and are managed, in the engine's accounts window.
        const QString window = toString(engine) + QStringLiteral("-accounts");
        fields.onSignIn = [window](const EngineProfile&) { AppWindows::shared().open(window); };
        fields.onManage = [window] { AppWindows::shared().open(window); };
        fields.dismiss = [controls] {
            if (controls && controls->m_accountPopover)
                controls->m_accountPopover->close();
        };
        return fields;
    };
    switch (engine) {
    case HarnessProvider::claude:
        return new ClaudeAccountPicker(fill(AccountPickerFields<ClaudeAccount> {}, ClaudeProfiles::shared()));
    case HarnessProvider::codex:
        return new CodexAccountPicker(fill(AccountPickerFields<CodexAccount> {}, CodexProfiles::shared()));
    // Leaves the switch for the return below, so the method gives back a picker on every path.
    case HarnessProvider::gemini: break;
    }
    return new GeminiAccountPicker(fill(AccountPickerFields<GeminiAccount> {}, GeminiProfiles::shared()));
}

// Builds the panel anew at each opening, so it shows the accounts, sign-in state and model of that
// moment.
void BrowserComposerControls::showAccounts()
{
    HarnessSession& session = m_composer.session();
    const HarnessProvider engine = session.provider();
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeAccountPicker(engine));
    // Only Claude gets a list of models under its accounts. A model is set on the running session
    // at once, without the question that a change of account may bring.
    if (engine == HarnessProvider::claude) {
        auto* models = new QVBoxLayout;
        models->setContentsMargins(6, 0, 6, 6);
        models->setSpacing(2);
        models->addWidget(new ComposerText(QStringLiteral("Model"), systemFont(11, QFont::DemiBold), secondary, panel));
        for (const HarnessModel model : {HarnessModel::opus, HarnessModel::sonnet}) {
            auto* row = new ComposerMenuRow(symbol(model), label(model), std::nullopt, session.model() == model, panel);
            connect(row, &QAbstractButton::clicked, this, [this, model] {
                m_composer.session().setModel(model);
                if (m_accountPopover)
                    m_accountPopover->close();
            });
            models->addWidget(row);
        }
        column->addLayout(models);
    }
    m_accountPopover = new ComposerPopover(panel, m_accountChip, {});
    m_accountPopover->present();
}

void BrowserComposerControls::showContext()
{
    auto* panel = new QWidget;
    panel->setFixedWidth(300);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    column->addWidget(new ComposerText(QStringLiteral("Page context"), systemFont(12, QFont::DemiBold), primary, panel));
    // Taken once for the whole panel: the ticks show what would be sent now, including the current
    // tab when nothing has been selected.
    const auto effective = contextTabs(GlobalBrowser::shared(), m_composer.browserContextIDs);
    for (const BrowserTab& tab : GlobalBrowser::shared().tabs()) {
        if (tab.isPrivate)
            continue;
        auto* box = new QCheckBox(title(tab), panel);
        box->setChecked(std::any_of(effective.begin(), effective.end(), [&](const BrowserTab& t) { return t.id == tab.id; }));
        box->setToolTip(tab.address);
        // The handler keeps a copy of the id, as the loop's reference to the tab is gone by the
        // time a box is clicked.
        const QUuid id = tab.id;
        // Connected after the tick is set. Otherwise opening the panel would itself call
        // setTabIncluded and turn the default into a fixed selection.
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setTabIncluded(id, on); });
        auto* entry = new QVBoxLayout;
        entry->setSpacing(3);
        entry->addWidget(box);
        auto* address = new ComposerText(tab.address, systemFont(9), [](const QWidget* w) { return withOpacity(secondary(w), 0.65); }, panel);
        address->setContentsMargins(22, 0, 0, 0);
        entry->addWidget(address);
        column->addLayout(entry);
    }
    column->addWidget(new ComposerText(QStringLiteral("Private tabs are never sent."), systemFont(10),
                                       [](const QWidget* w) { return withOpacity(secondary(w), 0.65); }, panel));
    m_contextPopover = new ComposerPopover(panel, m_contextChip, {});
    m_contextPopover->present();
}

// Starts from the tabs in effect, not from the stored ids. With tab A current and nothing
// selected, ticking B stores A and B; unticking both then stores an empty set, which means no page
// and not the default again. From the first change on, the selection no longer follows the current
// tab.
void BrowserComposerControls::setTabIncluded(const QUuid& tab, bool included)
{
    QSet<QUuid> ids;
    for (const BrowserTab& each : contextTabs(GlobalBrowser::shared(), m_composer.browserContextIDs))
        ids.insert(each.id);
    if (included)
        ids.insert(tab);
    else
        ids.remove(tab);
    m_composer.browserContextIDs = ids;
    refreshLabels();
    m_contextChip->update();
}

void BrowserComposerControls::showSkills()
{
    // One picker at a time: a second call while it is open leaves it as it is, with what has been
    // typed in its search field.
    if (m_skillPopover)
        return;
    const QPointer<BrowserComposerControls> controls(this);
    auto* picker = new BrowserSkillPicker(
        library(), BrowserSkillSettings::shared(), [this](const AgentDefinition& skill) { pickSkill(skill); },
        [controls] {
            if (!controls)
                return;
            // The popover is closed before the panel opens, so the two are not on screen together.
            if (controls->m_skillPopover)
                controls->m_skillPopover->close();
            controls->showSkillsPanel();
        });
    m_skillPopover = new ComposerPopover(picker, m_skillChip, {});
    m_skillPopover->present();
    // The focus moves once the popover is up, so typing goes on in the search field.
    picker->searchField()->setFocus();
}

void BrowserComposerControls::showSkillsPanel()
{
    // A panel that is already open is brought to the front, not made twice.
    if (m_skillsPanel) {
        m_skillsPanel->raise();
        return;
    }
    m_skillsPanel = BrowserSkillsPanel::present(library(), BrowserSkillSettings::shared(), this);
}

bool BrowserComposerControls::isShowingSkillsPanel() const
{
    return m_skillsPanel != nullptr;
}

AgentLibrary& BrowserComposerControls::library() const
{
    // Looked up by the session's project path at each call, so nothing here has to be updated when
    // that path changes.
    return AgentLibrary::library(m_composer.session().projectPath);
}

bool BrowserComposerControls::isShowingSkills() const
{
    return m_skillPopover != nullptr;
}

void BrowserComposerControls::pickSkill(const AgentDefinition& skill)
{
    m_composer.setBrowserSkill(skill);
    HarnessSession& session = m_composer.session();
    const QString draft = session.draft();
    // Only a draft that starts with a slash loses its first word: /sh find shoes has its first
    // space at 3 and becomes find shoes. A lone /sh has no space, so the draft is emptied. Any
    // other draft stays as it is, as when the picker was opened from its button.
    if (draft.startsWith(QLatin1Char('/'))) {
        // The slash word that called the picker goes; the rest stays.
        const qsizetype space = std::find_if(draft.begin(), draft.end(), [](QChar c) { return c.isSpace(); }) - draft.begin();
        session.setDraft(space < draft.size() ? mirovanti::text::trimmedSpacesAndTabs(QStringView(draft).mid(space)) : QString());
    }
    if (m_skillPopover)
        m_skillPopover->close();
}

void BrowserComposerControls::draftChanged(const QString& draft)
{
    // True only at the step from a draft without a leading slash to one with it. Going from an
    // empty draft to / opens the picker; going on to /s does not, so a picker the user has closed
    // stays closed while they type.
    const bool opened = !m_lastDraft.startsWith(QLatin1Char('/')) && draft.startsWith(QLatin1Char('/'));
    m_lastDraft = draft;
    // With a skill already chosen, a leading slash is left as ordinary text.
    if (opened && !m_composer.browserSkill)
        showSkills();
}

} // namespace mirovanti
