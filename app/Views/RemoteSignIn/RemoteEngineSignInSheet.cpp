/*
 * Shows a modal dialog for signing a command-line engine in on a server, driven by one
 * RemoteEngineSignIn model. The constructor builds all the blocks once, and refresh() then sets
 * texts and visibility from the model whenever it reports a change. Input travels the other way:
 * buttons and fields call the model, and the dialog waits for the next change instead of updating
 * itself. The first show starts the sign-in, while hiding, dismissing or destroying the sheet
 * cancels it. Success starts a short timer that accepts the dialog.
 */
#include "app/Views/RemoteSignIn/RemoteEngineSignInSheet.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ProjectSettingsCard.h"
#include "app/Widgets/ProjectSettingsPillButton.h"
#include "app/Widgets/ProviderChipLogoView.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/WorkingRing.h"

#include <QClipboard>
#include <cmath>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

using SignInPhase = RemoteEngineSignIn::Phase::Kind;

// Makes a wrapping label for the whole sheet. Callers that need one unbroken line, such as the
// device code, the status and the terminal text, switch wrapping off afterwards.
QLabel* remoteSignInText(const QString& text, const QFont& font, bool secondary, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    // Labels here show host names, messages and server output. Without plain text, QLabel would
    // guess the format and could render anything that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The engine's mark on a faint rounded square.
class RemoteSignInChip : public QWidget {
public:
    explicit RemoteSignInChip(HarnessProvider provider, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(36, 36);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ProviderChipLogoView(provider, 20), 0, Qt::AlignCenter);
    }

protected:
    // Paints just the tile; the logo is a child widget, so Qt draws it on top afterwards. The
    // colour is read from the palette at paint time, so a theme change needs no stored colour to
    // be renewed.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(tile, withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
    }
};

// The faint rounded well the server's terminal text sits in.
class RemoteSignInWell : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath well;
        well.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(well, withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
    }
};

