/*
 * Shows the MCP servers a project's sessions can use, one engine at a time, and lets the user add,
 * sign in to, switch off and remove them. The page holds an engine picker and a single pane, and
 * builds a new pane whenever another engine is picked. The pane owns a model that does the work.
 * The model's changed signal runs refresh(), which redraws the rows, the sign-in card and the
 * button states from the model's fields, so handlers mostly just call the model. For a project on
 * a server, the page also reads the host's capabilities and tells the pane whether changes must
 * wait.
 */
#include "app/Views/ProjectSettings/ProjectSettingsMCP.h"

#include "core/Foundation/ArgumentSplit.h"
#include "core/Agent/CodexMCPConfig.h"
#include "app/Agent/EngineMCPAdapters.h"
#include "core/Agent/MCPCatalog.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "core/Harness/HarnessText.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Views/ProjectSettings/HarnessMCPModel.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Views/ProjectSettings/ProjectSettingsMCPCatalog.h"
#include "app/Views/ProjectSettings/ProjectSettingsMCPLogin.h"
#include "app/Widgets/SegmentedControl.h"
#include "app/Style/ServiceLogo.h"
#include "app/Widgets/SwitchButton.h"
#include "app/Widgets/WorkingRing.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

namespace {

using Server = ClaudeMCPServers::Server;

// These serve both as the captions of the segmented control and as the values setAddTab()
// compares, so the catalogue's caption and its check can't drift apart.
const QString kCatalogTab = QStringLiteral("Catalog");
const QString kCustomTab = QStringLiteral("Custom");
const QColor kErrorRed(220, 53, 69);
const QColor kWarningOrange(255, 149, 0);

// Only the first character changes: "user" becomes "User", and capitals further on stay as they
// are. Empty text is returned untouched.
QString capitalized(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// The text can be selected with the mouse so that a long error can be copied out of the pane.
QLabel* mcpErrorLabel()
{
    QLabel* label = projectSettingsPlainLabel({}, 12, QFont::Normal, false);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kErrorRed.name()));
    return label;
}

// The note that the project's server runs a daemon too old for MCP changes.
class MCPUpdateNote : public QWidget {
public:
    MCPUpdateNote()
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 14);
        symbol->setTint(kWarningOrange);
        row->addWidget(symbol);
        row->addWidget(settingsLabel(QStringLiteral("This server's hostd needs an update for MCP servers."), 12,
                                     QFont::Normal, false),
                       1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset puts the centre of the 1-pixel pen inside the widget. Drawn on the
        // bare rectangle, the outer half of the border would be clipped away.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(box, withOpacity(kWarningOrange, 0.08));
        painter.setPen(QPen(withOpacity(kWarningOrange, 0.25), 1));
        painter.drawPath(box);
    }
};

// The placeholder is the field's only caption, so it doubles as the accessible name. Tab moves the
// focus on instead of typing a tab character, which keeps the form usable from the keyboard.
QPlainTextEdit* mcpTextArea(const QString& placeholder)
{
    auto* area = new QPlainTextEdit;
    area->setPlaceholderText(placeholder);
    area->setAccessibleName(placeholder);
    area->setFixedHeight(64);
    area->setTabChangesFocus(true);
    return area;
}

} // namespace

// ---- The servers pane --------------------------------------------------------------------------

