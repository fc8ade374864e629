/*
 * Builds the common body of a browser sign-in dialog once, then keeps it in step with a shared
 * BrowserSignIn object. The widgets for all five phases exist from the start, and refresh() shows
 * those that match the flow's current phase. Clicks and typed text go the other way, into the flow
 * directly or through the subclass's hooks, and the flow's changed signal leads back to refresh().
 * The constructor cannot call refresh() itself, because that needs canConfirm(), which is pure
 * virtual here; the subclass has to call it at the end of its own constructor.
 */
#include "app/Views/SignIn/BrowserSignInSheet.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Terminal/AppSurface.h"
#include "app/Views/SignIn/SignInSheetParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SettingsModal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Used both as the failure block's heading and, in refresh(), as the prefix cut from a failure
// text; the two uses must stay the same string.
const QString browserSignInFailureHeading = QStringLiteral("Sign-in didn't complete");

} // namespace

namespace {

// CodexSignInSheet.cpp repeats this 22 in the margins of its extra rows, so a change here needs
// the same one there to keep the edges aligned.
constexpr int signInSheetInset = 22;

// A small spinner beside a secondary text, at the top left.
QWidget* signInWaitingRow(const QString& text)
{
    auto* block = new QWidget;
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SignInSpinner, 0, Qt::AlignVCenter);
    row->addWidget(settingsLabel(text, 12, QFont::Normal, true), 1);
    return block;
}

} // namespace

// The flow must not be null: the initialiser list already reads its profile. m_tint relies on
// m_flow being declared before it in the class, and the parameter is empty after the move, so the
// body goes through m_flow.
BrowserSignInSheet::BrowserSignInSheet(std::shared_ptr<BrowserSignIn> flow, const QString& directory, Texts texts,
                                       bool secretField, QWidget* parent)
    : QDialog(parent)
    , m_flow(std::move(flow))
    , m_tint(m_flow->profile().tint)
{
    setWindowTitle(QStringLiteral("Sign in to ") + m_flow->profile().name);
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // SetFixedSize ties the dialog to the layout's size hint: it grows and shrinks by itself as
    // refresh() shows and hides widgets, and the user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // The layout takes the sheet's width from this; texts wrap within it.
    column->addSpacerItem(new QSpacerItem(sheetWidth, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));

    // Header: the badge, the title and the account's home.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(signInSheetInset, 18, signInSheetInset, 16);
    header->setSpacing(12);
    m_badge = new SignInBadge(m_flow->profile().name, m_tint);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = settingsLabel(QStringLiteral("Sign in to ") + m_flow->profile().name, 13.5, QFont::DemiBold, false);
    title->setWordWrap(true);
    titles->addWidget(title);
    auto* home = new SignInElidedLabel(directory);
    home->setFont(systemFont(10.5));
    home->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(home);
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addWidget(new SettingsLine(Qt::Horizontal, 0.1));

    // The phase's block.
    m_content = new QWidget;
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(signInSheetInset, 16, signInSheetInset, 16);
    content->setSpacing(0);
    m_startingBlock = signInWaitingRow(texts.starting);
    m_browserBlock = makeBrowserBlock(texts, secretField);
    m_verifyingBlock = signInWaitingRow(QStringLiteral("Confirming the account…"));
    m_successBlock = makeResultBlock(true, texts);
    m_failureBlock = makeResultBlock(false, texts);
    // The blocks share one column. Hidden widgets take no room in a layout, so the visible block
    // sits at the top and the stretch below takes up the rest of the height.
    for (QWidget* block : {m_startingBlock, m_browserBlock, m_verifyingBlock, m_successBlock, m_failureBlock})
        content->addWidget(block);
    content->addStretch(1);
    column->addWidget(m_content);

    // Without margins, spacing or rows it takes no height, so a sheet that adds nothing through
    // extras() shows no gap here.
    m_extras = new QVBoxLayout;
    m_extras->setContentsMargins(0, 0, 0, 0);
    m_extras->setSpacing(0);
    column->addLayout(m_extras);
    column->addWidget(new SettingsLine(Qt::Horizontal, 0.1));

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(signInSheetInset, 14, signInSheetInset, 16);
    footer->setSpacing(8);
    m_cancel = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::regular);
    m_tryAgain = new ActionButton(QStringLiteral("Try Again"), ActionButton::Size::regular);
    m_confirm = new ActionButton(texts.confirm, ActionButton::Size::regular);
    m_confirm->setAccent();
    m_close = new ActionButton(QStringLiteral("Close"), ActionButton::Size::regular);
    m_done = new ActionButton(QStringLiteral("Done"), ActionButton::Size::regular);
    m_done->setAccent();
    footer->addWidget(m_cancel);
    footer->addWidget(m_tryAgain);
    footer->addStretch(1);
    footer->addWidget(m_confirm);
    footer->addWidget(m_close);
    footer->addWidget(m_done);
    column->addLayout(footer);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        m_flow->cancel();
        reject();
    });
    connect(m_tryAgain, &QAbstractButton::clicked, this, [this] { tryAgain(); });
    // The button's enabled state dates from the last refresh(), so canConfirm() is asked again at
    // the moment of the click.
    connect(m_confirm, &QAbstractButton::clicked, this, [this] {
        if (canConfirm())
            confirmField();
    });
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);

    // refresh() is virtual, so a subclass's override runs as well. With the sheet as context, the
    // connection ends with it even if another owner keeps the flow alive.
    connect(m_flow.get(), &BrowserSignIn::changed, this, [this] { refresh(); });
}