// A plain button of a chevron and a small secondary text, drawn in the colours of the palette now.
class RemoteSignInDisclosure : public QAbstractButton {
public:
    explicit RemoteSignInDisclosure(QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setFont(systemFont(11.5));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    void setOpen(bool open)
    {
        // The text test lets the first call through: m_open starts as false, so setOpen(false) on
        // a new button would otherwise return early and leave it without a label.
        if (m_open == open && !text().isEmpty())
            return;
        m_open = open;
        setText(open ? QStringLiteral("Hide server output") : QStringLiteral("Show server output"));
        // The two labels differ in width and sizeHint() measures the text, so the layout has to
        // ask for the size again.
        updateGeometry();
        update();
    }
    // The width is the chevron, a gap of 6, the text and 2 spare pixels. With text 100.3 wide that
    // is ceil(10 + 6 + 100.3) + 2 = 119. paintEvent() starts the text at the same offset of 16, so
    // change both together.
    QSize sizeHint() const override
    {
        return {int(std::ceil(kDisclosureChevron + 6 + QFontMetricsF(font()).horizontalAdvance(text()))) + 2,
                QFontMetrics(font()).height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor ink = labelColor(underMouse() ? LabelLevel::primary : LabelLevel::secondary, palette());
        painter.drawPixmap(QPointF(0, (height() - kDisclosureChevron) / 2),
                           symbolPixmap(m_open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), ink,
                                        kDisclosureChevron, devicePixelRatioF()));
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(kDisclosureChevron + 6, 0, width() - kDisclosureChevron - 6, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    // The ink depends on underMouse(), so entering and leaving each ask for a repaint.
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    static constexpr qreal kDisclosureChevron = 10;
    bool m_open = false;
};

} // namespace

// Gives the engine name used in the window title, labels and status texts. Gemini leaves the
// switch and gets the final return, which also serves as the result for a value outside the
// enumerators.
QString RemoteEngineSignInSheet::engineName(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("Claude");
    case HarnessProvider::codex: return QStringLiteral("Codex");
    case HarnessProvider::gemini: break;
    }
    return QStringLiteral("agy");
}

// The model is created in the initialiser list because makeHeader() and makeOutput() read its
// target. It is a child of the dialog, which therefore deletes it. The closing refresh() touches
// widgets from every block, so it must stay after all of them are built.
RemoteEngineSignInSheet::RemoteEngineSignInSheet(const RemoteEngineSignInTarget& target, QWidget* parent,
                                                 std::function<void()> onSucceeded)
    : QDialog(parent)
    , m_model(new RemoteEngineSignIn(target, RemoteEngineAccounts::shared().client(target.hostID), this))
{
    // An empty callback is not passed on, so the model then keeps whatever onSucceeded it already
    // has.
    if (onSucceeded)
        m_model->onSucceeded = std::move(onSucceeded);
    // Both values go into one arg() call, which replaces the markers in a single pass; with
    // chained calls, a "%1" or "%2" inside the first value could be taken for a marker.
    setWindowTitle(QStringLiteral("Sign in to %1 on %2").arg(engineName(target.provider), target.hostName));
    setModal(true);
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    column->addWidget(makeHeader());
    column->addWidget(makeCard());
    column->addWidget(makeOutput());

    // This layout belongs to no widget yet, so its buttons get the dialog as their parent only
    // when addLayout() attaches it below.
    auto* footer = new QHBoxLayout;
    m_tryAgain = new ProjectSettingsPillButton(QStringLiteral("Try again"), QStringLiteral("arrow.clockwise"));
    connect(m_tryAgain, &QAbstractButton::clicked, m_model, &RemoteEngineSignIn::retry);
    footer->addWidget(m_tryAgain);
    footer->addStretch(1);
    m_close = new ProjectSettingsPillButton(QStringLiteral("Cancel"));
    connect(m_close, &QAbstractButton::clicked, this, &RemoteEngineSignInSheet::dismiss);
    footer->addWidget(m_close);
    column->addLayout(footer);

    // Single shot, so accept() runs once per start. refresh() and showEvent() start the timer, and
    // hideEvent() stops it.
    m_successClose.setSingleShot(true);
    m_successClose.setInterval(successDelayMs);
    connect(&m_successClose, &QTimer::timeout, this, &QDialog::accept);
    connect(m_model, &RemoteEngineSignIn::changed, this, &RemoteEngineSignInSheet::refresh);
    refresh();
}

// The body runs before QObject deletes the children, so m_model is still alive here. By now
// cancel() may already have been called by dismiss() and hideEvent(), so it has to tolerate
// repeated calls.
RemoteEngineSignInSheet::~RemoteEngineSignInSheet()
{
    m_model->cancel();
}

// Returns a widget without a parent; adding it to the dialog's column hands it over. The same goes
// for makeCard() and makeOutput().
QWidget* RemoteEngineSignInSheet::makeHeader()
{
    const RemoteEngineSignInTarget& target = m_model->target();
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new RemoteSignInChip(target.provider), 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    const QString engine = engineName(target.provider);
    m_title = remoteSignInText(QStringLiteral("Sign in to ") + engine + QStringLiteral(" on ") + target.hostName,
                               systemFont(16, QFont::DemiBold), false);
    m_profile = remoteSignInText(QStringLiteral("Profile: ") + target.profile.value_or(QStringLiteral("Default"))
                                     + QStringLiteral(" — runs ") + engine + QStringLiteral("'s own login on the server."),
                                 systemFont(11.5), true);
    lines->addWidget(m_title);
    lines->addWidget(m_profile);
    row->addLayout(lines, 1);
    return header;
}

// Builds the blocks for all phases up front, stacked in one column. refresh() later hides those
// that don't apply, so a new block needs a visibility rule there or it will show in each phase.
QWidget* RemoteEngineSignInSheet::makeCard()
{
    auto* card = new ProjectSettingsCard;
    auto* body = new QWidget;
    body->setMinimumHeight(190);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    // Pairs with the stretch at the end of the column: together they centre whatever is visible
    // within the minimum height of 190.
    column->addStretch(1);

    // The outcome of a finished phase.
    m_icon = new SymbolView(QStringLiteral("checkmark.circle.fill"), 30, body);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_headline = remoteSignInText({}, systemFont(15, QFont::DemiBold), false);
    m_headline->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_headline);
    m_detail = remoteSignInText({}, systemFont(12), true);
    m_detail->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_detail);
    m_copyCommand = new ProjectSettingsPillButton(QStringLiteral("Copy sign-in command"), QStringLiteral("doc.on.doc"));
    connect(m_copyCommand, &QAbstractButton::clicked, this, [this] {
        if (const auto& command = m_model->target().fallbackCommand)
            copy(*command, true);
    });
    column->addWidget(m_copyCommand, 0, Qt::AlignHCenter);

    // The device code.
    m_deviceBlock = new QWidget;
    auto* device = new QVBoxLayout(m_deviceBlock);
    device->setContentsMargins(0, 0, 0, 0);
    device->setSpacing(8);
    auto* deviceHint = remoteSignInText(QStringLiteral("Enter this code on the sign-in page"), systemFont(12), true);
    deviceHint->setAlignment(Qt::AlignHCenter);
    device->addWidget(deviceHint);
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(14);
    codeRow->addStretch(1);
    QFont codeFont = monospacedFont(30, QFont::Medium);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    m_deviceCode = remoteSignInText({}, codeFont, false);
    m_deviceCode->setWordWrap(false);
    m_deviceCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeRow->addWidget(m_deviceCode, 0, Qt::AlignVCenter);
    m_copyCode = new ProjectSettingsPillButton(QStringLiteral("Copy code"), QStringLiteral("doc.on.doc"));
    // The code is read from the model at the moment of the click, not captured here, because it
    // doesn't exist yet when the button is made and may change later.
    connect(m_copyCode, &QAbstractButton::clicked, this, [this] {
        if (const auto& code = m_model->deviceCode())
            copy(*code, true);
    });
    codeRow->addWidget(m_copyCode, 0, Qt::AlignVCenter);
    codeRow->addStretch(1);
    device->addLayout(codeRow);
    column->addWidget(m_deviceBlock);

    // The sign-in page: opened only when it is an address fit to open.
    m_pageRow = new QWidget;
    auto* page = new QVBoxLayout(m_pageRow);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_openPage = new ProjectSettingsPillButton(QStringLiteral("Open sign-in page"), QStringLiteral("arrow.up.right"),
                                               Brand::accent);
    // Opens page(), while the copy button below takes url(). The two can differ: url() may be set
    // while page() is empty, and then the link can still be copied but not opened.
    connect(m_openPage, &QAbstractButton::clicked, this, [this] {
        if (const auto& address = m_model->page())
            m_model->openURL(*address);
    });
    buttons->addWidget(m_openPage);
    m_copyLink = new ProjectSettingsPillButton(QStringLiteral("Copy link"), QStringLiteral("link"));
    // Passes false for the mark because the "Copied" state in refresh() covers just the device
    // code and command buttons; this button keeps its label.
    connect(m_copyLink, &QAbstractButton::clicked, this, [this] {
        if (const auto& address = m_model->url())
            copy(address->toString(), false);
    });
    buttons->addWidget(m_copyLink);
    buttons->addStretch(1);
    page->addLayout(buttons);
    m_address = remoteSignInText({}, monospacedFont(11), true);
    m_address->setAlignment(Qt::AlignHCenter);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    page->addWidget(m_address);
    column->addWidget(m_pageRow);

    // The pasted authorization code.
    m_codeEntry = new QWidget;
    m_codeEntry->setMaximumWidth(420);
    auto* entry = new QVBoxLayout(m_codeEntry);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->setSpacing(6);
    entry->addWidget(remoteSignInText(QStringLiteral("After approving, paste the code the page shows:"),
                                      systemFont(11.5), true));
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    m_codeField = new QLineEdit;
    m_codeField->setPlaceholderText(QStringLiteral("Authorization code"));
    m_codeField->setAccessibleName(QStringLiteral("Authorization code"));
    // Password echo keeps the pasted code from being readable on screen.
    m_codeField->setEchoMode(QLineEdit::Password);
    m_codeField->setFont(monospacedFont(12));
    // textEdited fires for the user's edits and not for setText(), so when refresh() writes the
    // model's code into the field, it isn't sent back to the model as new input.
    connect(m_codeField, &QLineEdit::textEdited, m_model, &RemoteEngineSignIn::setCode);
    connect(m_codeField, &QLineEdit::returnPressed, m_model, &RemoteEngineSignIn::submitCode);
    fieldRow->addWidget(m_codeField, 1);
    m_continue = new ProjectSettingsPillButton(QStringLiteral("Continue"), {}, Brand::accent);
    connect(m_continue, &QAbstractButton::clicked, m_model, &RemoteEngineSignIn::submitCode);
    fieldRow->addWidget(m_continue);
    entry->addLayout(fieldRow);
    column->addWidget(m_codeEntry, 0, Qt::AlignHCenter);

    // The status line: a small spinner and what is awaited.
    m_status = new QWidget;
    auto* status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    m_spinner = new ActivityMarkView;
    m_spinner->setFixedSize(12, 12);
    status->addWidget(m_spinner);
    m_statusText = remoteSignInText({}, systemFont(11.5), true);
    m_statusText->setWordWrap(false);
    status->addWidget(m_statusText);
    column->addWidget(m_status, 0, Qt::AlignHCenter);
    column->addStretch(1);

    card->content()->addWidget(body);
    return card;
}