ProjectSettingsMCPServers::ProjectSettingsMCPServers(const Project& project, HarnessProvider provider, bool loadServers,
                                                     bool needsUpdate, std::shared_ptr<EngineMCPAdapter> adapter,
                                                     QWidget* parent)
    : SettingsForm(parent)
    , m_project(project)
    , m_provider(provider)
    , m_loadServers(loadServers)
    , m_needsUpdate(needsUpdate)
    , m_profileConnectorsEnabled(project.profileConnectors.value_or(false))
    , m_remote(project.isRemote())
{
    // The program's accent tints every control of the pane, as in the settings.
    QPalette tinted;
    // Only these two roles are set on an otherwise empty palette. Qt takes the remaining roles
    // from the parent or the application, and child widgets inherit the result, so the tint
    // reaches the controls without overriding other colours.
    tinted.setColor(QPalette::Highlight, Brand::accent);
    tinted.setColor(QPalette::HighlightedText, Brand::onAccent);
    setPalette(tinted);
    // A caller may hand in its own adapter; without one, the engine's usual adapter is used. It
    // has to be set by this point, as both the model and the limitation lines below need it.
    if (!adapter)
        adapter = EngineMCPServers::adapter(provider, project);
    m_model = std::make_unique<HarnessMCPModel>(project, nullptr, adapter);
    // This is the one path from the model back to the screen: whatever it reports, the pane is
    // redrawn from its current fields.
    connect(m_model.get(), &HarnessMCPModel::changed, this, [this] { refresh(); });

    // 1. "Your servers", the work indicator and refresh.
    m_header = new QWidget;
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(4, 0, 4, 0);
    header->addWidget(settingsLabel(QStringLiteral("Your servers"), 12, QFont::DemiBold, true));
    header->addStretch(1);
    m_working = new WorkingRing(Brand::accent, 14, 2);
    header->addWidget(m_working);
    auto* reload = new ProjectSettingsIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh servers"));
    connect(reload, &QAbstractButton::clicked, this, [this] { m_model->reload(true); });
    header->addWidget(reload);
    addSection(m_header);

    // 2 to 5. The notes, the error line and what this engine cannot do.
    m_updateNote = new MCPUpdateNote;
    m_updateNote->setVisible(m_needsUpdate);
    addSection(m_updateNote);
    // The same condition greys out user-scope rows in serverRow(), so the two have to be changed
    // together or the note and the rows will disagree.
    if (!m_profileConnectorsEnabled && provider != HarnessProvider::gemini) {
        QLabel* connectors = settingsLabel(
            QStringLiteral("Profile connectors are off. User-scope servers are listed below but will not load in new "
                           "sessions. Enable Profile connectors in Engines to use them."),
            11, QFont::Normal, true);
        connectors->setWordWrap(true);
        addSection(connectors);
    }
    m_error = mcpErrorLabel();
    m_error->hide();
    addSection(m_error);
    // These lines depend on the engine alone and are therefore built once; refresh() never touches
    // them.
    for (const QString& limitation : adapter->limitations()) {
        QLabel* line = projectSettingsPlainLabel(limitation, 11, QFont::Normal, true);
        line->setWordWrap(true);
        addSection(line);
    }

    // 6. The token card, while a catalog server's sign-in is asked for.
    m_tokenCard = new SettingsCard(QStringLiteral("Sign in"));
    // Stays hidden until openTokenCard() puts a prompt in it.
    m_tokenCard->hide();
    addSection(m_tokenCard);

    // 7. The servers.
    auto* servers = new QWidget;
    auto* serversColumn = new QVBoxLayout(servers);
    serversColumn->setContentsMargins(0, 0, 0, 0);
    serversColumn->setSpacing(6);
    auto* serversCard = new SettingsCard;
    m_serversBox = serversCard->box();
    serversColumn->addWidget(serversCard);
    serversColumn->addWidget(settingsCaption(QStringLiteral("Changes apply to new sessions.")));
    addSection(servers);

    // 8. The sign-in card follows the model's live sign-in.
    m_signInCard = new SettingsCard;
    m_signInCard->hide();
    addSection(m_signInCard);

    // 9 and 10.
    addSection(makeAddArea());
    addSection(makeProvidedCard());
    // Has to come after makeAddArea(), because refresh() uses the Add button without checking that
    // it exists.
    refresh();
}

// The model is a member and is destroyed only after this body has run. Cutting the connection
// first means that a change it reports while being torn down can't call refresh() on a pane that
// is itself going away.
ProjectSettingsMCPServers::~ProjectSettingsMCPServers()
{
    // The model's work outlives nothing of the pane it reports to.
    disconnect(m_model.get(), nullptr, this, nullptr);
}

// Each showing asks for a fresh check, so coming back to the page also picks up changes made
// elsewhere. A pane built with loadServers off skips this, but its refresh button and a finished
// login still reload.
void ProjectSettingsMCPServers::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    if (m_loadServers)
        m_model->reload(true);
}

// The words for a server's state in its row. A server without a stored status reads "Checking…"
// while a check runs and "Not checked" otherwise; once it has one, that status is shown even
// during a new check.
QString ProjectSettingsMCPServers::status(const QString& name) const
{
    using Kind = ClaudeMCPServers::Status::Kind;
    const auto it = m_model->statuses.constFind(name);
    if (it == m_model->statuses.cend())
        return m_model->isChecking ? QStringLiteral("Checking\u2026") : QStringLiteral("Not checked");
    switch (it->kind) {
    case Kind::connected: return QStringLiteral("Connected");
    case Kind::needsAuth: return QStringLiteral("Sign-in required");
    case Kind::failed: return QStringLiteral("Failed");
    case Kind::pending: return QStringLiteral("Pending");
    case Kind::unknown: break;
    }
    // A kind with no fixed wording falls back to the text stored with the status.
    return it->text;
}

