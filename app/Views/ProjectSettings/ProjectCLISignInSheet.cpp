/*
 * Draws a project's CLI sign-in from a ProjectCLISignIn flow, as a dialog with a status card and a
 * terminal, and as a small waiting panel. Both views listen for the flow's `changed` signal and
 * read its state afresh, so clicks on retry or the terminal toggles go to the flow and come back
 * as a redraw. The terminal view is only borrowed: the factory set by useProjectCLITerminals()
 * creates it, a ProjectCLITerminalHost adopts it while on screen and lets go of it before being
 * destroyed. The dialog starts the flow once shown and cancels it when it closes.
 */
#include "app/Views/ProjectSettings/ProjectCLISignInSheet.h"

#include "core/CLI/CLICatalog.h"
#include "app/CLI/ProjectCLISignIn.h"
#include "app/CLI/ProjectSettingsCLIsModel.h"
#include "app/Models/AppSettings.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/ServiceLogo.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/TerminalTheme.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Views/SignIn/SignInSheetParts.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

const QColor kSignInOrange(255, 149, 0);

// In the appearance of the palette it shows on (the terminal's own palette is its colours).
void styleSignInTerminal(AppTerminalView& terminal, const QPalette& surface)
{
    const AppSettings& settings = AppSettings::shared();
    // Light or dark comes from the palette passed in, so one terminal can be styled again for each
    // surface it lands on.
    const bool dark = colorScheme(surface) == ColorScheme::dark;
    const TerminalTheme theme = TerminalTheme::shown(TerminalTheme::named(settings.themeName()),
                                                     settings.terminalUsesAppBackground(), dark);
    terminal.setTerminalFont(monospacedFont(12));
    // With the app background setting on, the surface colour is computed directly and the theme's
    // own background is not used; text and cursor still come from the theme.
    terminal.setBackgroundColor(settings.terminalUsesAppBackground() ? appSurface(colorScheme(surface))
                                                                     : theme.background);
    terminal.setForegroundColor(theme.foreground);
    terminal.setCursorColor(theme.cursor);
}

// Names and messages vary in length while the sheet's width is fixed, so these labels wrap instead
// of being cut off.
QLabel* cliWrappingLabel(const QString& text, qreal size, QFont::Weight weight, bool secondary)
{
    QLabel* label = projectSettingsPlainLabel(text, size, weight, secondary);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The header comes back without a parent; the caller takes ownership, usually by adding it to a
// layout.
QWidget* projectCLISignInHeader(const QString& cliID, const QString& name, const QString& projectName)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const CLICatalogEntry* entry = CLICatalog::entry(cliID);
    // An ID missing from the catalog gives a null entry, and the logo then gets an empty icon and
    // just the name to work with.
    row->addWidget(new ServiceLogo(entry ? entry->icon : QString(), name, 36), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(cliWrappingLabel(QStringLiteral("Sign in to ") + name, 15, QFont::DemiBold, false));
    titles->addWidget(cliWrappingLabel(
        QStringLiteral("For ") + projectName + QStringLiteral(" only — your global login is untouched."), 11.5,
        QFont::Normal, true));
    row->addLayout(titles, 1);
    return header;
}

// Opens web addresses only. The address comes from the sign-in flow, so any other scheme, such as
// a file or mail link, is dropped silently instead of being handed to the desktop.
void openProjectCLIAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
        QDesktopServices::openUrl(url);
}

void copyProjectCLICode(const QString& code)
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(code);
    // The clipboard takes ownership of the data here, so it must not be deleted or reused
    // afterwards.
    clipboard->setMimeData(data);
}

void useProjectCLITerminals(ProjectSettingsCLIsModel& model)
{
    model.makeTerminal = [] {
        auto* terminal = new AppTerminalView;
        // No surface exists yet at creation, so the application's palette stands in; the host
        // styles the terminal again with its own palette when it adopts it.
        styleSignInTerminal(*terminal, QApplication::palette());
        return ProjectCLISignIn::Terminal {&terminal->session(), terminal};
    };
}

