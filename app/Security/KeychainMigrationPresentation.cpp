/*
 * Shows a blocking prompt when saved keys wait to be moved, and returns to the caller once the
 * person has chosen and the choice has succeeded. runIfNeeded() checks the store, builds the
 * window and spins a local event loop; the gate draws the backdrop and places the prompt over it.
 * The prompt moves the keys on a worker thread or signs in again at once. Success in either runs
 * the finished callback, which hides the window and ends the loop; failure shows the notice and
 * leaves both choices open.
 */
#include "app/Security/KeychainMigrationPresentation.h"

#include "core/Foundation/Defaults.h"
#include "app/Style/Symbols.h"
#include "app/Style/Brand.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

namespace {

QLabel* symbolLabel(const QString& symbol, int pointSize, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbol, Brand::accent, pointSize, parent->devicePixelRatioF()));
    return label;
}

// The title-2 font of the design: a step above the body, semibold.
QFont titleFont(const QFont& body)
{
    QFont font = body;
    // A body font of 10 points gives a title of 15.5.
    font.setPointSizeF(body.pointSizeF() * 1.55);
    font.setWeight(QFont::DemiBold);
    return font;
}

QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// A window without a way to close it: the prompt ends by a choice.
class KeychainMigrationWindow : public QWidget {
public:
    KeychainMigrationWindow()
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
    }

protected:
    // The window manager can still ask to close, for example by a shortcut. Ignoring the event
    // keeps the prompt up; the finished callback uses hide(), which sends no close event.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

KeychainMigrationView::KeychainMigrationView(const KeychainMigration& migration, std::function<void()> finished,
                                             QWidget* parent)
    : QWidget(parent)
    , m_migration(migration)
    , m_finished(std::move(finished))
{
    setFixedWidth(500);
    setAutoFillBackground(true);
    // The view itself takes the focus, so that keyPressEvent() hears Return without a button being
    // focused.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    column->addWidget(symbolLabel(QStringLiteral("lock.shield"), 32, this));
    auto* title = new QLabel(tr("A safer home for your keys"), this);
    title->setFont(titleFont(font()));
    column->addWidget(title);
    column->addWidget(wrappedLabel(tr("Mirovanti now uses secure storage tied to our developer identity, so app "
                                      "updates won't ask for your keychain password."),
                                   this));
    auto* hint = wrappedLabel(tr("Linux may ask for your password once per saved key while Mirovanti moves them. "
                                 "Choose Always Allow for each request."),
                              this);
    hint->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(hint);
    m_notice = wrappedLabel(tr("Some keys couldn't be moved. Your saved keys are safe. Try again, or sign in again "
                               "instead."),
                            this);
    QPalette red = m_notice->palette();
    red.setColor(QPalette::WindowText, QColor(0xe5, 0x48, 0x4d));
    m_notice->setPalette(red);
    m_notice->hide();
    column->addWidget(m_notice);

    auto* row = new QHBoxLayout;
    m_signIn = new QPushButton(tr("Sign in again instead"), this);
    m_progress = new QProgressBar(this);
    // Equal ends make the bar a busy indicator: the move reports success or failure at its end and
    // no steps between.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 8);
    m_progress->hide();
    m_move = new QPushButton(tr("Move my keys"), this);
    m_move->setDefault(true);
    QPalette prominent = m_move->palette();
    prominent.setColor(QPalette::Button, Brand::accent);
    prominent.setColor(QPalette::ButtonText, Brand::onAccent);
    m_move->setPalette(prominent);
    row->addWidget(m_signIn);
    row->addStretch();
    row->addWidget(m_progress);
    row->addWidget(m_move);
    column->addLayout(row);

    connect(m_signIn, &QPushButton::clicked, this, &KeychainMigrationView::signInAgain);
    connect(m_move, &QPushButton::clicked, this, &KeychainMigrationView::startMove);
}

