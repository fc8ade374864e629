/*
 * Builds one engine's card and keeps it in step with that engine's installer. The constructor
 * makes the rows once and wires the buttons straight to the installer; after that each `changed`
 * signal runs refresh(), which reads status, state and output again and decides what is visible.
 * The tick lives outside the card: a click writes it through one callback and syncSelection()
 * reads it back through the other. A requested login also arrives through refresh(), which opens
 * the sign-in sheet, and the closing of that sheet is reported to the installer.
 */
#include "app/Views/Onboarding/EngineSetupCard.h"

#include "app/Models/EngineInstaller.h"
#include "app/Models/EngineProfiles.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/SignIn/SignInSheets.h"
#include "app/Widgets/AccentCheckBox.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/AppWindows.h"
#include "app/Widgets/ProviderChipLogoView.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/WorkingRing.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr qreal cardCaptionSize = 11;

// Text alone in the caption size and the secondary colour; primary while hovered.
class EngineSetupPlainButton : public QAbstractButton {
public:
    EngineSetupPlainButton(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setFont(systemFont(cardCaptionSize));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves; paintEvent() needs that
        // to change the colour.
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        return QFontMetrics(font()).size(Qt::TextSingleLine, text()) + QSize(2, 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(labelColor(underMouse() ? LabelLevel::primary : LabelLevel::secondary, palette()));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The disclosure of the installer output: a chevron and the title.
class EngineSetupDisclosure : public QAbstractButton {
public:
    EngineSetupDisclosure(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setCheckable(true);
        setFont(systemFont(cardCaptionSize));
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        // Sixteen wider than the text: paintEvent() starts the title 14 in, past the chevron,
        // which leaves 2 to spare.
        return QFontMetrics(font()).size(Qt::TextSingleLine, text()) + QSize(16, 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = labelColor(LabelLevel::secondary, palette());
        painter.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The chevron turns about a point 5 from the left edge: checked it points down and spans x
        // from 2 to 8, unchecked it points right and spans 3.5 to 6.5. Both end well before the
        // title at 14.
        const QPointF centre(5, height() / 2.0);
        if (isChecked())
            painter.drawPolyline(QPolygonF({ centre + QPointF(-3, -1.5), centre + QPointF(0, 1.5), centre + QPointF(3, -1.5) }));
        else
            painter.drawPolyline(QPolygonF({ centre + QPointF(-1.5, -3), centre + QPointF(1.5, 0), centre + QPointF(-1.5, 3) }));
        painter.setPen(colour);
        painter.drawText(rect().adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

QLabel* cardCaption(const QString& text, QWidget* parent)
{
    QLabel* label = settingsLabel(text, cardCaptionSize, QFont::Normal, true, parent);
    // Some captions carry text that comes from the installer, such as failure messages; as plain
    // text a `<` in them is shown and not read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The reference is to a single static, set to the default at the first call, so assigning through
// it replaces the maker for every card. openSignIn() reads it each time it runs, which means that
// cards already built follow the change too.
EngineSetupCard::SheetMaker& EngineSetupCard::sheetMaker()
{
    static SheetMaker maker = &makeSignInSheet;
    return maker;
}

QString EngineSetupCard::displayName(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("Claude");
    case HarnessProvider::codex: return QStringLiteral("Codex");
    // Leaves the switch for the final return, so the function yields a name on every path.
    case HarnessProvider::gemini: break;
    }
    return QStringLiteral("Antigravity (agy)");
}

// Empty for gemini. The constructor gives that engine no Advanced button, so toggleAdvanced() is
// not reached with nothing to show.
QString EngineSetupCard::npmCommand(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("npm install -g @anthropic-ai/claude-code");
    case HarnessProvider::codex: return QStringLiteral("npm install -g @openai/codex");
    case HarnessProvider::gemini: break;
    }
    return {};
}

QString EngineSetupCard::accountsWindow(HarnessProvider provider)
{
    // Built from the provider's own string and not from displayName(), so changing the name on the
    // card does not change which window is asked for.
    return toString(provider) + QStringLiteral("-accounts");
}

// Goes through the text one UTF-16 unit at a time. For example, `10%\r20%\r\nok` becomes three
// lines, `10%`, `20%` and `ok`: the first carriage return turns into a line feed, the second is
// dropped because a line feed follows it.
QString EngineSetupCard::shownOutput(const QString& output)
{
    QString shown;
    shown.reserve(output.size());
    for (qsizetype i = 0; i < output.size(); ++i) {
        const QChar c = output[i];
        if (c == u'\r') {
            // A carriage return ends a line unless a line feed follows to do so.
            if (i + 1 == output.size() || output[i + 1] != u'\n')
                shown += u'\n';
        } else if (c == u'\n' || c == u'\t' || c.category() != QChar::Other_Control) {
            // Surrogate halves are not in the control category, so characters beyond 16 bits pass
            // through whole, one half after the other.
            shown += c;
        }
    }
    return shown;
}

// The installer is held by reference and must outlive the card's use of it. `settings` only
// decides whether the footer offers the accounts window.
EngineSetupCard::EngineSetupCard(EngineInstaller& engine, std::function<bool()> selected,
    std::function<void(bool)> select, bool settings, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_selected(std::move(selected))
    , m_select(std::move(select))
{
    const HarnessProvider provider = engine.provider();
    const QString name = displayName(provider);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_box = new AccentCheckBox(QString(), 16, this);
    m_box->setAccessibleName(QStringLiteral("Use ") + name);
    // `clicked` and not `toggled`: setChecked() in syncSelection() does not emit it, so reading
    // the tick back never writes the selection again.
    connect(m_box, &QCheckBox::clicked, this, [this](bool on) { m_select(on); });
    header->addWidget(m_box, 0, Qt::AlignTop);
    header->addWidget(new ProviderChipLogoView(provider, 20, this), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    QLabel* title = settingsLabel(name, 13, QFont::DemiBold, false, this);
    titles->addWidget(title);
    m_status = cardCaption({}, this);
    // A version line may run to 100 characters: it wraps rather than widening the card.
    m_status->setWordWrap(true);
    titles->addWidget(m_status);
    header->addLayout(titles, 1);
    m_retry = new ActionButton(QStringLiteral("Retry"), ActionButton::Size::regular, this);
    // The local keeps the ActionButton type, which setAccent() needs; the member is a plain
    // QAbstractButton.
    auto* install = new ActionButton(QStringLiteral("Install"), ActionButton::Size::regular, this);
    install->setAccent();
    m_install = install;
    auto* login = new ActionButton(QStringLiteral("Login"), ActionButton::Size::regular, this);
    login->setAccent();
    m_login = login;
    // Retry and Install start the same install(); they differ in label and in when refresh() shows
    // them. With the installer as receiver, these connections end when either side is destroyed.
    connect(m_retry, &QAbstractButton::clicked, &engine, &EngineInstaller::install);
    connect(m_install, &QAbstractButton::clicked, &engine, &EngineInstaller::install);
    connect(m_login, &QAbstractButton::clicked, &engine, &EngineInstaller::login);
    m_ready = new QWidget(this);
    auto* ready = new QHBoxLayout(m_ready);
    ready->setContentsMargins(0, 0, 0, 0);
    ready->setSpacing(5);
    auto* tick = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, m_ready);
    tick->setTint(Brand::accent);
    ready->addWidget(tick);
    QLabel* readyText = settingsLabel(QStringLiteral("Ready"), 12.5, QFont::Medium, false, m_ready);
    QPalette accentText = readyText->palette();
    accentText.setColor(QPalette::WindowText, Brand::accent);
    readyText->setPalette(accentText);
    ready->addWidget(readyText);
    // All four share one place in the header, and refresh() leaves at most one of them visible.
    for (QWidget* action : std::initializer_list<QWidget*> { m_retry, m_install, m_login, m_ready })
        header->addWidget(action, 0, Qt::AlignTop);
    column->addLayout(header);

    m_auth = cardCaption({}, this);
    column->addWidget(m_auth);

    m_failure = cardCaption({}, this);
    // WindowText is the role that applyColours() sets to orange, so the label has to draw with it.
    m_failure->setForegroundRole(QPalette::WindowText);
    m_failure->setWordWrap(true);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_failure);

    m_progress = new QWidget(this);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    progress->addWidget(new WorkingRing(Brand::accent, 12, 1.6, m_progress), 0, Qt::AlignVCenter);
    m_progressText = cardCaption({}, m_progress);
    progress->addWidget(m_progressText, 1);
    m_cancel = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::small, m_progress);
    connect(m_cancel, &QAbstractButton::clicked, &engine, &EngineInstaller::cancel);
    progress->addWidget(m_cancel);
    column->addWidget(m_progress);

    m_outputGroup = new QWidget(this);
    auto* group = new QVBoxLayout(m_outputGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(6);
    m_outputToggle = new EngineSetupDisclosure(QStringLiteral("Installer output"), m_outputGroup);
    group->addWidget(m_outputToggle, 0, Qt::AlignLeft);
    m_output = new QPlainTextEdit(m_outputGroup);
    m_output->setReadOnly(true);
    m_output->setFont(monospacedFont(10));
    m_output->setFrameShape(QFrame::NoFrame);
    m_output->setMaximumHeight(100);
    m_output->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_output->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Starts hidden to match the unchecked disclosure. From then on only the toggle shows or hides
    // the text, while refresh() shows or hides the whole group, so an opened output stays open as
    // new lines arrive.
    m_output->hide();
    group->addWidget(m_output);
    connect(m_outputToggle, &QAbstractButton::toggled, m_output, &QWidget::setVisible);
    column->addWidget(m_outputGroup);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    // Gemini has no npm command, so its m_advanced stays null; callers of advancedButton() must
    // expect that.
    if (provider != HarnessProvider::gemini) {
        m_advanced = new EngineSetupPlainButton(QStringLiteral("Advanced…"), this);
        connect(m_advanced, &QAbstractButton::clicked, this, &EngineSetupCard::toggleAdvanced);
        footer->addWidget(m_advanced);
    }
    footer->addStretch(1);
    if (settings) {
        m_manage = new EngineSetupPlainButton(QStringLiteral("Manage accounts…"), this);
        // The provider is captured by value because the local is gone by the time the button is
        // clicked.
        connect(m_manage, &QAbstractButton::clicked, this,
            [provider] { AppWindows::shared().open(accountsWindow(provider)); });
        footer->addWidget(m_manage);
    }
    // Until it is added, the footer has no owner, so an unused one is deleted here. That is the
    // case for gemini outside the settings.
    if (m_advanced || m_manage)
        column->addLayout(footer);
    else
        delete footer;

    connect(&engine, &EngineInstaller::changed, this, &EngineSetupCard::refresh);
    // These three come last because they work on the widgets made above. They bring the card up to
    // date without waiting for a signal, and refresh() opens the sign-in sheet at once if a login
    // is already requested.
    applyColours();
    syncSelection();
    refresh();
}

void EngineSetupCard::syncSelection()
{
    m_box->setChecked(m_selected());
}

QString EngineSetupCard::action() const
{
    // Asks isHidden() and not isVisible(): the latter is false for every child while the window
    // itself is not on screen, whereas isHidden() tells what refresh() chose.
    for (QAbstractButton* button : { m_retry, m_install, m_login })
        if (!button->isHidden())
            return button->text();
    return m_ready->isHidden() ? QString() : QStringLiteral("Ready");
}

// Null while the installer is busy and also when the engine is ready, since the Ready mark is not
// a button.
QAbstractButton* EngineSetupCard::actionButton() const
{
    for (QAbstractButton* button : { m_retry, m_install, m_login })
        if (!button->isHidden())
            return button;
    return nullptr;
}

// Recomputes the whole card from the installer, keeping no earlier state of its own, so it may run
// any number of times and after any change.
void EngineSetupCard::refresh()
{
    const EngineStatus& status = m_engine.status();
    const EngineInstaller::State& state = m_engine.state();
    m_status->setText(status.label());
    m_status->setToolTip(status.warnings.isEmpty() ? QString() : plainTooltip(status.warnings.join(QLatin1Char('\n'))));

    const auto* failed = std::get_if<EngineInstaller::Failed>(&state);
    const bool busy = m_engine.isBusy();
    // The order of the cases matters. Busy comes first and leaves no header action, only Cancel in
    // the progress row. A failure that allows a retry comes before the status, so Retry shows even
    // if an executable was found. Other failures fall through to the status: no executable gives
    // Install, a confirmed sign-in gives Ready, and a sign-in that is unknown or absent gives
    // Login.
    QWidget* action = nullptr;
    if (busy)
        action = nullptr;
    else if (failed && failed->retry)
        action = m_retry;
    else if (!status.executable)
        action = m_install;
    else if (status.signedIn() == EngineStatus::SignIn::yes)
        action = m_ready;
    else
        action = m_login;
    for (QWidget* shown : std::initializer_list<QWidget*> { m_retry, m_install, m_login, m_ready })
        shown->setVisible(shown == action);

    // No sign-in to tell of for an engine that is not there.
    const bool authShown
        = m_engine.provider() == HarnessProvider::gemini && status.checkedAt.has_value() && status.executable;
    // The text is made only when the line is shown, because checkedAt is dereferenced and
    // authShown has tested it. With a 24-hour locale it may read `Auth checked 14:05 · fresh login
    // confirmed`.
    if (authShown)
        m_auth->setText(QStringLiteral("Auth checked ")
            + QLocale().toString(status.checkedAt->toLocalTime().time(), QLocale::ShortFormat) + QStringLiteral(" · ")
            + (status.signedIn() == EngineStatus::SignIn::yes ? QStringLiteral("fresh login confirmed")
                                                              : QStringLiteral("cached evidence; validity unknown")));
    m_auth->setVisible(authShown);

    // A failure without a retry still shows its message here, beside whichever action the status
    // called for.
    m_failure->setText(failed ? failed->message : QString());
    m_failure->setVisible(failed != nullptr);

    // States without a branch leave the old text in place; whether the row is seen depends on
    // isBusy() alone.
    if (std::holds_alternative<EngineInstaller::Preflight>(state))
        m_progressText->setText(QStringLiteral("Checking installation and permissions…"));
    else if (const auto* installing = std::get_if<EngineInstaller::Installing>(&state))
        m_progressText->setText(installing->text);
    else if (std::holds_alternative<EngineInstaller::Verifying>(state))
        m_progressText->setText(QStringLiteral("Verifying installation…"));
    m_progress->setVisible(busy);

    const QString output = shownOutput(m_engine.output());
    // Unchanged output leaves the view alone, since setPlainText() would drop the person's
    // selection and scroll position on every signal.
    if (output != m_output->toPlainText()) {
        QScrollBar* bar = m_output->verticalScrollBar();
        // Must be read before the text is replaced, which resets the bar. The view follows new
        // output only if it was at the end; someone who scrolled up is not pulled down. An empty
        // view counts as being at the end, so following is on from the start.
        const bool atEnd = bar->value() == bar->maximum();
        m_output->setPlainText(output);
        if (atEnd)
            bar->setValue(bar->maximum());
    }
    m_outputGroup->setVisible(!output.isEmpty());

    // The request can stand through many `changed` signals; the check on m_sheet keeps each of
    // them from opening another sheet while one exists.
    if (m_engine.loginRequested() && !m_sheet)
        openSignIn();
}

void EngineSetupCard::toggleAdvanced()
{
    // m_popover is a QPointer and the popover deletes itself on closing, so the pointer goes null
    // by itself and the next click builds a new one.
    if (m_popover) {
        m_popover->close();
        return;
    }
    // Qt::Popup makes it a window of its own that closes on a click outside it.
    m_popover = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    m_popover->setAttribute(Qt::WA_DeleteOnClose);
    m_popover->setFrameShape(QFrame::StyledPanel);
    m_popover->setFixedWidth(340);
    auto* column = new QVBoxLayout(m_popover);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    column->addWidget(settingsLabel(QStringLiteral("Manual npm installation"), 13, QFont::DemiBold, false, m_popover));
    QLabel* needs = cardCaption(
        QStringLiteral("Requires Node.js and npm. Use a user-owned npm prefix if permissions fail."), m_popover);
    needs->setWordWrap(true);
    column->addWidget(needs);
    auto* command = new QLabel(npmCommand(m_engine.provider()), m_popover);
    command->setTextFormat(Qt::PlainText);
    command->setFont(monospacedFont(11));
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    command->setWordWrap(true);
    column->addWidget(command);
    m_popover->adjustSize();
    // A popup is placed in screen coordinates, hence the mapping: its top left corner goes 4 below
    // the button's lower left one.
    m_popover->move(m_advanced->mapToGlobal(QPoint(0, m_advanced->height() + 4)));
    m_popover->show();
}

// Signs in to the first profile of the engine's own store, or passes a null id when that store is
// empty.
void EngineSetupCard::openSignIn()
{
    const HarnessProvider provider = m_engine.provider();
    // A generic lambda, because the three stores are of different types and need only share
    // profiles().
    const auto firstProfile = [](const auto& store) {
        return store.profiles().empty() ? QUuid() : store.profiles().front().id;
    };
    QUuid profile;
    switch (provider) {
    case HarnessProvider::claude: profile = firstProfile(ClaudeProfiles::shared()); break;
    case HarnessProvider::codex: profile = firstProfile(CodexProfiles::shared()); break;
    case HarnessProvider::gemini: profile = firstProfile(GeminiProfiles::shared()); break;
    }
    // The callback is handed to the sheet and may be called when the installer is gone; the
    // guarded pointer then makes it do nothing.
    QPointer<EngineInstaller> engine(&m_engine);
    std::function<void()> onSuccess;
    // Only gemini is told of a confirmed fresh login. For the other engines the sheet gets an
    // empty function, which a sheet maker has to allow for.
    if (provider == HarnessProvider::gemini)
        onSuccess = [engine] {
            if (engine)
                engine->confirmedFreshLogin();
        };
    m_sheet = sheetMaker()(provider, profile, window(), std::move(onSuccess));
    // However the sheet closes, the engine is asked again.
    connect(m_sheet, &QDialog::finished, &m_engine, [engine = &m_engine] {
        // Cleared before loginFinished(), so that a `changed` raised from there finds no standing
        // request and refresh() opens no second sheet. The raw pointer holds because the installer
        // is also the connection's context: once it is destroyed, this no longer runs.
        engine->setLoginRequested(false);
        engine->loginFinished();
    });
    // open() shows the sheet modal to its window and returns at once; the result arrives through
    // `finished`.
    m_sheet->open();
}

// A colour set on the label's palette does not follow a change of appearance, so this runs again
// from changeEvent(). It sets the label's palette and not the card's, so it does not send the card
// another PaletteChange.
void EngineSetupCard::applyColours()
{
    QPalette orange = m_failure->palette();
    orange.setColor(QPalette::WindowText, systemColor(TintColor::orange, palette()));
    m_failure->setPalette(orange);
}

void EngineSetupCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void EngineSetupCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // A pen 1 wide is centred on its path, so the box is drawn half a unit inside. On a card 300
    // wide the path runs from 0.5 to 299.5 and the stroke fills 0 to 300, neither blurred nor cut
    // off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(primary, 0.09), 1));
    painter.setBrush(withOpacity(primary, 0.05));
    painter.drawRoundedRect(box, 12, 12);
}

} // namespace mirovanti
