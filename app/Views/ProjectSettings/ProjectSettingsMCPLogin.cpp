/*
 * Holds the two ways of giving an engine access to an MCP server: a form that collects a token and
 * placeholder values, and a dialog that runs the engine's login command in a terminal. The form
 * builds a server from its fields, passes it to the submit callback and stays locked until the
 * returned future answers. The dialog starts its command once, from a zero timer after
 * construction, and remembers the process as m_leader. Closing or destroying the dialog leads to
 * cancel(), which ends that process and what it started; the flags m_started and m_ended make
 * repeated calls harmless.
 */
#include "app/Views/ProjectSettings/ProjectSettingsMCPLogin.h"

#include "core/Agent/EngineMCPServers.h"
#include "core/Agent/ProjectMCPTokens.h"
#include "core/Agent/ShellEnvironment.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "app/Style/SystemStyle.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Style/TerminalTheme.h"
#include "app/Style/Brand.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Style/ServiceLogo.h"
#include "app/Widgets/SettingsBlocks.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

// By the time m_auth is set, `entry` has been moved from, so the authentication is read from
// m_entry. The prompt keeps its own copy of the entry and does not depend on the caller's.
ProjectSettingsMCPTokenPrompt::ProjectSettingsMCPTokenPrompt(MCPCatalogEntry entry, HarnessProvider provider,
                                                             bool remote, std::function<void()> cancel, Submit submit,
                                                             QWidget* parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_provider(provider)
    , m_auth(m_entry.authentication(provider))
    , m_submit(std::move(submit))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new ServiceLogo(m_entry.icon, m_entry.name, 28));
    header->addWidget(projectSettingsPlainLabel(m_entry.name, 13, QFont::DemiBold, false), 1);
    auto* back = new ProjectSettingsPillButton(QStringLiteral("Back"));
    connect(back, &QAbstractButton::clicked, this, std::move(cancel));
    header->addWidget(back);
    column->addLayout(header);

    if (!m_auth.help.isEmpty()) {
        QLabel* help = projectSettingsPlainLabel(m_auth.help, 11.5, QFont::Normal, true);
        help->setWordWrap(true);
        column->addWidget(help);
    }
    // Without a token requirement there is no token field, which is why refresh() and submitNow()
    // test m_token for null.
    if (m_auth.needsToken()) {
        m_token = projectSettingsField(QStringLiteral("API key or token"));
        m_token->setEchoMode(QLineEdit::Password);
        connect(m_token, &QLineEdit::textChanged, this, [this] { refresh(); });
        column->addWidget(m_token);
        QLabel* hint = settingsLabel(tokenHint(provider, remote), 10.5, QFont::Normal, true);
        hint->setWordWrap(true);
        column->addWidget(hint);
        if (m_auth.url) {
            auto* link = new ProjectSettingsPillButton(QStringLiteral("Get a token"), QStringLiteral("arrow.up.right"));
            connect(link, &QAbstractButton::clicked, this, [url = *m_auth.url] { QDesktopServices::openUrl(url); });
            column->addWidget(link, 0, Qt::AlignLeft);
        }
    }
    for (const MCPCatalogPlaceholder& placeholder : m_entry.placeholders) {
        QLineEdit* field = projectSettingsField(placeholder.label);
        connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
        column->addWidget(field);
        QLabel* help = projectSettingsPlainLabel(placeholder.help, 11, QFont::Normal, true);
        help->setWordWrap(true);
        column->addWidget(help);
        // Pairs the placeholder's id with its field; refresh(), valueField() and submitNow() all
        // work from this list.
        m_values.emplace_back(placeholder.id, field);
    }
    m_error = projectSettingsPlainLabel({}, 11, QFont::Normal, false);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #dc3545;"));
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    if (!m_entry.docs.isEmpty()) {
        auto* docs = new ProjectSettingsPillButton(QStringLiteral("Documentation"), QStringLiteral("arrow.up.right"));
        connect(docs, &QAbstractButton::clicked, this, [url = m_entry.docs.first()] { QDesktopServices::openUrl(url); });
        buttons->addWidget(docs);
    }
    buttons->addStretch(1);
    m_continue = new ProjectSettingsPillButton(QStringLiteral("Continue"), {}, Brand::accent);
    connect(m_continue, &QAbstractButton::clicked, this, [this] { submitNow(); });
    buttons->addWidget(m_continue);
    column->addLayout(buttons);
    // Sets the first state of Continue: disabled as long as a token or placeholder is asked for,
    // enabled at once when neither is.
    refresh();
}