// The match goes by name alone, so a hand-added server named like a catalogue entry is treated as
// that entry. A server outside the catalogue, or one this engine doesn't support, gives false.
bool ProjectSettingsMCPServers::isOAuth(const QString& name) const
{
    const MCPCatalogEntry* entry = MCPCatalog::entry(name);
    if (!entry)
        return false;
    const auto support = entry->support(m_provider);
    return support && support->kind != MCPCatalogSupport::Kind::unsupported
        && entry->authentication(m_provider).kind == MCPCatalogAuth::Kind::oauth;
}

// Picks the way to sign in. Claude can do it inside a running session, with a login command as the
// fallback; the other engines only have the adapter's login command. If there is no command
// either, nothing happens.
void ProjectSettingsMCPServers::authorize(const QString& name)
{
    if (m_provider != HarnessProvider::claude) {
        if (const auto command = m_model->adapter().loginCommand(name))
            openLogin(*command);
        return;
    }
    HarnessSession* live = nullptr;
    // Takes the first Claude conversation of this project that has a process. Conversations
    // without one are passed over, since there is no running engine behind them to carry out the
    // sign-in.
    for (HarnessSession* session : HarnessSession::conversations(m_project.id))
        if (session->provider() == HarnessProvider::claude && session->processID()) {
            live = session;
            break;
        }
    // Set on every call, to null too when nothing is running, so that the model doesn't keep a
    // session chosen for an earlier sign-in.
    m_model->session = live;
    if (m_model->canAuthorizeLive())
        m_model->authorize(name);
    else if (const auto command = m_model->authorizationCommand(name))
        openLogin(*command);
}

ProjectSettingsMCPLogin* ProjectSettingsMCPServers::loginSheet() const { return m_loginSheet; }

