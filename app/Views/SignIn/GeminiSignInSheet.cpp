/*
 * Runs agy's sign-in in a terminal embedded in a dialog, with a field for pasting the code.
 * GeminiSignIn works on the terminal's session and reports a phase; refresh() turns that phase
 * into the status row and the buttons. Showing the sheet starts the model on a later turn of the
 * event loop, and hiding or destroying it cancels the model. The first success calls the caller's
 * callback once and closes the sheet after a short delay.
 */
#include "app/Views/SignIn/GeminiSignInSheet.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/Models/GeminiSignIn.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/TerminalTheme.h"
#include "app/Terminal/AppSurface.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Terminal/TerminalContainerView.h"
#include "app/Views/SignIn/SignInSheetParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

GeminiSignInSheet::GeminiSignInSheet(const EngineProfile& profile, GeminiProfiles& store, std::function<void()> onSuccess,
                                     QWidget* parent)
    : QDialog(parent)
    , m_onSuccess(std::move(onSuccess))
    , m_terminal(new AppTerminalView)
    , m_container(new TerminalContainerView)
{
    // The model is built on the terminal's session, so the terminal has to exist first and must
    // outlive the model; the destructor keeps that order.
    m_model = new GeminiSignIn(profile, m_terminal->session(), store, this);
    setWindowTitle(QStringLiteral("Sign in to Antigravity (agy)"));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->setSizeConstraint(QLayout::SetFixedSize);

    QLabel* title = settingsLabel(QStringLiteral("Sign in to Antigravity (agy) — ") + profile.name, 15, QFont::DemiBold, false);
    column->addWidget(title);
    QLabel* subtitle = settingsLabel(QStringLiteral("Pick Google OAuth, finish in the browser, or paste the code here; "
                                                    "this window closes itself once agy is signed in."),
                                     10.5, QFont::Normal, true);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    applyAppearance();
    // A terminal of 660 × 380, its grid what fits: the sheet stays about the size of the window it is over.
    m_container->setFixedSize(terminalWidth, terminalHeight);
    m_container->setPendingTerminal(m_terminal);
    column->addWidget(m_container);
    // Caps the wrapped subtitle at the terminal's width, so that its text cannot widen the sheet,
    // whose size follows the layout.
    subtitle->setMaximumWidth(terminalWidth);
    column->addWidget(new SettingsLine(Qt::Horizontal, 0.1));

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_spinner = new SignInSpinner;
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_symbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_status = settingsLabel({}, 10.5, QFont::Normal, true);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(m_status, 1);
    auto* codeBox = new SignInField(QStringLiteral("Paste code"), profile.tint, false);
    codeBox->setFixedWidth(220);
    // Only the edit is kept; refresh() reaches the box around it as its parent widget.
    m_code = codeBox->edit();
    row->addWidget(codeBox);
    m_submit = new ActionButton(QStringLiteral("Submit"), ActionButton::Size::regular);
    row->addWidget(m_submit);
    m_cancel = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::regular);
    row->addWidget(m_cancel);
    m_done = new ActionButton(QStringLiteral("Done"), ActionButton::Size::regular);
    m_done->setAccent();
    row->addWidget(m_done);
    column->addLayout(row);

    // Submit is enabled by the field's text, so each edit has to pass through refresh().
    connect(m_code, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        m_model->cancel();
        reject();
    });
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_model, &GeminiSignIn::changed, this, [this] { refresh(); });
    // A theme, font or appearance chosen while the sheet is open reaches its terminal.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this] { applyAppearance(); });
    connect(&AppSettings::shared(), &AppSettings::appearanceApplied, this, [this] { applyAppearance(); });
    refresh();
}

GeminiSignInSheet::~GeminiSignInSheet()
{
    // The flow stops agy before the terminal it runs in goes.
    m_model->cancel();
    // The model is also a child of the sheet, but children go only in the base destructors, after
    // this body. Deleting it by hand puts it before the terminal, and Qt takes a deleted child off
    // its parent's list, so it is not deleted twice.
    delete m_model;
    delete m_terminal;
}

// Brings the terminal in line with the settings and the sheet's palette. It only sets values, so
// it can run again on each settings or palette change. The terminal and its container get the same
// background, or a border in another colour would show around the grid.
void GeminiSignInSheet::applyAppearance()
{
    const AppSettings& settings = AppSettings::shared();
    const bool dark = colorScheme(palette()) == ColorScheme::dark;
    const TerminalTheme& theme
        = TerminalTheme::shown(TerminalTheme::named(settings.themeName()), settings.terminalUsesAppBackground(), dark);
    m_terminal->setTerminalFont(settings.nsFont());
    m_terminal->setAnsiColors(theme.ansi);
    const QColor background = settings.terminalUsesAppBackground() ? appSurface(palette()) : settings.terminalBackground();
    m_terminal->setBackgroundColor(background);
    m_terminal->setForegroundColor(theme.foreground);
    m_terminal->setCursorColor(theme.cursor);
    m_terminal->setSelectionColor(theme.selection);
    m_container->setBackgroundColor(background);
    m_terminal->update();
}