// The gemini case returns first; after it, codex is named Codex and any other provider Claude. The
// remote flag changes where the text says the token is kept: for codex, hostd on the server
// instead of this computer's keychain.
QString ProjectSettingsMCPTokenPrompt::tokenHint(HarnessProvider provider, bool remote)
{
    // Claude and Codex read the token from a variable; only agy keeps it in its own file.
    if (provider == HarnessProvider::gemini)
        return QStringLiteral("The token is passed to the engine's own config (agy stores it in its settings file)")
             + (remote ? QStringLiteral(" on the server.") : QStringLiteral("."));
    const QString engine = provider == HarnessProvider::codex ? QStringLiteral("Codex") : QStringLiteral("Claude");
    return remote ? QStringLiteral("The token is stored by hostd on the server; %1 reads it from an environment variable.").arg(engine)
                  : QStringLiteral("The token stays in this computer's keychain; %1 reads it from an environment variable.").arg(engine);
}

// Returns null for an id the entry has no placeholder for.
QLineEdit* ProjectSettingsMCPTokenPrompt::valueField(const QString& placeholderID) const
{
    for (const auto& [id, field] : m_values)
        if (id == placeholderID)
            return field;
    return nullptr;
}

std::optional<QString> ProjectSettingsMCPTokenPrompt::error() const
{
    return m_error->isHidden() ? std::nullopt : std::optional(m_error->text());
}

// Derives all enabled states from m_working and the field contents, so it is called after either
// changes. A token made of spaces counts as empty, while a placeholder value is taken as typed, so
// a single space there is enough.
void ProjectSettingsMCPTokenPrompt::refresh()
{
    bool ready = !m_working;
    if (m_token && m_token->text().trimmed().isEmpty())
        ready = false;
    for (const auto& [id, field] : m_values)
        if (field->text().isEmpty())
            ready = false;
    m_continue->setEnabled(ready);
    // Children of a disabled widget stay disabled whatever they are set to, so the prompt itself
    // has to be enabled for the loop below to take effect.
    setEnabled(true);
    // Direct children are enough, since a disabled widget disables what it contains. Continue is
    // left out because it also depends on the fields. Back is included, so the prompt cannot be
    // left through it while a submit is running.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != m_continue)
            child->setEnabled(!m_working);
}

void ProjectSettingsMCPTokenPrompt::submitNow()
{
    // The button's state doubles as the check of the input: a running submit or an empty required
    // field stops here, however the method was reached.
    if (!m_continue->isEnabled())
        return;
    QMap<QString, QString> values;
    for (const auto& [id, field] : m_values)
        values.insert(id, field->text());
    ClaudeMCPServers::Server server;
    // Building the server can throw. That happens before m_working is set, so the fields stay
    // editable and the message appears under them.
    try {
        server = m_entry.server(m_provider, m_token ? m_token->text() : QString(), values);
    } catch (const std::exception& error) {
        m_error->setText(QString::fromUtf8(error.what()));
        m_error->show();
        return;
    }
    // Locks the form before the callback runs, so a second click cannot submit the same server
    // again.
    m_working = true;
    refresh();
    // The owner may close the prompt as soon as the add succeeds, as the catalog does, so the
    // prompt can be gone when the answer arrives.
    QPointer<ProjectSettingsMCPTokenPrompt> self(this);
    receivedBy(this, m_submit(server)).then(this, [self](bool added) {
        if (!self)
            return;
        // A token that has been accepted does not stay in the field; after a failure it is kept
        // for another try. Clearing fires textChanged and so refresh(), but m_working is still
        // true then, and the form unlocks only with the lines below.
        if (added && self->m_token)
            self->m_token->clear();
        self->m_working = false;
        self->refresh();
    });
}

// ---- The login command ------------------------------------------------------------------------