// Builds the block for the awaitingBrowser phase and sets m_open, m_copy, m_disclosure and m_field
// on the way. refresh() and setShowsField() use these without a null check, so the constructor has
// to call this before either can run.
QWidget* BrowserSignInSheet::makeBrowserBlock(const Texts& texts, bool secretField)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* waiting = new QHBoxLayout;
    waiting->setSpacing(10);
    waiting->addWidget(new SignInSpinner, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel* approve = settingsLabel(QStringLiteral("Waiting for you to approve in the browser…"), 12.5, QFont::Medium, false);
    approve->setWordWrap(true);
    lines->addWidget(approve);
    QLabel* hint = settingsLabel(texts.accountHint, 11, QFont::Normal, true);
    hint->setWordWrap(true);
    lines->addWidget(hint);
    waiting->addLayout(lines, 1);
    column->addLayout(waiting);

    auto* links = new QHBoxLayout;
    links->setSpacing(8);
    m_open = new ActionButton(QStringLiteral("Open Sign-in Page"), ActionButton::Size::regular);
    m_open->setSymbol(QStringLiteral("safari"));
    m_open->setAccent();
    m_copy = new ActionButton(QStringLiteral("Copy Link"), ActionButton::Size::regular);
    m_copy->setSymbol(QStringLiteral("link"));
    links->addWidget(m_open);
    links->addWidget(m_copy);
    links->addStretch(1);
    column->addLayout(links);
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_flow->openInBrowser(); });
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        m_flow->copyURL();
        // A short "Copied" says it went to the clipboard; each click ends its own.
        m_copy->setText(QStringLiteral("Copied"));
        m_copy->setSymbol(QStringLiteral("checkmark"));
        // Each click takes the next number, and its timer restores the label only if that number
        // is still the latest. With clicks at 0 and 1000 ms, the first timer fires at 1400, finds
        // 1 against 2 and does nothing; the second restores the label at 2400.
        QTimer::singleShot(copiedFor, m_copy, [copy = m_copy, click = ++m_copies, this] {
            if (click != m_copies)
                return;
            copy->setText(QStringLiteral("Copy Link"));
            copy->setSymbol(QStringLiteral("link"));
        });
    });

    auto* disclosure = new SignInDisclosure(texts.disclosure);
    m_disclosure = disclosure;
    column->addWidget(disclosure, 0, Qt::AlignLeft);
    m_field = new SignInField(texts.placeholder, m_tint, secretField);
    m_field->hide();
    column->addWidget(m_field);
    connect(disclosure, &QAbstractButton::toggled, this, [this](bool on) { setShowsField(on); });
    // textChanged also fires for text set by code, so fieldEdited() hears of a value a subclass
    // writes into the field, not just of typing.
    connect(m_field->edit(), &QLineEdit::textChanged, this, [this](const QString& text) { fieldEdited(text); });
    return block;
}