// Runs a login command in a dialog of its own. The command is kept in m_loginCommand until the
// dialog finishes.
void ProjectSettingsMCPServers::openLogin(const QString& command)
{
    m_loginCommand = command;
    auto* sheet = new ProjectSettingsMCPLogin(m_project, m_provider, command, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_loginSheet = sheet;
    // However the sheet goes, the list is read again with a fresh check, once:
    // a Cancel and the command's later end both finish the dialog.
    connect(
        sheet, &QDialog::finished, this,
        [this] {
            m_loginCommand.reset();
            m_model->reload(true);
        },
        Qt::SingleShotConnection);
    // open() returns at once, so the handler above has to be connected before it and can't be
    // replaced by code after it.
    sheet->open();
}

// Called by the page when the host's capabilities arrive. An unchanged answer returns early, which
// spares the rows a needless rebuild; a changed one switches the controls that alter servers on or
// off through refresh().
void ProjectSettingsMCPServers::setNeedsUpdate(bool needsUpdate)
{
    if (needsUpdate == m_needsUpdate)
        return;
    m_needsUpdate = needsUpdate;
    m_updateNote->setVisible(needsUpdate);
    refresh();
}

// Only one removal is asked about at a time: choosing the trash of another row moves the question
// there. Nothing is removed until the confirm row is accepted.
void ProjectSettingsMCPServers::askRemoval(const Server& server)
{
    m_removal = server;
    rebuildRows();
}

// Brings the whole pane in line with the model. It may be called at any time after construction
// and as often as needed, since it reads the state afresh and keeps no count of what changed.
void ProjectSettingsMCPServers::refresh()
{
    m_header->setEnabled(!m_model->isWorking);
    m_working->setVisible(m_model->isWorking);
    // Error text and visibility are both set each time, so an error the model has dropped
    // disappears with the next refresh.
    m_error->setText(m_model->error.value_or(QString()));
    m_error->setVisible(m_model->error.has_value());
    rebuildRows();
    rebuildSignIn();
    if (m_catalog) {
        // The catalogue gets the names of the servers already configured, along with the two
        // states that hold back adding.
        QSet<QString> added;
        for (const Server& server : m_model->personal())
            added.insert(server.name);
        m_catalog->setState(added, m_needsUpdate, m_model->isWorking);
    }
    m_addButton->setEnabled(!m_needsUpdate && !m_model->isWorking);
}

// Rows are thrown away and built again rather than updated, so anything that must survive, such as
// the removal being asked about, lives in a member and not in the row.
void ProjectSettingsMCPServers::rebuildRows()
{
    QVBoxLayout* rows = m_serversBox->contentLayout();
    clearProjectSettingsLayout(rows);
    const std::vector<Server> listed = m_model->personal();
    if (listed.empty()) {
        // "Loading servers…" is meant for the first listing only. Once a listing has arrived and
        // was empty, a later check keeps saying "No configured servers" instead of flickering
        // between the two.
        const bool loading = m_model->isChecking && !m_model->hasListing;
        auto* empty = new QWidget;
        auto* row = new QHBoxLayout(empty);
        row->setContentsMargins(16, 12, 16, 12);
        row->addWidget(settingsLabel(loading ? QStringLiteral("Loading servers\u2026")
                                             : QStringLiteral("No configured servers"),
                                     13, QFont::Normal, false));
        rows->addWidget(empty);
        return;
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        const Server& server = listed[i];
        rows->addWidget(serverRow(server, i + 1 == listed.size()));
        // Compared by id and not by position, because the list may have been read again and
        // reordered since the trash was clicked.
        if (m_removal && m_removal->id() == server.id()) {
            rows->addWidget(projectSettingsConfirmRow(
                QStringLiteral("Remove ") + server.name + QLatin1Char('?'), [this] {
                    m_removal.reset();
                    rebuildRows();
                },
                [this, server] {
                    // The server is captured by value: the list it comes from is local to this
                    // function and is gone by the time the user answers.
                    m_model->remove(server);
                    m_removal.reset();
                    rebuildRows();
                }));
        }
    }
}

// Builds one row: logo for a catalogue server, name with scope and status, then the controls that
// apply to this engine and project. The order of the checks below decides which form of sign-in is
// offered.
QWidget* ProjectSettingsMCPServers::serverRow(const Server& server, bool last)
{
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    const MCPCatalogEntry* entry = MCPCatalog::entry(server.name);
    if (entry)
        row->addWidget(new ServiceLogo(entry->icon, entry->name, 28));
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    QLabel* name = new QLabel(server.name);
    // Without this, Qt would guess the format, and a name holding tags would be rendered as markup
    // instead of being shown as written.
    name->setTextFormat(Qt::PlainText);
    name->setFont(monospacedFont(12.5));
    text->addWidget(name);
    // For a scope text of "user" and a connected server, this line reads "User · Connected".
    text->addWidget(projectSettingsPlainLabel(capitalized(toString(server.scope)) + QStringLiteral(" \u00b7 ") + status(server.name),
                                  11, QFont::Normal, true));
    if (HarnessMCPModel::shadowsOwn(server)) {
        // Sessions load the app's own server under this name, so this one never runs.
        auto* warning = new QHBoxLayout;
        warning->setSpacing(5);
        auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11);
        symbol->setTint(kWarningOrange);
        warning->addWidget(symbol, 0, Qt::AlignTop);
        QLabel* words = projectSettingsPlainLabel(
            QStringLiteral("Named like Mirovanti's own %1 server, so sessions leave it out. Remove it and add it "
                           "again under another name.")
                .arg(server.name),
            11, QFont::Normal, false);
        words->setWordWrap(true);
        warning->addWidget(words, 1);
        text->addLayout(warning);
    }
    row->addLayout(text, 1);

    if (m_model->isChecking) {
        auto* checking = new WorkingRing(labelColor(LabelLevel::secondary, palette()), 12, 1.5);
        checking->setToolTip(plainTooltip(QStringLiteral("Checking ") + server.name + QStringLiteral("\u2026")));
        row->addWidget(checking);
    }
    // A token is asked for on the strength of the catalogue alone, whatever the server's status.
    const bool needsToken = entry && entry->authentication(m_provider).needsToken();
    // An OAuth server of the catalogue keeps its sign-in even while connected, so the user can
    // sign in again; other servers show it only when their status asks for it.
    const bool signsIn = m_model->statuses.value(server.name).kind == ClaudeMCPServers::Status::Kind::needsAuth
                      || isOAuth(server.name);
    // The token comes first because it can be entered here for local and remote projects alike.
    // The other sign-ins can't be started from here for a project on a server, which gets a note
    // in place of the button.
    if (needsToken) {
        auto* signIn = new ProjectSettingsPillButton(QStringLiteral("Sign in\u2026"), {}, Brand::accent);
        signIn->setEnabled(!m_needsUpdate);
        // The entry is captured as a pointer into the catalogue, so it has to stay valid for as
        // long as the button exists.
        connect(signIn, &QAbstractButton::clicked, this, [this, entry] { openTokenCard(*entry); });
        row->addWidget(signIn);
    } else if (signsIn && m_remote) {
        row->addWidget(settingsLabel(QStringLiteral("Sign in on the server"), 11, QFont::Normal, true));
    } else if (signsIn) {
        auto* signIn = new ProjectSettingsPillButton(QStringLiteral("Sign in\u2026"), {}, Brand::accent);
        connect(signIn, &QAbstractButton::clicked, this, [this, name = server.name] { authorize(name); });
        row->addWidget(signIn);
    }
    if (m_provider == HarnessProvider::claude && !m_remote) {
        auto* toggle = new SwitchButton(QStringLiteral("Enable ") + server.name);
        // The model keeps the names that are switched off, so a server missing from that set shows
        // as on.
        toggle->setChecked(!m_model->disabled.contains(server.name));
        // clicked comes from the user's action and not from setChecked(), so setting the initial
        // state above doesn't toggle the server.
        connect(toggle, &QAbstractButton::clicked, this, [this, name = server.name] { m_model->toggle(name); });
        row->addWidget(toggle);
    }
    auto* trash = new ProjectSettingsIconButton(QStringLiteral("trash"), QStringLiteral("Remove ") + server.name);
    trash->setEnabled(!m_needsUpdate);
    // Captured by value, since the row outlives the list that the reference points into.
    connect(trash, &QAbstractButton::clicked, this, [this, server] { askRemoval(server); });
    row->addWidget(trash);
    column->addLayout(row);
    if (!last)
        column->addWidget(new SettingsLine(Qt::Horizontal, 0.08));

    // With profile connectors off, a user-scope server is greyed out for Claude and Codex, while
    // the same server stays usable under Gemini.
    const bool outOfSessions = server.scope == ClaudeMCPServers::Scope::user && !m_profileConnectorsEnabled
                            && m_provider != HarnessProvider::gemini;
    // Disabling the row disables every control in it. Enabling it leaves alone those switched off
    // one by one above, such as the trash while the host needs an update.
    widget->setEnabled(!m_model->isWorking && !outOfSessions);
    return widget;
}