QWidget* RemoteEngineSignInSheet::makeOutput()
{
    m_output = new QWidget;
    auto* column = new QVBoxLayout(m_output);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* toggle = new RemoteSignInDisclosure;
    m_outputToggle = toggle;
    // The click changes only the model. The button's label and the visibility of the terminal
    // follow in refresh(), so the model remains the one place that knows whether the output is
    // open.
    connect(toggle, &QAbstractButton::clicked, this, [this] { m_model->setShowsOutput(!m_model->showsOutput()); });
    column->addWidget(toggle, 0, Qt::AlignLeft);

    m_terminal = new RemoteSignInWell;
    m_terminal->setFixedHeight(180);
    auto* well = new QVBoxLayout(m_terminal);
    well->setContentsMargins(0, 0, 0, 0);
    m_terminalScroll = new QScrollArea;
    m_terminalScroll->setFrameShape(QFrame::NoFrame);
    m_terminalScroll->setWidgetResizable(true);
    m_terminalScroll->viewport()->setAutoFillBackground(false);
    m_outputText = remoteSignInText(QStringLiteral(" "), monospacedFont(11), false);
    m_outputText->setWordWrap(false);
    m_outputText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_outputText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_outputText->setContentsMargins(8, 8, 8, 8);
    // setWidget() turns on auto-fill for the widget it takes, so the flag has to be cleared after
    // this call; cleared earlier, it would be switched on again.
    m_terminalScroll->setWidget(m_outputText);
    // The well draws the background; the scroll area would fill its own.
    m_outputText->setAutoFillBackground(false);
    well->addWidget(m_terminalScroll);
    column->addWidget(m_terminal);

    m_keysRow = new QWidget;
    auto* keys = new QHBoxLayout(m_keysRow);
    keys->setContentsMargins(0, 0, 0, 0);
    keys->setSpacing(6);
    // Each pair is a button label and the bytes a terminal sends for that key: escape sequences
    // for the arrows and a carriage return, not a line feed, for Enter.
    for (const auto& [title, bytes] : {std::pair {QStringLiteral("↑"), QByteArray("\x1b[A")},
                                       std::pair {QStringLiteral("↓"), QByteArray("\x1b[B")},
                                       std::pair {QStringLiteral("Enter"), QByteArray("\r")},
                                       std::pair {QStringLiteral("Esc"), QByteArray("\x1b")}})
        keys->addWidget(keyButton(title, bytes));
    m_typed = new QLineEdit;
    m_typed->setPlaceholderText(QStringLiteral("Type to the CLI…"));
    m_typed->setAccessibleName(QStringLiteral("Type to the CLI…"));
    m_typed->setFont(monospacedFont(11));
    // Sends the line as UTF-8 and ends it as the Enter key would. Typing "1" sends the two bytes
    // '1' and '\r'; an empty field sends '\r' alone, the same as the Enter button. The field is
    // then cleared for the next line.
    connect(m_typed, &QLineEdit::returnPressed, this, [this] {
        m_model->send(m_typed->text().toUtf8() + '\r');
        m_typed->clear();
    });
    keys->addWidget(m_typed, 1);
    column->addWidget(m_keysRow);
    m_keysHint = remoteSignInText(QStringLiteral("Use these if ") + engineName(m_model->target().provider)
                                      + QStringLiteral(" asks a question, such as which sign-in method to use."),
                                  systemFont(11), true);
    column->addWidget(m_keysHint);
    return m_output;
}