// ---- Terminal host ------------------------------------------------------------------------

ProjectCLITerminalHost::ProjectCLITerminalHost(ProjectCLISignIn& flow, QWidget* parent)
    : QWidget(parent)
    , m_terminal(qobject_cast<AppTerminalView*>(flow.terminalHolder()))
{
    // Matches the sheet's inner width: 560 less the 24 margin on each side leaves 512. The size is
    // set first because the mask and the terminal's geometry below are both read from rect().
    setFixedSize(512, 220);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), 8, 8);
    // The mask also clips child widgets, which is what rounds the terminal's corners. It is
    // computed once and relies on the size staying fixed.
    setMask(QRegion(corners.toFillPolygon().toPolygon()));
    // Null when the flow has no holder or it is not an AppTerminalView; the host then stays an
    // empty box, and the other methods check for this too.
    if (!m_terminal)
        return;
    m_terminal->setParent(this);
    m_terminal->setGeometry(rect());
    styleSignInTerminal(*m_terminal, palette());
    // Changing a widget's parent hides it, so it has to be shown again explicitly.
    m_terminal->show();
}

// The parent check skips a terminal that has since moved to another host, which would otherwise be
// recoloured for the wrong surface.
void ProjectCLITerminalHost::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The terminal's colours follow the appearance.
    if (event->type() == QEvent::PaletteChange && m_terminal && m_terminal->parent() == this)
        styleSignInTerminal(*m_terminal, palette());
}

AppTerminalView* ProjectCLITerminalHost::terminal() const
{
    return m_terminal;
}

// Hands the terminal back before the QWidget base destructor runs, since that deletes all
// remaining children and would take the borrowed view with it. A terminal already adopted
// elsewhere is left alone.
ProjectCLITerminalHost::~ProjectCLITerminalHost()
{
    if (!m_terminal || m_terminal->parent() != this)
        return;
    // Focus may sit on the view itself or on a widget inside it, so both cases are checked, and it
    // is released before the view is hidden and detached.
    if (QWidget* focused = QApplication::focusWidget(); focused && (focused == m_terminal || m_terminal->isAncestorOf(focused)))
        focused->clearFocus();
    // Hidden before losing its parent, because a widget without one becomes a top-level window.
    m_terminal->hide();
    m_terminal->setParent(nullptr);
}

// ---- Sign-in sheet ------------------------------------------------------------------------

ProjectCLISignInSheet::ProjectCLISignInSheet(ProjectCLISignIn& flow, QWidget* parent)
    : QDialog(parent)
    , m_flow(&flow)
    , m_successTimer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Sign in to ") + flow.name());
    setFixedWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(14);
    column->addWidget(projectCLISignInHeader(flow.cliID(), flow.name(), flow.projectName()));

    auto* card = new SettingsCard;
    auto* statusBox = new QWidget;
    m_status = new QVBoxLayout(statusBox);
    m_status->setContentsMargins(16, 18, 16, 18);
    m_status->setSpacing(10);
    m_status->setAlignment(Qt::AlignHCenter);
    card->addWidget(statusBox);
    column->addWidget(card);

    m_terminalSection = new QWidget;
    auto* terminalColumn = new QVBoxLayout(m_terminalSection);
    terminalColumn->setContentsMargins(0, 0, 0, 0);
    terminalColumn->setSpacing(8);
    m_hideTerminal = new SignInDisclosure(QStringLiteral("Hide terminal output"));
    m_showTerminal = new SignInDisclosure(QStringLiteral("Show terminal output"));
    // Both toggles share one handler that flips the flow's flag. Neither changes the layout
    // itself; refresh() decides which of the two is visible.
    for (SignInDisclosure* toggle : {m_hideTerminal, m_showTerminal}) {
        connect(toggle, &QAbstractButton::clicked, this, [this] {
            if (m_flow)
                m_flow->setTerminalExpanded(!m_flow->terminalExpanded());
        });
        terminalColumn->addWidget(toggle, 0, Qt::AlignLeft);
    }
    m_terminalArea = new QWidget;
    auto* area = new QVBoxLayout(m_terminalArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(6);
    m_terminalHost = new ProjectCLITerminalHost(flow);
    area->addWidget(m_terminalHost, 0, Qt::AlignHCenter);
    area->addWidget(settingsLabel(QStringLiteral("You can type here if the CLI asks a question."), 11, QFont::Normal,
                                  true));
    terminalColumn->addWidget(m_terminalArea);
    column->addWidget(m_terminalSection);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new ProjectSettingsPillButton(QStringLiteral("Cancel"));
    // The button rejects even while it is labelled Done; only the success timer accepts. A
    // rejected result therefore does not prove that the sign-in failed.
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_close);
    column->addLayout(buttons);

    m_successTimer->setSingleShot(true);
    connect(m_successTimer, &QTimer::timeout, this, &QDialog::accept);
    connect(&flow, &ProjectCLISignIn::changed, this, [this] { refresh(); });
    // The flow may already hold state from before this sheet existed, so the first drawing does
    // not wait for a signal.
    refresh();
}