// Shows the token prompt for one catalogue entry. The prompt gets two callbacks: one closes the
// card, the other adds the finished server through the model.
void ProjectSettingsMCPServers::openTokenCard(const MCPCatalogEntry& entry)
{
    // Empties the card first, so that a second click, or a click on another server, replaces the
    // prompt instead of stacking a new one below it.
    closeTokenCard();
    m_tokenPrompt = new ProjectSettingsMCPTokenPrompt(
        entry, m_provider, m_remote, [this] { closeTokenCard(); },
        [this](const Server& server) {
            // The card closes only when the server was added; after a failure the prompt stays for
            // another try. The result is passed on, so the prompt learns the outcome as well. With
            // the pane as context, the continuation doesn't run once the pane is gone.
            return m_model->add(server).then(this, [this](bool added) {
                if (added)
                    closeTokenCard();
                return added;
            });
        });
    auto* padded = new QWidget;
    auto* layout = new QVBoxLayout(padded);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(m_tokenPrompt);
    m_tokenCard->addWidget(padded);
    m_tokenCard->show();
}

void ProjectSettingsMCPServers::closeTokenCard()
{
    QVBoxLayout* content = m_tokenCard->box()->contentLayout();
    clearProjectSettingsLayout(content);
    // Cleared together with the layout so that no pointer to the discarded prompt is left behind.
    m_tokenPrompt = nullptr;
    m_tokenCard->hide();
}

// Keeps the sign-in card in step with the server the model is authorizing. m_signInFor remembers
// which server the card was built for, and an empty value means there is no card.
void ProjectSettingsMCPServers::rebuildSignIn()
{
    // refresh() runs on every model change, and rebuilding a card on show each time would disturb
    // the user in the middle of it. So nothing happens while the server is the same and its card
    // is visible, or while there is no sign-in at all.
    if (m_model->authorizing == m_signInFor && (!m_signInFor || m_signInCard->isVisible())) {
        return;
    }
    m_signInFor = m_model->authorizing;
    QVBoxLayout* content = m_signInCard->box()->contentLayout();
    clearProjectSettingsLayout(content);
    if (!m_signInFor) {
        m_signInCard->hide();
        return;
    }
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(projectSettingsPlainLabel(QStringLiteral("Sign in to ") + *m_signInFor, 13, QFont::DemiBold, false));
    column->addWidget(settingsLabel(QStringLiteral("Finish signing in in your browser."), 12, QFont::Normal, false));
    if (m_model->authorizationURL) {
        auto* again = new ProjectSettingsPillButton(QStringLiteral("Open browser again"));
        connect(again, &QAbstractButton::clicked, this, [this] {
            // Checked again at the click, because the address may have been dropped since the
            // button was built.
            if (m_model->authorizationURL)
                QDesktopServices::openUrl(*m_model->authorizationURL);
        });
        column->addWidget(again, 0, Qt::AlignLeft);
    }
    if (m_model->callbackExpected) {
        if (!m_callback)
            m_callback = projectSettingsField(QStringLiteral("Paste the callback URL"));
        column->addWidget(m_callback);
        auto* proceed = new ProjectSettingsPillButton(QStringLiteral("Continue"));
        connect(proceed, &QAbstractButton::clicked, this, [this] { m_model->submitCallback(m_callback->text()); });
        column->addWidget(proceed, 0, Qt::AlignLeft);
    }
    auto* buttons = new QHBoxLayout;
    auto* cancel = new ProjectSettingsPillButton(QStringLiteral("Cancel"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_model->endAuthorization(); });
    auto* check = new ProjectSettingsPillButton(QStringLiteral("Check connection"));
    connect(check, &QAbstractButton::clicked, this, [this] { m_model->reconnect(); });
    buttons->addWidget(cancel);
    buttons->addWidget(check);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_signInCard->addWidget(body);
    m_signInCard->show();
    // The watch ends by itself once the sign-in ends or moves to another server.
    m_model->watchAuthorization();
}