void GeminiSignInSheet::refresh()
{
    using Kind = GeminiSignIn::Phase::Kind;
    const GeminiSignIn::Phase& phase = m_model->phase();
    m_spinner->setVisible(phase.kind == Kind::running);
    m_symbol->setVisible(phase.kind != Kind::running);
    // Any phase other than running and succeeded gets the warning sign, in a neutral tint, with
    // the phase's own text beside it.
    m_symbol->setName(phase.kind == Kind::succeeded ? QStringLiteral("checkmark.circle.fill")
                                                    : QStringLiteral("exclamationmark.triangle.fill"));
    const QColor green = systemColor(TintColor::green, palette());
    m_symbol->setTint(phase.kind == Kind::succeeded ? green : labelColor(LabelLevel::secondary, palette()));
    m_status->setText(phase.kind == Kind::running ? QStringLiteral("Waiting for sign-in…") : phase.text);
    QPalette statusPalette = m_status->palette();
    // The other branch puts the sheet's own colour back, so the green does not stay on the label
    // once the phase is no longer succeeded.
    statusPalette.setColor(QPalette::PlaceholderText,
                           phase.kind == Kind::succeeded ? green : palette().color(QPalette::PlaceholderText));
    m_status->setPalette(statusPalette);
    // The edit's parent is the SignInField box, so this hides the frame along with the text. It
    // relies on the edit being a direct child of that box.
    m_code->parentWidget()->setVisible(phase.kind == Kind::running);
    m_submit->setVisible(phase.kind == Kind::running);
    // Spaces alone do not count as a code: "  " trims to nothing and leaves Submit disabled.
    // submit() repeats the test because Return in the field gets there without the button.
    m_submit->setEnabled(!m_code->text().trimmed().isEmpty());
    m_cancel->setVisible(phase.kind != Kind::succeeded);
    m_done->setVisible(phase.kind == Kind::succeeded);
    // refresh() also runs on edits and palette changes, so the flag keeps success from being
    // reported again. It is set before the callback, so a refresh caused by the callback does not
    // report twice either.
    if (phase.kind == Kind::succeeded && !m_notifiedSuccess) {
        m_notifiedSuccess = true;
        if (m_onSuccess)
            m_onSuccess();
        // The user may press Done during the delay; the visibility check then keeps the sheet from
        // being accepted a second time. With the sheet as context, the timer is dropped if the
        // sheet is destroyed first.
        QTimer::singleShot(closeDelayMs, this, [this] {
            if (isVisible())
                accept();
        });
    }
}

void GeminiSignInSheet::submit()
{
    if (m_code->text().trimmed().isEmpty())
        return;
    // The text goes over as typed; trimming serves only the test for emptiness. clear() then
    // triggers refresh(), which disables Submit, and the focus returns to the terminal.
    m_model->submitCode(m_code->text());
    m_code->clear();
    m_container->takeFocus();
}

void GeminiSignInSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    Diagnostics::note(QStringLiteral("sheet"), windowTitle());
    // agy starts once the terminal is on screen at its size.
    QTimer::singleShot(0, this, [this] {
        // The sheet may have been hidden again before this turn of the event loop, and then agy
        // must not start.
        if (!isVisible())
            return;
        m_model->start();
        m_container->takeFocus();
    });
    // Asks for the focus a second time, but only while the sign-in is still running in a visible
    // sheet.
    QTimer::singleShot(100, this, [this] {
        if (isVisible() && m_model->phase().kind == GeminiSignIn::Phase::Kind::running)
            m_container->takeFocus();
    });
}

void GeminiSignInSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    Diagnostics::note(QStringLiteral("sheet"), QStringLiteral("none"));
    // This runs on every way of closing, so the model is also cancelled after a success, and again
    // after the Cancel button and in the destructor; cancel() has to bear that.
    m_model->cancel();
}

void GeminiSignInSheet::keyPressEvent(QKeyEvent* event)
{
    // Return submits only from the code field. It is consumed elsewhere too, because QDialog would
    // otherwise click a default button, which could close the sheet in the middle of a sign-in.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_model->phase().kind == GeminiSignIn::Phase::Kind::succeeded)
            accept();
        else if (m_code->hasFocus())
            submit();
        return;
    }
    QDialog::keyPressEvent(event);
}

void GeminiSignInSheet::paintEvent(QPaintEvent*)
{
    // Over a window it is a card of its own; alone, a dialog's ground.
    if (!isWindow())
        paintPanelCard(*this);
    QPainter painter(this);
    if (isWindow())
        painter.fillRect(rect(), appSurface(palette()));
    // A fine edge sets the terminal apart when it shares the sheet's colour.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.12), 1));
    painter.setBrush(Qt::NoBrush);
    const qreal radius = TerminalContainerView::cornerRadius;
    // Half a pixel outward puts the 1-pixel line just outside the container: with its left edge at
    // x = 20, the line is centred on 19.5 and covers 19 to 20. Further in, the container would
    // paint over it, since children are drawn on top of their parent.
    painter.drawRoundedRect(QRectF(m_container->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
}

void GeminiSignInSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The terminal's colours and the status row's are both worked out from the palette, each in
    // its own method, so both have to run.
    if (event->type() == QEvent::PaletteChange) {
        applyAppearance();
        refresh();
    }
}

} // namespace mirovanti