// Called once for each outcome. Besides returning the block it stores that outcome's symbol and
// text label in the matching members; refresh() later fills in the text and the tint, which depend
// on the phase and the palette.
QWidget* BrowserSignInSheet::makeResultBlock(bool success, const Texts& texts)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* symbol = new SymbolView(success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"), 18);
    (success ? m_successSymbol : m_failureSymbol) = symbol;
    heading->addWidget(symbol);
    heading->addWidget(settingsLabel(success ? QStringLiteral("Signed in") : browserSignInFailureHeading, 13,
                                     QFont::DemiBold, false),
                       1);
    column->addLayout(heading);
    QLabel* text = settingsLabel({}, 12, QFont::Normal, true);
    text->setWordWrap(true);
    column->addWidget(text);
    if (success) {
        m_successText = text;
        QLabel* note = settingsLabel(texts.successNote, 11, QFont::Normal, true);
        note->setWordWrap(true);
        column->addWidget(note);
    } else {
        m_failureText = text;
        // Lets the user select a failure message and copy it.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    return block;
}

QLineEdit* BrowserSignInSheet::field() const
{
    return m_field->edit();
}

void BrowserSignInSheet::setShowsField(bool shows)
{
    // This check also ends a loop: setChecked() below emits toggled, which calls this method
    // again. The flag is set before that call, so the second entry finds it equal and returns.
    if (m_showsField == shows)
        return;
    m_showsField = shows;
    m_disclosure->setChecked(shows);
    refresh();
    if (shows)
        m_field->edit()->setFocus();
}

// Derives the whole display from the flow's phase, m_showsField and the palette, so it can run at
// any time and repeatedly. It runs on the flow's changes, on showing, on a palette change and when
// the field is shown or hidden; anything set elsewhere on these widgets may be overwritten here.
void BrowserSignInSheet::refresh()
{
    using Kind = BrowserSignIn::Phase::Kind;
    const BrowserSignIn::Phase& phase = m_flow->phase();
    m_startingBlock->setVisible(phase.kind == Kind::starting);
    m_browserBlock->setVisible(phase.kind == Kind::awaitingBrowser);
    m_verifyingBlock->setVisible(phase.kind == Kind::verifying);
    m_successBlock->setVisible(phase.kind == Kind::succeeded);
    m_failureBlock->setVisible(phase.kind == Kind::failed);
    m_successSymbol->setTint(systemColor(TintColor::green, palette()));
    m_failureSymbol->setTint(systemColor(TintColor::orange, palette()));
    if (phase.kind == Kind::succeeded)
        m_successText->setText(phase.text);
    if (phase.kind == Kind::failed) {
        // The heading says it already: a text that starts by saying it again goes on after it.
        QString text = phase.text;
        // "Sign-in didn't complete: timed out" becomes "timed out": the heading is cut off, then
        // one punctuation mark and the spaces after it. A text equal to the heading is kept whole,
        // since cutting it would leave nothing.
        if (text.startsWith(browserSignInFailureHeading) && text.size() > browserSignInFailureHeading.size())
            text = text.mid(browserSignInFailureHeading.size()).remove(QRegularExpression(QStringLiteral("^[.:;,]?\\s*")));
        m_failureText->setText(text);
    }
    // The sheet keeps its size between the phases but the browser's.
    if (phase.kind == Kind::awaitingBrowser) {
        // setFixedHeight() below sets both the minimum and the maximum, so both have to be undone
        // here, or the browser block would stay squeezed into the fixed height when its field
        // opens.
        m_content->setMinimumHeight(0);
        m_content->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_content->setFixedHeight(fixedContentHeight);
    }
    // Without an authorize URL there is nothing to open or copy yet, so both buttons wait for one.
    m_open->setEnabled(m_flow->authorizeURL().has_value());
    m_copy->setEnabled(m_flow->authorizeURL().has_value());
    m_field->setVisible(m_showsField);

    const bool working = phase.kind == Kind::starting || phase.kind == Kind::awaitingBrowser || phase.kind == Kind::verifying;
    m_cancel->setVisible(working);
    // m_showsField outlives the browser phase, so this button can stay visible while the field's
    // own block is hidden; canConfirm() decides whether it can be used.
    m_confirm->setVisible(working && m_showsField);
    m_confirm->setEnabled(canConfirm());
    m_tryAgain->setVisible(phase.kind == Kind::failed);
    m_close->setVisible(phase.kind == Kind::failed);
    m_done->setVisible(phase.kind == Kind::succeeded);
    if (isVisible())
        Diagnostics::noteControl(QStringLiteral("signInOpenPage"), m_open);
}

void BrowserSignInSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; they must not start a new run.
    if (event->spontaneous())
        return;
    Diagnostics::note(QStringLiteral("sheet"), windowTitle());
    // A flow already running when the sheet appears is taken over as it stands rather than started
    // again.
    if (!m_flow->isRunning())
        startFlow();
    refresh();
}

BrowserSignInSheet::~BrowserSignInSheet()
{
    m_flow->cancel();
}

void BrowserSignInSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    Diagnostics::note(QStringLiteral("sheet"), QStringLiteral("none"));
    // Closing by any button or by Escape ends here. The Cancel button has already cancelled by
    // then, and the destructor cancels again, so cancel() has to bear repeated calls, also after a
    // finished sign-in.
    m_flow->cancel();
}

void BrowserSignInSheet::keyPressEvent(QKeyEvent* event)
{
    // Return is consumed in every phase, even when it does nothing, because QDialog would
    // otherwise click a default button. Other keys go on to QDialog, where Escape rejects the
    // sheet.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_flow->phase().kind == BrowserSignIn::Phase::Kind::succeeded)
            accept();
        else if (m_confirm->isVisible() && canConfirm())
            confirmField();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BrowserSignInSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The symbols' tints are computed from the palette in refresh() and do not follow a change
    // between light and dark by themselves.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void BrowserSignInSheet::paintEvent(QPaintEvent*)
{
    // Over a window it is a card of its own; alone, a dialog's ground.
    if (!isWindow()) {
        paintPanelCard(*this);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(palette()));
}

} // namespace mirovanti