// Builds the catalogue and the custom form, of which setAddTab() shows one. It needs the model to
// exist already, since the scope and transport choices come from its adapter.
QWidget* ProjectSettingsMCPServers::makeAddArea()
{
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    header->addWidget(settingsLabel(QStringLiteral("Add a server"), 12, QFont::DemiBold, true));
    header->addStretch(1);
    m_addTabs = new SegmentedControl({kCatalogTab, kCustomTab});
    m_addTabs->setFixedWidth(200);
    m_addTabs->setCurrentIndex(0);
    // Index 0 has to stay the catalogue, as in the list of captions and in setAddTab().
    connect(m_addTabs, &SegmentedControl::activated, this, [this](int index) { setAddTab(index == 0 ? kCatalogTab : kCustomTab); });
    header->addWidget(m_addTabs);
    column->addLayout(header);

    // One card on show at a time, each its own height: the form never takes the catalogue's.
    auto* catalogCard = new SettingsCard;
    m_catalogCard = catalogCard;
    // The catalogue only composes a server; adding it goes through the same model call as the
    // custom form and the token prompt.
    m_catalog = new ProjectSettingsMCPCatalog(m_provider, m_remote, [this](const Server& server) { return m_model->add(server); });
    catalogCard->addWidget(m_catalog);
    column->addWidget(catalogCard);

    auto* formCard = new SettingsCard(QStringLiteral("Custom server"));
    m_formCard = formCard;
    auto* form = new QWidget;
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(16, 16, 16, 16);
    fields->setSpacing(12);
    m_name = projectSettingsField(QStringLiteral("Server name"));
    fields->addWidget(m_name);
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    m_scopePicker = new QComboBox;
    m_scopePicker->setAccessibleName(QStringLiteral("Scope"));
    // Each item carries its enum value as data, and add() reads that back. The choice therefore
    // doesn't depend on the item's position or on which scopes the engine offers.
    for (const ClaudeMCPServers::Scope scope : m_model->adapter().scopes())
        m_scopePicker->addItem(capitalized(toString(scope)), int(scope));
    m_transportPicker = new QComboBox;
    m_transportPicker->setAccessibleName(QStringLiteral("Transport"));
    for (const ClaudeMCPServers::Transport transport : m_model->adapter().transports())
        m_transportPicker->addItem(toString(transport).toUpper(), int(transport));
    pickers->addWidget(settingsLabel(QStringLiteral("Scope"), 12, QFont::Normal, true));
    pickers->addWidget(m_scopePicker, 1);
    pickers->addWidget(settingsLabel(QStringLiteral("Transport"), 12, QFont::Normal, true));
    pickers->addWidget(m_transportPicker, 1);
    fields->addLayout(pickers);

    // Each transport's two fields; the other transport's stay hidden with their text.
    const auto transportFields = [fields](QLineEdit* line, QPlainTextEdit* lines) {
        auto* pair = new QWidget;
        auto* column = new QVBoxLayout(pair);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(line);
        column->addWidget(lines);
        fields->addWidget(pair);
        return pair;
    };
    m_command = projectSettingsField(QStringLiteral("Command and arguments"));
    m_environment = mcpTextArea(QStringLiteral("Environment (KEY=VALUE, one per line)"));
    m_stdioFields = transportFields(m_command, m_environment);
    m_url = projectSettingsField(QStringLiteral("https://\u2026"));
    m_headers = mcpTextArea(QStringLiteral("Headers (Key: Value, one per line)"));
    m_httpFields = transportFields(m_url, m_headers);
    const auto showTransportFields = [this] {
        const bool stdioChosen = m_transportPicker->currentData().toInt() == int(ClaudeMCPServers::Transport::stdio);
        m_stdioFields->setVisible(stdioChosen);
        m_httpFields->setVisible(!stdioChosen);
    };
    connect(m_transportPicker, &QComboBox::currentIndexChanged, this, showTransportFields);
    // The picker was filled before the connection was made, so its first selection went unnoticed;
    // this call sets the matching fields for it.
    showTransportFields();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* clear = new ProjectSettingsPillButton(QStringLiteral("Clear"));
    connect(clear, &QAbstractButton::clicked, this, [this] { clearForm(); });
    m_addButton = new ProjectSettingsPillButton(QStringLiteral("Add"), {}, Brand::accent);
    connect(m_addButton, &QAbstractButton::clicked, this, [this] { add(); });
    buttons->addWidget(clear);
    buttons->addWidget(m_addButton);
    fields->addLayout(buttons);
    formCard->addWidget(form);
    // Matches the catalogue tab chosen above.
    formCard->hide();
    column->addWidget(formCard);
    return area;
}

