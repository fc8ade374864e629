/*
 * Offers signing in with Google as a step that can be skipped. The gate keeps two stored flags,
 * whether this installation gets the step and whether it is done; the view does not touch them.
 * The card only displays and reports clicks through callbacks, while the view joins it to the
 * account: signIn() puts the card in its running state, awaits the account's future and presents
 * the outcome. If no browser opens meanwhile, the account's `changed` signal brings up the link to
 * copy.
 */
#include "app/Views/Onboarding/GoogleOnboarding.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Remote/GoogleAccount.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/BrandMarks.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/WorkingRing.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Left by an installation's engine set-up when it completed: an installation
// that holds it was set up before the Google step existed.
const QString kFirstLaunchMarker = QStringLiteral("engineSelectionConfigured");

// Wrapped text makes a label's height depend on its width, which is why the card sets its own
// height after each change.
QLabel* googleStepText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The window behind the step, in the app's surface colour.
class GoogleStepSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), appSurface(colorScheme(palette()))); }
};

} // namespace

// Decides once and stores the answer; later calls leave it alone. A missing marker counts as false
// and makes the installation eligible, a true one makes it not. It therefore has to run before the
// engine set-up leaves its marker, or a new installation would pass for an old one.
void GoogleOnboardingGate::prepare(Defaults& defaults)
{
    if (defaults.contains(QLatin1String(eligibleKey)))
        return;
    defaults.setValue(QLatin1String(eligibleKey), !defaults.storedBool(kFirstLaunchMarker).value_or(false));
}

GoogleOnboardingGate::GoogleOnboardingGate(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults((prepare(defaults), defaults))
    , m_eligible(defaults.boolValue(QLatin1String(eligibleKey)))
    , m_done(defaults.boolValue(QLatin1String(doneKey)))
{
}

// Writes the flag every time but signals only the first change. m_done is set before the signal,
// so listeners already read the new value.
void GoogleOnboardingGate::markDone()
{
    m_defaults.setValue(QLatin1String(doneKey), true);
    if (m_done)
        return;
    m_done = true;
    Q_EMIT doneChanged();
}

GoogleOnboardingCard::GoogleOnboardingCard(std::function<void()> signIn, std::function<void()> skip, QWidget* parent)
    : QWidget(parent)
    , m_signIn(std::move(signIn))
{
    setFixedWidth(440);
    // Lets the card take the keyboard focus, without which keyPressEvent() would not see Return.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);
    column->addWidget(new BrandLockup(44, this), 0, Qt::AlignHCenter);
    QLabel* title = googleStepText(QStringLiteral("Sign in to Mirovanti"), this);
    title->setFont(systemFont(22, QFont::DemiBold));
    column->addWidget(title);
    QLabel* offer = googleStepText(
        QStringLiteral("Connect your phone, sync your account and get updates about your projects."), this);
    offer->setFont(systemFont(13));
    offer->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(offer);

    m_progress = new QWidget(this);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    progress->addStretch(1);
    progress->addWidget(new WorkingRing(Brand::accent, 14, 1.6, m_progress));
    QLabel* signingIn = googleStepText(QStringLiteral("Signing in…"), m_progress);
    signingIn->setForegroundRole(QPalette::PlaceholderText);
    progress->addWidget(signingIn);
    progress->addStretch(1);
    column->addWidget(m_progress);

    m_error = googleStepText(QString(), this);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, palette()));
    m_error->setPalette(red);
    column->addWidget(m_error);
    m_copyLink = new ActionButton(QStringLiteral("Copy Link"), ActionButton::Size::regular, this);
    m_copyLink->setSymbol(QStringLiteral("link"));
    connect(m_copyLink, &QAbstractButton::clicked, this, [this] {
        // m_copy is set only by presentUnopened() and emptied by present(), so it may be empty
        // here.
        if (m_copy)
            m_copy();
    });
    column->addWidget(m_copyLink, 0, Qt::AlignHCenter);
    m_main = new ActionButton(QString(), ActionButton::Size::large, this);
    m_main->setAccent();
    // The callback is kept as a member because the Return key uses it as well; the skip callback
    // has one user and moves into its button's connection.
    connect(m_main, &QAbstractButton::clicked, this, [this] { m_signIn(); });
    column->addWidget(m_main, 0, Qt::AlignHCenter);

    auto* skipButton = new PlainTextButton(QStringLiteral("Skip for now"), QMargins(6, 3, 6, 3), true, this);
    skipButton->setFont(systemFont(12));
    connect(skipButton, &QAbstractButton::clicked, this, [skip = std::move(skip)] { skip(); });
    m_skip = skipButton;
    column->addWidget(m_skip, 0, Qt::AlignHCenter);
    // Sets the first state and, with it, the card's height.
    present(false, std::nullopt);
}