// Three states are used: waiting (false, false), moving (true, false) and failed (false, true).
// Both buttons are off while moving, so a second move or a new sign-in cannot start beside the
// running one.
void KeychainMigrationView::setState(bool moving, bool failed)
{
    m_moving = moving;
    m_failed = failed;
    m_notice->setVisible(failed);
    m_progress->setVisible(moving);
    m_move->setText(moving ? tr("Moving keys…") : tr("Move my keys"));
    m_signIn->setEnabled(!moving);
    m_move->setEnabled(!moving);
}

void KeychainMigrationView::keyPressEvent(QKeyEvent* event)
{
    // Qt honours a default button only inside a QDialog, and this is a plain widget, so Return and
    // Enter start the move here. During a move they are swallowed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!m_moving)
            startMove();
        return;
    }
    // Escape and every other way out do nothing: the prompt ends by a choice.
    if (event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

void KeychainMigrationView::startMove()
{
    setState(true, false);
    auto* watcher = new QFutureWatcher<bool>(this);
    // Connected before the future is set, so that even a move that ends at once is noticed. The
    // handler runs on the view's thread and may touch widgets.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const bool moved = watcher->result();
        setState(false, !moved);
        if (moved)
            m_finished();
    });
    // The worker touches no widget and hands back a bool. The migration is captured by reference
    // and has to stay alive until the move ends.
    watcher->setFuture(QtConcurrent::run([&migration = m_migration] {
        try {
            migration.move();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }));
}

void KeychainMigrationView::signInAgain()
{
    // This runs on the interface thread, unlike the move. A failure shows the same notice and
    // keeps the prompt open.
    try {
        m_migration.signInAgain();
    } catch (const std::exception&) {
        setState(false, true);
        return;
    }
    m_finished();
}

KeychainMigrationGate::KeychainMigrationGate(const KeychainMigration& migration, std::function<void()> finished,
                                             QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch();
    auto* symbol = symbolLabel(QStringLiteral("lock.shield"), 36, this);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Mirovanti"), this);
    name->setFont(titleFont(font()));
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addStretch();

    // The sheet hangs from the top edge of the window, over the backdrop.
    m_prompt = new KeychainMigrationView(migration, std::move(finished), this);
    auto* shadow = new QGraphicsDropShadowEffect(m_prompt);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_prompt->setGraphicsEffect(shadow);
    m_prompt->setFocus();
}

void KeychainMigrationGate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_prompt->adjustSize();
    // Centred across and flush with the top: in a window 540 wide the 500 wide prompt starts at x
    // = 20.
    m_prompt->move((width() - m_prompt->width()) / 2, 0);
    m_prompt->raise();
}

void KeychainMigrationPresentation::runIfNeeded()
{
    // The temporary lives until the inner call returns, and so for as long as the prompt is up.
    runIfNeeded(KeychainMigration(KeychainStore::shared(), Defaults::standard()));
}

void KeychainMigrationPresentation::runIfNeeded(const KeychainMigration& migration)
{
    // Without protected storage, or with nothing pending, the function returns before any window
    // is made.
    if (!migration.store().protected_())
        return;
    try {
        if (migration.pending().empty())
            return;
    } catch (const KeychainStore::Failure&) {
        // Shown anyway, so the person can decide.
    }
    // The loop holds the caller here while events still arrive, which the buttons and the worker's
    // finished signal need. It is declared before the window, so it outlives the window and the
    // callback that refers to it.
    QEventLoop modal;
    KeychainMigrationWindow window;
    window.setWindowTitle(QStringLiteral("Mirovanti"));
    window.setFixedSize(540, 380);
    auto* gate = new KeychainMigrationGate(migration, [&] {
        window.hide();
        modal.quit();
    }, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gate);
    // With no screen known, the window's place is left to the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    window.raise();
    window.activateWindow();
    // Asked for again now that the window is shown and activated, so Return works without a click
    // first.
    gate->prompt().setFocus();
    modal.exec();
}

} // namespace mirovanti