// Sets the segment as well as the cards, so calling it from code leaves the two in agreement. A
// tab other than the catalogue shows the form.
void ProjectSettingsMCPServers::setAddTab(const QString& tab)
{
    m_addTabs->setCurrentIndex(tab == kCatalogTab ? 0 : 1);
    m_catalogCard->setVisible(tab == kCatalogTab);
    m_formCard->setVisible(tab != kCatalogTab);
}

// Empties the fields of both transports, the hidden ones included. Scope and transport keep their
// selection, which helps when adding several similar servers.
void ProjectSettingsMCPServers::clearForm()
{
    m_name->clear();
    m_command->clear();
    m_url->clear();
    m_environment->clear();
    m_headers->clear();
}

// Checks the custom form and hands the server to the model. Checks run from the name down, and the
// first one to fail ends the attempt with its message and leaves the form as typed.
void ProjectSettingsMCPServers::add()
{
    // The message is written straight into the model, so refresh() is called by hand to bring it
    // onto the screen.
    const auto fail = [this](const QString& message) {
        m_model->error = message;
        refresh();
    };
    Server server;
    server.name = text::trimmedSpacesAndTabs(m_name->text());
    if (!CodexMCPConfig::isValidServerName(server.name))
        return fail(QStringLiteral("Name can use letters, digits, - and _ only."));
    server.scope = ClaudeMCPServers::Scope(m_scopePicker->currentData().toInt());
    server.transport = ClaudeMCPServers::Transport(m_transportPicker->currentData().toInt());
    // Only the chosen transport's fields are read. Text left in the other pair is neither checked
    // nor stored.
    if (server.transport == ClaudeMCPServers::Transport::stdio) {
        const QStringList words = splitArguments(m_command->text());
        // An empty first word is refused like an empty line, as there would be no program to
        // start.
        if (words.isEmpty() || words.first().isEmpty())
            return fail(QStringLiteral("Enter the command that starts the server."));
        // The first word is the program and the rest are its arguments: three words a, b and c
        // give the command a with the arguments b and c.
        server.command = words.first();
        server.args = words.mid(1);
        server.env = HarnessMCPModel::parsePairs(m_environment->toPlainText(), QLatin1Char('='));
    } else {
        const QString url = m_url->text().trimmed();
        const QString lower = url.toLower();
        const bool valid = (lower.startsWith(QLatin1String("http://")) && url.size() > 7)
                        || (lower.startsWith(QLatin1String("https://")) && url.size() > 8);
        if (!valid)
            return fail(QStringLiteral("URL must start with http:// or https://."));
        server.url = url;
        server.headers = HarnessMCPModel::parsePairs(m_headers->toPlainText(), QLatin1Char(':'));
    }
    // The add finishes later. The form is emptied only on success, so a failed add leaves the text
    // to be corrected.
    QPointer<ProjectSettingsMCPServers> self(this);
    m_model->add(server).then(this, [self](bool added) {
        if (self && added)
            self->clearForm();
    });
}