QAbstractButton* GoogleOnboardingCard::mainButton() const { return m_main; }
QAbstractButton* GoogleOnboardingCard::copyLinkButton() const { return m_copyLink; }
QAbstractButton* GoogleOnboardingCard::skipButton() const { return m_skip; }

// Puts the card in one of its states from scratch: running, failed with Retry, or the plain offer.
// An error given while signing in is not shown, and a link row left by presentUnopened() is always
// taken away.
void GoogleOnboardingCard::present(bool signingIn, const std::optional<QString>& error)
{
    m_signingIn = signingIn;
    m_progress->setVisible(signingIn);
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(!signingIn && error.has_value());
    m_copyLink->hide();
    m_copy = nullptr;
    m_main->setText(error ? QStringLiteral("Retry") : QStringLiteral("Sign in with Google"));
    m_main->setVisible(!signingIn);
    m_main->updateGeometry();
    // Centred, the card gets its size hint, which does not count wrapped lines: its height is set for its width.
    layout()->invalidate();
    // The card is 440 wide with margins of 28, so its labels wrap within 384; the height is worked
    // out for that and not for single lines.
    setFixedHeight(layout()->totalHeightForWidth(width()));
}

// Adds the message and the link to the running state without ending it: the progress row stays and
// m_signingIn remains true. The next present() removes both again.
void GoogleOnboardingCard::presentUnopened(const QString& text, std::function<void()> copyLink)
{
    m_error->setText(text);
    m_error->show();
    m_copy = std::move(copyLink);
    m_copyLink->show();
    layout()->invalidate();
    setFixedHeight(layout()->totalHeightForWidth(width()));
}

void GoogleOnboardingCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // While signing in the key is still consumed, but starts nothing.
        if (!m_signingIn)
            m_signIn();
        return;
    }
    QWidget::keyPressEvent(event);
}

GoogleOnboardingView::GoogleOnboardingView(GoogleAccount& account, std::function<void()> onSkip, QWidget* parent)
    : QWidget(parent)
    , m_account(account)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The surface fills the viewport, so the stretches around the card can centre it; a window too
    // short for the card scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent, since setWidget() below hands it to the scroll area.
    auto* surface = new GoogleStepSurface;
    auto* centred = new QVBoxLayout(surface);
    centred->addStretch(1);
    m_card = new GoogleOnboardingCard([this] { signIn(); }, std::move(onSkip), surface);
    centred->addWidget(m_card, 0, Qt::AlignHCenter);
    centred->addStretch(1);
    scroll->setWidget(surface);
    layout->addWidget(scroll);
    setFocusProxy(m_card);
    // No browser opened the page: the person can take its link to one.
    connect(&m_account, &GoogleAccount::changed, this, [this] {
        // `changed` covers other news of the account too; only a link left over during this view's
        // own sign-in matters here.
        if (!m_signingIn || !m_account.unopenedLink())
            return;
        m_card->presentUnopened(GoogleAccount::noBrowserText, [this] { m_account.copyUnopenedLink(); });
    });
}

// Reached from the button and from the Return key; the flag lets only one attempt run at a time.
void GoogleOnboardingView::signIn()
{
    if (m_signingIn)
        return;
    m_signingIn = true;
    m_error.reset();
    m_card->present(true, std::nullopt);
    // With the view as context, the continuation is dropped if the view is destroyed before the
    // account answers.
    receivedBy(this, m_account.signIn(QApplication::activeWindow())).then(this, [this] {
        m_signingIn = false;
        // No error takes the card back to its plain offer; an error shows its text with Retry.
        m_error = m_account.lastError();
        m_card->present(false, m_error);
    });
}

void GoogleOnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Lets Return start the sign-in without a click first.
    m_card->setFocus();
    // The step opens scrolled to its middle when the window is too short for it.
    QTimer::singleShot(0, this, [this] {
        if (auto* scroll = findChild<QScrollArea*>()) {
            QScrollBar* bar = scroll->verticalScrollBar();
            // Runs a turn later, once the layout has given the bar its range. A range of 0 to 120
            // scrolls to 60; when everything fits, the range is 0 to 0 and nothing moves.
            bar->setValue((bar->minimum() + bar->maximum()) / 2);
        }
        noteStep();
    });
}

void GoogleOnboardingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Queued, so the step is noted after this resize has been dealt with.
    QMetaObject::invokeMethod(this, &GoogleOnboardingView::noteStep, Qt::QueuedConnection);
}

void GoogleOnboardingView::noteStep()
{
    // A queued call may arrive after the view was hidden.
    if (!isVisible())
        return;
    // The main button is hidden during a sign-in, so its label cannot name the step then and the
    // progress text stands in for it.
    Diagnostics::note(QStringLiteral("googleStep"), m_card->mainButton()->isVisible() ? m_card->mainButton()->text()
                                                                                       : QStringLiteral("Signing in…"));
    Diagnostics::noteControl(QStringLiteral("googleStepSkip"), m_card->skipButton());
}

} // namespace mirovanti