// The lambda captures the bytes by value, because the list in makeOutput() that they come from is
// gone by the time of a click.
ProjectSettingsPillButton* RemoteEngineSignInSheet::keyButton(const QString& title, const QByteArray& bytes)
{
    auto* key = new ProjectSettingsPillButton(title);
    key->setAccessibleName(title);
    connect(key, &QAbstractButton::clicked, this, [this, bytes] { m_model->send(bytes); });
    m_keys.push_back(key);
    return key;
}

// Derives the whole view from the model's current state. It runs on each change signal, after a
// marked copy, on a palette change and once from the constructor, so it must give the same result
// when repeated and must not assume that the phase has moved on.
void RemoteEngineSignInSheet::refresh()
{
    const RemoteEngineSignIn& model = *m_model;
    const RemoteEngineSignInTarget& target = model.target();
    const RemoteEngineSignIn::Phase& phase = model.phase();
    const QString engine = engineName(target.provider);
    const QString& host = target.hostName;
    const QPalette& colours = palette();
    const QColor orange = systemColor(TintColor::orange, colours);

    // The "Copied" mark belongs to one device code. If code A was copied and the model now holds
    // B, the mark is dropped and the button offers "Copy code" again; with the code unchanged, the
    // mark survives further refreshes.
    if (model.deviceCode() != m_copiedCode) {
        m_copiedCode = model.deviceCode();
        m_copied = false;
    }
    // Both buttons share the one m_copied flag. They are not shown together, since one needs the
    // running phase and the other needsHostUpdate.
    for (ProjectSettingsPillButton* button : {m_copyCode, m_copyCommand}) {
        const bool copyingCode = button == m_copyCode;
        button->setText(m_copied ? QStringLiteral("Copied")
                                 : copyingCode ? QStringLiteral("Copy code") : QStringLiteral("Copy sign-in command"));
        button->setSymbol(m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    }

    const bool running = phase.kind == SignInPhase::running;
    const bool finished = phase.isFinished();
    // The order of the tests matters. After a code has been sent the url may still be set, so
    // codeSent() is asked first; otherwise the line would go on saying that it waits for approval.
    // Finished phases leave the text empty, and the row is hidden.
    QString status;
    if (phase.kind == SignInPhase::starting)
        status = QStringLiteral("Starting ") + engine + QStringLiteral(" sign-in on ") + host + QStringLiteral("…");
    else if (phase.kind == SignInPhase::verifying)
        status = QStringLiteral("Checking the account on ") + host + QStringLiteral("…");
    else if (running && model.codeSent())
        status = QStringLiteral("Checking the code…");
    else if (running && (model.url() || model.deviceCode()))
        status = QStringLiteral("Waiting for you to approve in the browser…");
    else if (running)
        status = QStringLiteral("Waiting for ") + engine + QStringLiteral("…");
    m_statusText->setText(status);
    m_status->setVisible(!finished);
    m_spinner->setMark(labelColor(LabelLevel::secondary, colours), 1.5, 0.7, ActivityRotation {1});

    // The outcome of a finished phase.
    QString icon, headline, detail;
    // Size 28 and orange are the defaults for the outcomes that need attention; success alone
    // overrides both.
    int iconSize = 28;
    QColor iconTint = orange;
    // Unfinished phases fall to the default and leave the strings empty. That does no harm because
    // the strings are applied below only when the phase is finished.
    switch (phase.kind) {
    case SignInPhase::succeeded:
        icon = QStringLiteral("checkmark.circle.fill");
        iconSize = 30;
        iconTint = Brand::accent;
        headline = QStringLiteral("Signed in");
        // With an account the line reads "<account> on <host>". Without one, Codex on a server
        // called build1 gives "Codex is signed in on build1."
        detail = phase.account ? *phase.account + QStringLiteral(" on ") + host
                               : engine + QStringLiteral(" is signed in on ") + host + QLatin1Char('.');
        break;
    case SignInPhase::failed:
        icon = QStringLiteral("exclamationmark.circle");
        headline = QStringLiteral("Couldn't finish signing in");
        detail = phase.message;
        break;
    case SignInPhase::needsHostUpdate:
        icon = QStringLiteral("arrow.down.circle");
        headline = QStringLiteral("Update Mirovanti host on ") + host;
        detail = QStringLiteral("This server's Mirovanti host is too old to sign in from here. Update it, or run the "
                                "sign-in command in a terminal.");
        break;
    case SignInPhase::offline:
        icon = QStringLiteral("wifi.exclamationmark");
        headline = host + QStringLiteral(" is offline");
        detail = QStringLiteral("Connect to the server, then try again.");
        break;
    default: break;
    }
    m_icon->setVisible(finished);
    m_headline->setVisible(finished);
    m_detail->setVisible(finished);
    if (finished) {
        m_icon->setName(icon);
        m_icon->setFixedSize(iconSize, iconSize);
        m_icon->setTint(iconTint);
        m_headline->setText(headline);
        m_detail->setText(detail);
        // Only the failure message can be selected, so that its text can be copied; the other
        // outcomes show fixed wording or the account.
        m_detail->setTextInteractionFlags(phase.kind == SignInPhase::failed ? Qt::TextSelectableByMouse
                                                                            : Qt::NoTextInteraction);
    }
    m_copyCommand->setVisible(phase.kind == SignInPhase::needsHostUpdate && target.fallbackCommand.has_value());
    m_copyCommand->setToolTip(target.fallbackCommand ? plainTooltip(*target.fallbackCommand) : QString());

    // What the running sign-in asks for.
    m_deviceBlock->setVisible(running && model.deviceCode());
    m_deviceCode->setText(model.deviceCode().value_or(QString()));
    m_deviceCode->setAccessibleName(QStringLiteral("Device code: ") + model.deviceCode().value_or(QString()));
    // The row needs just a url, while the button inside it also needs page(). With a url but no
    // page, the row shows "Copy link" and the address as text, without the open button.
    m_pageRow->setVisible(running && model.url());
    m_openPage->setVisible(model.page().has_value());
    // The tooltip names the host of the page, so the user can see where the button leads before
    // clicking.
    m_openPage->setToolTip(model.page() ? model.page()->host() : QString());
    // An address that may not be opened is shown as text only.
    m_address->setVisible(model.url() && !model.page());
    m_address->setText(model.url() ? model.url()->toString() : QString());
    // Codex gets no code field even when a url is present. For the other engines a url is enough,
    // whether or not the model says it wants a code.
    m_codeEntry->setVisible(running && target.provider != HarnessProvider::codex && (model.wantsCode() || model.url()));
    // setText() moves the cursor to the end and clears the undo history, so it is skipped when the
    // field already matches. Without the test, a refresh during typing would throw the cursor out
    // of the middle of the code.
    if (m_codeField->text() != model.code())
        m_codeField->setText(model.code());
    m_continue->setEnabled(model.canSubmitCode());

    // The server's output: always offered while the sign-in is under way, afterwards only while open.
    const bool shows = model.showsOutput();
    m_output->setVisible(!finished || shows);
    // The unchecked cast relies on makeOutput() having stored a RemoteSignInDisclosure in
    // m_outputToggle.
    static_cast<RemoteSignInDisclosure*>(m_outputToggle)->setOpen(shows);
    m_terminal->setVisible(shows);
    m_outputText->setText(model.screen().isEmpty() ? QStringLiteral(" ") : model.screen());
    // Keys and hint need both an open output and a running sign-in. Output left open after the end
    // therefore stays readable but takes no input.
    m_keysRow->setVisible(shows && running);
    m_keysHint->setVisible(shows && running);

    m_tryAgain->setVisible(phase.kind == SignInPhase::failed);
    m_close->setText(finished ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    m_close->updateGeometry();
    // Where the sign-in stands, for drivers from outside the program; never the account or a message.
    if (isVisible())
        Diagnostics::note(QStringLiteral("remoteSignIn"), finished ? headline : status);

    // Many refreshes can happen within one phase, so the timer is touched only when the phase
    // changes; otherwise each one would restart the countdown. Stopping it first covers a move
    // away from success. A hidden sheet doesn't start it, and showEvent() makes up for that.
    if (m_shownPhase != phase.kind) {
        m_shownPhase = phase.kind;
        m_successClose.stop();
        if (phase.kind == SignInPhase::succeeded && isVisible())
            m_successClose.start();
    }
    // Blocks have appeared or gone, so the height is fitted again; the width stays fixed by the
    // constructor.
    adjustSize();
}

// With marks set, the refresh turns the copy buttons to "Copied". The flag is set first because
// refresh() reads it.
void RemoteEngineSignInSheet::copy(const QString& text, bool marks)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    if (marks) {
        m_copied = true;
        refresh();
    }
}

// The way out for the Cancel and Done labels alike, as well as for reject(). The call to
// QDialog::reject() must stay qualified: the override below calls dismiss(), so a plain reject()
// would recurse without end. Closing this way gives a rejected result, even after success; the
// success timer is what accepts.
void RemoteEngineSignInSheet::dismiss()
{
    m_model->cancel();
    QDialog::reject();
}

// QDialog calls reject() for Escape and for closing the window, so both also cancel the sign-in.
void RemoteEngineSignInSheet::reject()
{
    dismiss();
}

void RemoteEngineSignInSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Diagnostics::note(QStringLiteral("sheet"), windowTitle());
    // std::exchange returns the old value: false on the first show, which starts the sign-in, and
    // true on later ones, which skip it. Showing the sheet again therefore doesn't begin a second
    // run.
    if (!std::exchange(m_started, true))
        m_model->start();
    // Covers a success that arrived while the sheet was hidden, when refresh() leaves the timer
    // alone. The isActive() test keeps a countdown already under way from starting over.
    if (m_model->phase().kind == SignInPhase::succeeded && !m_successClose.isActive())
        m_successClose.start();
}

void RemoteEngineSignInSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        Diagnostics::note(QStringLiteral("sheet"), QStringLiteral("none"));
    // A hidden sheet must not accept itself later, so the countdown ends here. m_started stays
    // set, so a later show won't call start() again.
    m_successClose.stop();
    m_model->cancel();
}

void RemoteEngineSignInSheet::keyPressEvent(QKeyEvent* event)
{
    // Return is the default action of "Done" once the sign-in has ended.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_model->phase().isFinished()) {
        dismiss();
        return;
    }
    // Return pressed in a line edit also reaches the dialog, where QDialog would click a default
    // button. It is swallowed here while the sign-in is unfinished; the fields act on their own
    // returnPressed signal. Other keys, Escape among them, go on to QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Change events can arrive while the constructor is still building. m_close is the last widget it
// creates, so testing it keeps refresh() from running on a half-built sheet; this relies on the
// pointer being null until then.
void RemoteEngineSignInSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The icons and the spinner take their colours from the palette.
    if (event->type() == QEvent::PaletteChange && m_close)
        refresh();
}

// Fills the whole dialog with the app's surface colour for the current scheme, worked out anew at
// each paint so that it follows the palette.
void RemoteEngineSignInSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
