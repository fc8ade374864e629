#pragma once

#include "core/Harness/HarnessProvider.h"
#include "app/Models/AgentLibrary.h"
#include "app/Models/BrowserTab.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <vector>

namespace mirovanti {

class BrowserSkillsPanel;
class ComposerPopover;
class GlobalBrowser;
class HarnessChip;
class HarnessComposer;

// The browser agent's bar: engine and account switch, the tabs that go with
// the next message as page context, the skill, then attach and send. It also
// fixes the text a browser-agent turn is sent as.
class BrowserComposerControls : public QWidget {
    Q_OBJECT
public:
    struct AccountChoice {
        HarnessProvider provider;
        std::optional<QUuid> profileID;
    };

    BrowserComposerControls(HarnessComposer& composer, QWidget* attach, QWidget* send, QWidget* parent = nullptr);

    // The tabs whose pages go with the next message: the chosen ones (the
    // selected tab while nothing was chosen), never private, in tab order.
    static std::vector<BrowserTab> contextTabs(const GlobalBrowser& browser, const std::optional<QSet<QUuid>>& selection);
    // A tab's caption from its live page title, else its address.
    static QString title(const BrowserTab& tab);
    // The text the browser agent receives: the skill's block and slash line,
    // the typed text, and the page-context block.
    static QString message(const QString& text, const std::optional<AgentDefinition>& skill,
                           const std::vector<BrowserTab>& tabs);

    // Applies a switch at once for an empty conversation, else asks first.
    void choose(HarnessProvider provider, const std::optional<QUuid>& profileID);
    const std::optional<AccountChoice>& pending() const { return m_pending; }
    void confirmPending();
    void cancelPending();
    QString contextLabel() const;
    // Ticks or unticks one tab of the page context.
    void setTabIncluded(const QUuid& tab, bool included);
    void pickSkill(const AgentDefinition& skill);
    // The picker of switched-on skills, ending with "Manage skills…".
    void showSkills();
    bool isShowingSkills() const;
    // The skills panel, also when the conversation's skill chip asks for it.
    void showSkillsPanel();
    bool isShowingSkillsPanel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showAccounts();
    // The engine's account picker: a choice goes through `choose`.
    QWidget* makeAccountPicker(HarnessProvider engine);
    void showContext();
    void draftChanged(const QString& draft);
    QString accountLabel(HarnessProvider provider, const std::optional<QUuid>& profileID) const;
    void refreshLabels();
    AgentLibrary& library() const;

    HarnessComposer& m_composer;
    QWidget* m_engineSwitch;
    QWidget* m_accountChip;
    QWidget* m_contextChip;
    QWidget* m_skillChip;
    std::optional<AccountChoice> m_pending;
    QPointer<ComposerPopover> m_accountPopover;
    QPointer<ComposerPopover> m_contextPopover;
    QPointer<ComposerPopover> m_skillPopover;
    QPointer<ComposerPopover> m_confirmPopover;
    QPointer<BrowserSkillsPanel> m_skillsPanel;
    QString m_lastDraft;
};

} // namespace mirovanti