// Lists the servers the app supplies itself. The card is informative only and built once, so
// refresh() has nothing to update in it.
QWidget* ProjectSettingsMCPServers::makeProvidedCard()
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* card = new SettingsCard(QStringLiteral("Provided by Mirovanti"));
    auto* chips = new QWidget;
    auto* grid = new QGridLayout(chips);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(8);
    QStringList names(EngineMCPServers::ownNames().begin(), EngineMCPServers::ownNames().end());
    // Sorted so that the chips stand in alphabetical order, whatever order the names come in.
    std::sort(names.begin(), names.end());
    constexpr int kChipColumns = 3;
    // Fills the grid row by row: with three columns, the fifth name (i = 4) lands in row 1, column
    // 1, counted from zero.
    for (int i = 0; i < names.size(); ++i)
        grid->addWidget(new ProjectSettingsChip(names[i], QStringLiteral("checkmark"), Brand::accent), i / kChipColumns,
                        i % kChipColumns);
    card->addWidget(chips);
    column->addWidget(card);
    const QString footer = m_provider == HarnessProvider::claude ? QStringLiteral("Added to every session by Mirovanti")
                         : m_provider == HarnessProvider::codex
                             ? QStringLiteral("Added to every session by Mirovanti, without changing config.toml")
                             : QStringLiteral("Registered in this profile by Mirovanti; each session says which it uses");
    column->addWidget(settingsCaption(footer));
    return section;
}

// ---- The page ----------------------------------------------------------------------------------

ProjectSettingsMCP::ProjectSettingsMCP(const Project& project, bool loadServers,
                                       std::optional<QSet<QString>> capabilities, QWidget* parent)
    : QWidget(parent)
    , m_project(project)
    , m_loadServers(loadServers)
    , m_capabilities(std::move(capabilities))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The captions have to follow the order of HarnessProvider, because the index is used to pick
    // from allCases() and setProvider() turns the provider back into an index.
    m_picker = new SegmentedControl({QStringLiteral("Claude"), QStringLiteral("Codex"), QStringLiteral("Gemini / agy")});
    m_picker->setCurrentIndex(0);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(28, 24, 28, 0);
    pickerRow->addWidget(m_picker);
    m_column->addLayout(pickerRow);
    connect(m_picker, &SegmentedControl::activated, this,
            [this](int index) { setProvider(allCases<HarnessProvider>()[size_t(index)]); });
    m_servers = new ProjectSettingsMCPServers(m_project, m_provider, m_loadServers, needsUpdate());
    m_column->addWidget(m_servers, 1);
    // Called last, since the answer is delivered to m_servers.
    readCapabilities();
}

// Asks the project's host what it supports. Capabilities passed to the constructor take precedence
// and make the read unnecessary, and a project without a host has nothing to ask.
void ProjectSettingsMCP::readCapabilities()
{
    if (m_capabilities || !m_project.hostID)
        return;
    RemoteSessionBinding* binding = RemoteSessionBinding::of(*m_project.hostID);
    if (!binding)
        return;
    // The binding joins a read under way, so pages opened meanwhile ask nothing more.
    binding->readCapabilities(false).then(this, [this](const RemoteSessionBinding::CapabilityState& state) {
        m_hostState = state;
        // m_servers is looked up when the answer arrives and not captured before, so a pane
        // swapped in meanwhile gets the news.
        m_servers->setNeedsUpdate(needsUpdate());
    });
}

// Decides whether changes to servers must wait for a newer daemon. Local projects never wait. A
// given capability set decides alone: without "project-mcp" in it the answer is true.
bool ProjectSettingsMCP::needsUpdate() const
{
    if (!m_project.isRemote())
        return false;
    const QString mcp = QStringLiteral("project-mcp");
    if (m_capabilities)
        return !m_capabilities->contains(mcp);
    // A server not connected, or not read yet, holds nothing back; a daemon
    // that lists no capabilities predates MCP on projects.
    switch (m_hostState.kind) {
    case RemoteSessionBinding::CapabilityState::Kind::unknown: return false;
    case RemoteSessionBinding::CapabilityState::Kind::absent: return true;
    case RemoteSessionBinding::CapabilityState::Kind::known: return !m_hostState.names.contains(mcp);
    }
    return false;
}

// Choosing the engine already shown is ignored, which keeps a half-filled form or an open token
// prompt from being lost.
void ProjectSettingsMCP::setProvider(HarnessProvider provider)
{
    if (provider == m_provider)
        return;
    m_provider = provider;
    m_picker->setCurrentIndex(int(provider));
    // Another engine starts a pane of its own, with its state afresh.
    auto* fresh = new ProjectSettingsMCPServers(m_project, provider, m_loadServers, needsUpdate());
    // Puts the new pane in the old one's place in the layout, below the picker.
    m_column->replaceWidget(m_servers, fresh);
    // Deleted once control is back in the event loop, so code of the old pane that may still be on
    // the stack can finish first.
    m_servers->deleteLater();
    m_servers = fresh;
}

} // namespace mirovanti