ProjectCLISignIn* ProjectCLISignInSheet::flow() const
{
    return m_flow;
}

// Covers a sheet destroyed without passing through done(). After a normal close this is a second
// call, so the flow's cancel() has to tolerate being repeated.
ProjectCLISignInSheet::~ProjectCLISignInSheet()
{
    if (m_flow)
        m_flow->cancel();
}

void ProjectCLISignInSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once laid out, so the command sees its terminal's real size.
    QTimer::singleShot(0, this, [this] {
        // The sheet can be closed before the queued call runs, and a hidden sheet must not start a
        // command. Each show queues a start, so showing the sheet again calls start() again.
        if (m_flow && isVisible())
            m_flow->start();
    });
}

// Accepting and rejecting both end up here, which makes it the one place to stop the timer and
// cancel the flow on closing.
void ProjectCLISignInSheet::done(int result)
{
    // The user can close the sheet during the success delay; a timer left running would then
    // accept a dialog that is already closed.
    m_successTimer->stop();
    if (m_flow)
        m_flow->cancel();
    QDialog::done(result);
}

void ProjectCLISignInSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

void ProjectCLISignInSheet::refresh()
{
    if (!m_flow)
        return;
    // A new code, for example after a retry, has not been copied yet, so the Copied mark is
    // cleared. This must come before rebuildStatus(), which draws the button from that mark.
    if (m_flow->deviceCode() != m_shownCode) {
        m_shownCode = m_flow->deviceCode();
        m_copied = false;
    }
    // Acts only when success flips. Starting the timer on every `changed` would keep pushing the
    // automatic close further away.
    if (m_flow->succeeded() != m_wasSucceeded) {
        m_wasSucceeded = m_flow->succeeded();
        m_successTimer->stop();
        if (m_wasSucceeded)
            m_successTimer->start(successDelayMs);
    }
    rebuildStatus();
    const bool expanded = m_flow->terminalExpanded();
    m_terminalSection->setVisible(!m_flow->succeeded());
    m_hideTerminal->setVisible(expanded);
    // Each toggle stands for one fixed state, so its checked mark is put back in case a click
    // altered it.
    m_hideTerminal->setChecked(true);
    m_showTerminal->setVisible(!expanded);
    m_showTerminal->setChecked(false);
    m_terminalArea->setVisible(expanded);
    m_close->setText(m_flow->succeeded() ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    // Showing or hiding the terminal changes the needed height; the width is fixed, so only the
    // height follows.
    adjustSize();
}

void ProjectCLISignInSheet::rebuildStatus()
{
    const ProjectCLISignIn& flow = *m_flow;
    // A fingerprint of everything the card displays; any new state drawn below must be added here
    // or its changes will not appear. The separator keeps neighbouring fields apart: message "ab"
    // with no code and message "a" with code "b" would otherwise join to the same text.
    const QString shape = QStringList {QString::number(flow.succeeded()), QString::number(flow.finished()),
                                       flow.message().value_or(QString()), flow.deviceCode().value_or(QString()),
                                       flow.browserURL() ? flow.browserURL()->toString() : QString(),
                                       QString::number(flow.terminalExpanded()), QString::number(m_copied)}
                              .join(QChar(0x1f));
    // Skipping an identical redraw keeps the buttons, the spinner and any text selected in the
    // code label in place while unrelated signals arrive.
    if (shape == m_statusShape)
        return;
    m_statusShape = shape;
    clearProjectSettingsLayout(m_status);
    auto centred = [this](QWidget* widget) { m_status->addWidget(widget, 0, Qt::AlignHCenter); };
    auto centredLabel = [&](const QString& text, qreal size, QFont::Weight weight, bool secondary) {
        QLabel* label = cliWrappingLabel(text, size, weight, secondary);
        label->setAlignment(Qt::AlignHCenter);
        m_status->addWidget(label);
        return label;
    };
    // Success is tested before finished, so it wins when both are set.
    if (flow.succeeded()) {
        centred(new ProjectSettingsTile(QStringLiteral("checkmark.circle.fill"), Brand::accent));
        centredLabel(QStringLiteral("Sign-in complete"), 14, QFont::DemiBold, false);
        centredLabel(QStringLiteral("Your project account is being refreshed."), 12, QFont::Normal, true);
        return;
    }
    if (flow.finished()) {
        centred(new ProjectSettingsTile(QStringLiteral("exclamationmark.circle"), kSignInOrange));
        centredLabel(QStringLiteral("Couldn't finish signing in"), 14, QFont::DemiBold, false);
        centredLabel(flow.message().value_or(QStringLiteral("Review the terminal output and try again.")), 12,
                     QFont::Normal, true);
        auto* retry = new ProjectSettingsPillButton(QStringLiteral("Retry"), QStringLiteral("arrow.clockwise"),
                                                    Brand::accent);
        connect(retry, &QAbstractButton::clicked, this, [this] {
            if (m_flow)
                m_flow->retry();
        });
        centred(retry);
        return;
    }
    // The code and the browser link are independent: either, both or neither may be present, and
    // the waiting row follows in each case.
    if (const std::optional<QString>& code = flow.deviceCode()) {
        centredLabel(QStringLiteral("Enter this code in your browser"), 12, QFont::Normal, true);
        QLabel* codeLabel = projectSettingsPlainLabel(*code, 30, QFont::Medium, false);
        QFont font = monospacedFont(30, QFont::Medium);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        codeLabel->setFont(font);
        codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        codeLabel->setAccessibleName(QStringLiteral("Device code: ") + *code);
        centred(codeLabel);
        auto* copy = m_copied ? new ProjectSettingsPillButton(QStringLiteral("Copied"), QStringLiteral("checkmark"))
                              : new ProjectSettingsPillButton(QStringLiteral("Copy code"), QStringLiteral("doc.on.doc"));
        connect(copy, &QAbstractButton::clicked, this, [this, code = *code] {
            copyProjectCLICode(code);
            m_copied = true;
            // The changed mark alters the fingerprint, so this call replaces the very button being
            // clicked. Nothing captured by the handler should be used after it.
            refresh();
        });
        centred(copy);
    }
    if (const std::optional<QUrl>& url = flow.browserURL()) {
        // An address without a host gives the label "Open browser" instead of an empty name.
        const QString host = url->host();
        auto* open = new ProjectSettingsPillButton(
            QStringLiteral("Open ") + (host.isEmpty() ? QStringLiteral("browser") : host),
            QStringLiteral("arrow.up.right"), Brand::accent);
        connect(open, &QAbstractButton::clicked, this, [url = *url] { openProjectCLIAddress(url); });
        centred(open);
    }
    auto* waiting = new QWidget;
    auto* waitingRow = new QHBoxLayout(waiting);
    waitingRow->setContentsMargins(0, 0, 0, 0);
    waitingRow->setSpacing(8);
    waitingRow->addWidget(new SignInSpinner);
    // A code or link takes priority over the terminal hint, and the hint shows only while the
    // terminal is expanded. This is why the expanded flag is part of the fingerprint.
    const QString line = flow.deviceCode() || flow.browserURL() ? QStringLiteral("Waiting for you to approve in the browser…")
                       : flow.terminalExpanded() ? QStringLiteral("Follow the instructions in the terminal below.")
                                                 : QStringLiteral("Preparing sign-in…");
    waitingRow->addWidget(settingsLabel(line, 12, QFont::Normal, true));
    centred(waiting);
}

// ---- Waiting panel ------------------------------------------------------------------------

ProjectCLIWaitingPanel::ProjectCLIWaitingPanel(ProjectCLISignIn& flow, std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
    , m_flow(&flow)
    , m_cancel(std::move(cancel))
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(12, 10, 10, 10);
    m_rows->setSpacing(8);
    connect(&flow, &ProjectCLISignIn::changed, this, [this] { rebuild(); });
    rebuild();
}

// Unlike the sheet's card, this redraws fully on each signal. Clearing comes before the flow
// check, so a panel without a flow ends up empty instead of showing old buttons.
void ProjectCLIWaitingPanel::rebuild()
{
    clearProjectSettingsLayout(m_rows);
    if (!m_flow)
        return;
    const ProjectCLISignIn& flow = *m_flow;
    auto* firstRow = new QWidget;
    auto* first = new QHBoxLayout(firstRow);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(8);
    if (!flow.finished())
        first->addWidget(new SignInSpinner);
    // Finished covers success and failure alike, so the wording claims neither.
    first->addWidget(cliWrappingLabel(flow.finished() ? QStringLiteral("Sign-in command finished")
                                                   : QStringLiteral("Finish signing in to ") + flow.name()
                                                         + QStringLiteral(" in the sign-in window"),
                                   12, QFont::Normal, false),
                     1);
    m_rows->addWidget(firstRow);
    auto* secondRow = new QWidget;
    auto* second = new QHBoxLayout(secondRow);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(6);
    if (const std::optional<QString>& code = flow.deviceCode()) {
        second->addWidget(new ProjectSettingsChip(*code, QString(), Brand::accent));
        auto* copy = new ProjectSettingsIconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy code"));
        // The code is captured by value, so the button copies exactly what the chip beside it
        // shows. There is no Copied state here.
        connect(copy, &QAbstractButton::clicked, this, [code = *code] { copyProjectCLICode(code); });
        second->addWidget(copy);
    }
    second->addStretch(1);
    if (const std::optional<QUrl>& url = flow.browserURL()) {
        auto* again = new ProjectSettingsPillButton(QStringLiteral("Open browser again"), QString(), Brand::accent);
        connect(again, &QAbstractButton::clicked, this, [url = *url] { openProjectCLIAddress(url); });
        second->addWidget(again);
    }
    auto* cancel = new ProjectSettingsPillButton(QStringLiteral("Cancel"));
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        // The panel does not cancel the flow itself but leaves that to the callback. Calling an
        // empty std::function throws, hence the check.
        if (m_cancel)
            m_cancel();
    });
    second->addWidget(cancel);
    m_rows->addWidget(secondRow);
}

void ProjectCLIWaitingPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 9, 9);
    // A faint tint of the label colour, 5 percent opaque, lets the surface behind show through and
    // follows light and dark palettes.
    painter.fillPath(box, withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
}

} // namespace mirovanti