ProjectSettingsMCPLogin::ProjectSettingsMCPLogin(const Project& project, HarnessProvider provider,
                                                 const QString& command, QWidget* parent)
    : QDialog(parent)
    , m_project(project)
    , m_provider(provider)
    , m_command(command)
    , m_terminal(new AppTerminalView)
{
    setWindowTitle(QStringLiteral("MCP sign-in"));
    setFixedWidth(680);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ProjectSettingsTile(QStringLiteral("lock"), Brand::accent));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(settingsLabel(QStringLiteral("MCP sign-in"), 16, QFont::DemiBold, false));
    titles->addWidget(settingsLabel(
        QStringLiteral("Use the engine's MCP login below. Finish authorization in your browser."), 11.5, QFont::Normal,
        true));
    header->addLayout(titles, 1);
    column->addLayout(header);

    styleTerminal();
    m_terminal->setFixedHeight(340);
    column->addWidget(m_terminal);
    // The command's own end closes the sheet through end(); the Cancel button goes through
    // reject(). Both arrive in done().
    connect(&m_terminal->session(), &TerminalSession::processEnded, this, [this] { end(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancelButton = new ProjectSettingsPillButton(QStringLiteral("Cancel"));
    connect(cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancelButton);
    column->addLayout(buttons);
    // The command starts once the sheet has been laid out, so it sees its real size.
    QTimer::singleShot(0, this, [this] { start(); });
}

// Covers a sheet destroyed without being closed. After done() has run, m_leader is empty and
// m_ended is set, so there is nothing left to do.
ProjectSettingsMCPLogin::~ProjectSettingsMCPLogin()
{
    cancel();
}

// Runs at construction and again on a palette change, because both the theme variant and the app
// surface depend on whether the palette is light or dark.
void ProjectSettingsMCPLogin::styleTerminal()
{
    const AppSettings& settings = AppSettings::shared();
    const TerminalTheme& theme = TerminalTheme::shown(TerminalTheme::named(settings.themeName()),
                                                      settings.terminalUsesAppBackground(),
                                                      colorScheme(palette()) == ColorScheme::dark);
    m_terminal->setTerminalFont(settings.nsFont());
    m_terminal->setBackgroundColor(settings.terminalUsesAppBackground() ? appSurface(colorScheme(palette()))
                                                                       : theme.background);
    m_terminal->setForegroundColor(theme.foreground);
    m_terminal->setCursorColor(theme.cursor);
}

void ProjectSettingsMCPLogin::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

void ProjectSettingsMCPLogin::changeEvent(QEvent* event)
{
    // The base class handles the event first, then the terminal takes its colors from the new
    // palette, which it does not follow by itself.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        styleTerminal();
}

// Works on a copy, so the app's own environment stays as it is. The order matters: the engine
// profile and then the project's tokens are applied after the general values, so what they set
// wins over what was inherited.
Environment ProjectSettingsMCPLogin::loginEnvironment(const Project& project, HarnessProvider provider)
{
    Environment environment = processEnvironment();
    environment.insert(QStringLiteral("PATH"), ShellEnvironment::availablePath());
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    // Claude Code sets this variable in the shells it starts. Inherited from such a shell, it
    // would make the login look like a command inside a running session.
    environment.remove(QStringLiteral("CLAUDECODE"));
    EngineProfileStore::of(provider).apply(project.profileID(provider), environment);
    // Every engine reads the secrets of the project's servers from these variables.
    ProjectMCPTokens::shared().apply(environment, project.id);
    return environment;
}

// The guard also covers a sheet closed before the timer fires: cancel() sets m_started, so no
// process is started afterwards.
void ProjectSettingsMCPLogin::start()
{
    if (m_started)
        return;
    m_started = true;
    const QString shell = ShellEnvironment::loginShell(processEnvironment());
    // A project folder that is gone leaves the login to run from the home folder.
    const QString folder = QFileInfo(m_project.path).isDir() ? m_project.path : QDir::homePath();
    // The command is one string that the shell parses, and -l makes it a login shell, which reads
    // the user's profile files first. The process's identity is recorded right after the start, so
    // that endProcessGroup() can later tell it from another process with the same id.
    m_terminal->startProcess(shell, {QStringLiteral("-l"), QStringLiteral("-c"), m_command},
                             loginEnvironment(m_project, m_provider), folder);
    // The terminal's program leads a session and process group of its own.
    m_leader = AgentProcessPolicy::Identity::of(m_terminal->session().processID());
    m_terminal->setFocus();
}

// Can be called more than once, from done() and again from the destructor. A command that ended by
// itself has set m_ended and is not terminated again, but its leftover processes are still looked
// for.
void ProjectSettingsMCPLogin::cancel()
{
    m_started = true;
    // Read while the leader still ties its tree together.
    endProcessGroup();
    if (!m_ended)
        m_terminal->terminate();
    m_ended = true;
}

void ProjectSettingsMCPLogin::endProcessGroup()
{
    // Taking the value out of m_leader makes a second call return at once, so the group is hung up
    // a single time.
    const std::optional<AgentProcessPolicy::Identity> leader = std::exchange(m_leader, std::nullopt);
    if (!leader)
        return;
    // What is left of the group once its leader ended (a callback listener
    // started in the background) goes too; an id reused since is left alone.
    std::vector<AgentProcessPolicy::Identity> members;
    // A process with the leader's id stays in the list only if it is the same process. If the
    // leader was 500 and an unrelated process has that id now, the new 500 is skipped, while a
    // remaining member 501 is still ended.
    for (const AgentProcessPolicy::Identity& member : AgentProcessPolicy::tree(leader->pid, true))
        if (member.pid != leader->pid || member == *leader)
            members.push_back(member);
    AgentProcessPolicy::hangUp(members, killGraceSeconds);
}

// QDialog's accept() and reject() both call this method, which makes it the one place that has to
// stop the login. The processes are dealt with before the base class hides the sheet and reports
// the result.
void ProjectSettingsMCPLogin::done(int result)
{
    // Every way the sheet closes (Cancel, Escape, the command's end) ends the login.
    cancel();
    QDialog::done(result);
}

void ProjectSettingsMCPLogin::end()
{
    // Set before accept(), because accept() leads through done() to cancel(), which would
    // otherwise terminate a command that has already ended. The sheet closes as accepted whatever
    // the command's exit status was.
    m_ended = true;
    accept();
}

} // namespace mirovanti
