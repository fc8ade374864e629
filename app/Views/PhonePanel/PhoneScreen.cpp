/*
 * Fills the phone's screen with either the stage's web page or a waiting view that says what the
 * server is doing and offers the next step. PhoneStage::changed calls refresh(), which lets
 * stateFor() choose a state, then embeds the page or has buildWaiting() make the view for that
 * state. The waiting view is thrown away and rebuilt rather than updated, but only when what it
 * shows has changed. Its buttons act on the stage or its server.
 */
#include "app/Views/PhonePanel/PhoneScreen.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Phone/PhoneStage.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/Spinner.h"
#include "app/Web/WebContainerView.h"
#include "app/Web/WebController.h"
#include "app/Widgets/ActionButton.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWebEngineView>

namespace mirovanti {

namespace {

using ScreenState = PhoneScreen::State;
using ServerKind = DevServer::State::Kind;

// The waiting view's texts: black at an opacity, on the white screen.
QLabel* phoneScreenText(const QString& text, QFont font, double opacity, QWidget* parent, int maximumLines = 0)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    // An opacity of 0.75 becomes an alpha of 191.
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0, int(255 * opacity)));
    label->setPalette(palette);
    QString shown = text;
    if (maximumLines > 0) {
        // Cut after the given number of lines, as far as whole lines go.
        const QStringList lines = text.split(QLatin1Char('\n'));
        // With a limit of 3, a text of five lines keeps its first three and an ellipsis, and the
        // tooltip set below carries the whole. The maximum height also bounds a single long line
        // that wraps.
        if (lines.size() > maximumLines)
            shown = lines.mid(0, maximumLines).join(QLatin1Char('\n')) + QStringLiteral("…");
        label->setMaximumHeight(QFontMetrics(font).lineSpacing() * maximumLines + 2);
    }
    label->setText(shown);
    label->setToolTip(maximumLines > 0 && shown != text ? text : QString());
    return label;
}

SymbolView* phoneScreenSymbol(const QString& name, int size, QColor colour, QWidget* parent)
{
    auto* symbol = new SymbolView(name, size, parent);
    symbol->setTint(colour);
    return symbol;
}

// The buttons of the waiting view keep the light look on the white screen.
QPalette phoneScreenPalette()
{
    // Fixed to light whatever the app's scheme is, because paintEvent always fills the screen with
    // white.
    return appPalette(ColorScheme::light);
}

} // namespace

PhoneScreen::PhoneScreen(PhoneStage& stage, QString& typedAddress, QWidget* parent)
    : QWidget(parent)
    , m_stage(&stage)
    , m_typedAddress(typedAddress)
    , m_page(new WebContainerView(this))
{
    auto* layers = new QGridLayout(this);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->addWidget(m_page, 0, 0);
    connect(&stage, &PhoneStage::changed, this, &PhoneScreen::refresh);
    refresh();
}

// The order decides. A page wins over any server state, even a failure. A failed server is split
// by whether a fix is known, and idle without a command means there is nothing to start. What
// remains, including a running server whose page does not exist yet, is readyToStart.
PhoneScreen::State PhoneScreen::stateFor(const PhoneStage& stage)
{
    if (stage.web())
        return State::page;
    const DevServer& server = stage.server();
    const DevServer::State state = server.state();
    if (state.kind == ServerKind::failed)
        return server.fix() ? State::fixOffered : State::stopped;
    if (state.kind == ServerKind::starting)
        return State::starting;
    if (state.kind == ServerKind::idle && !server.command())
        return State::noWebApp;
    return State::readyToStart;
}

void PhoneScreen::refresh()
{
    if (!m_stage)
        return;
    m_state = stateFor(*m_stage);
    m_page->setVisible(m_state == State::page);
    if (m_state == State::page) {
        m_page->embed(m_stage->web()->webView());
        Diagnostics::note(QStringLiteral("phonePage"), m_stage->address());
        dropWaiting();
        // Forgets the last view, so the next state without a page starts from a fresh key.
        m_builtFrom.clear();
        return;
    }
    const DevServer& server = m_stage->server();
    // A key of all that the waiting view shows: state, server text, fix, command and, while
    // starting, the newest log line. In other states new log lines leave the key alone. An empty
    // log asks for index -1, for which value() returns an empty string.
    const QString from = QString::number(int(m_state)) + QLatin1Char('\n') + server.state().text + QLatin1Char('\n')
        + server.fix().value_or(QString()) + QLatin1Char('\n') + (server.command() ? server.command()->label : QString())
        + QLatin1Char('\n') + (m_state == State::starting ? server.log().value(server.log().size() - 1) : QString());
    // Stops a rebuild when nothing visible changed; without it each signal from the stage would
    // replace the address field while someone types in it.
    if (from == m_builtFrom && m_waiting)
        return;
    m_builtFrom = from;
    buildWaiting();
}

void PhoneScreen::dropWaiting()
{
    // What asked for the change may be one of its controls, still in its signal.
    if (m_waiting) {
        m_waiting->hide();
        m_waiting->deleteLater();
    }
    m_waiting = nullptr;
    // The field is a child of the waiting view and goes with it, so its pointer must be cleared
    // too.
    m_field = nullptr;
}

void PhoneScreen::buildWaiting()
{
    dropWaiting();
    m_waiting = new QWidget(this);
    m_waiting->setPalette(phoneScreenPalette());
    // Shares the grid cell with the page, which refresh() has hidden by now.
    static_cast<QGridLayout*>(layout())->addWidget(m_waiting, 0, 0);
    auto* column = new QVBoxLayout(m_waiting);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(8);
    column->addStretch();
    const DevServer& server = m_stage->server();
    const DevServer::State state = server.state();
    const std::optional<DevCommand> command = server.command();
    const auto add = [&](QWidget* item) { column->addWidget(item, 0, Qt::AlignHCenter); };
    const auto button = [&](const QString& title, std::function<void()> action) {
        auto* made = new ActionButton(title, ActionButton::Size::small, m_waiting);
        made->setPalette(phoneScreenPalette());
        connect(made, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
        return made;
    };
    // Holds the weak pointer rather than this function's server reference, as the click comes much
    // later.
    const auto start = [stage = m_stage] {
        if (stage)
            stage->server().start();
    };
    switch (m_state) {
    case State::fixOffered: {
        add(phoneScreenSymbol(QStringLiteral("shippingbox"), 18, QColor(0, 0, 0, 89), m_waiting));
        column->addWidget(phoneScreenText(state.text, systemFont(11, QFont::Medium), 0.75, m_waiting));
        column->addWidget(phoneScreenText(
            QStringLiteral("Expo needs the web packages before it can serve this app in a browser."), systemFont(10),
            0.45, m_waiting));
        // The fix can be read without a test, because stateFor() chose this state only after
        // finding one. The Copy button below tests again, since the fix may be gone by the time of
        // the click.
        auto* fix = phoneScreenText(*server.fix(), monospacedFont(9.5), 0.7, m_waiting);
        fix->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fix->setContentsMargins(8, 5, 8, 5);
        fix->setAutoFillBackground(true);
        QPalette ground = fix->palette();
        ground.setColor(QPalette::Window, QColor(0, 0, 0, 15));
        fix->setPalette(ground);
        fix->setObjectName(QStringLiteral("fix"));
        column->addWidget(fix);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addStretch();
        row->addWidget(button(QStringLiteral("Copy"), [stage = m_stage] {
            if (!stage || !stage->server().fix())
                return;
            QClipboard* clipboard = QApplication::clipboard();
            clipboard->clear();
            clipboard->setText(*stage->server().fix());
        }));
        row->addWidget(button(QStringLiteral("Try again"), start));
        row->addStretch();
        column->addLayout(row);
        break;
    }
    case State::stopped:
        add(phoneScreenSymbol(QStringLiteral("exclamationmark.triangle"), 18,
                              systemColor(TintColor::orange, phoneScreenPalette()), m_waiting));
        column->addWidget(phoneScreenText(QStringLiteral("The server stopped"), systemFont(11, QFont::Medium), 0.75,
                                          m_waiting));
        column->addWidget(phoneScreenText(state.text, monospacedFont(9), 0.45, m_waiting, 3));
        add(button(QStringLiteral("Try again"), start));
        break;
    case State::starting: {
        add(new Spinner(16, m_waiting));
        const QString label = command ? command->label : QStringLiteral("the server");
        column->addWidget(phoneScreenText(QStringLiteral("Starting ") + label + QStringLiteral("…"),
                                          systemFont(11, QFont::Medium), 0.75, m_waiting));
        const QStringList log = server.log();
        column->addWidget(phoneScreenText(log.isEmpty() ? QString() : log.last(), monospacedFont(9), 0.45, m_waiting, 2));
        break;
    }
    case State::noWebApp: {
        add(phoneScreenSymbol(QStringLiteral("iphone.slash"), 20, QColor(0, 0, 0, 77), m_waiting));
        column->addWidget(phoneScreenText(QStringLiteral("No web app here"), systemFont(11, QFont::Medium), 0.75,
                                          m_waiting));
        column->addWidget(phoneScreenText(QStringLiteral("Nothing in this project starts one. Point the frame "
                                                         "somewhere and it will show that instead."),
                                          systemFont(10), 0.45, m_waiting));
        // An untouched field starts with the stage's address. Text that was typed is kept in
        // m_typedAddress and comes back after a rebuild.
        if (m_typedAddress.isEmpty())
            m_typedAddress = m_stage->address();
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        m_field = new QLineEdit(m_typedAddress, m_waiting);
        m_field->setPalette(phoneScreenPalette());
        m_field->setPlaceholderText(QStringLiteral("localhost:3000"));
        m_field->setFont(monospacedFont(10));
        m_field->setMaximumWidth(190);
        // textEdited reports the user's edits only, not text set by code.
        connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_typedAddress = text; });
        const auto go = [this] {
            if (m_stage)
                m_stage->show(m_typedAddress);
        };
        connect(m_field, &QLineEdit::returnPressed, this, go);
        row->addStretch();
        row->addWidget(m_field, 1);
        row->addWidget(button(QStringLiteral("Go"), go));
        row->addStretch();
        column->addLayout(row);
        break;
    }
    case State::readyToStart:
        add(phoneScreenSymbol(QStringLiteral("iphone"), 20, QColor(0, 0, 0, 77), m_waiting));
        column->addWidget(phoneScreenText(command ? command->label : QStringLiteral("Not started"), monospacedFont(10),
                                          0.6, m_waiting));
        add(button(QStringLiteral("Start"), start));
        break;
    case State::page:
        break;
    }
    column->addStretch();
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_waiting->show();
    noteAddressField();
}

// Queued so that it runs after the current event, once the layout has had a chance to place the
// field. The weak pointer covers a field dropped in between, and is null in states that have none.
void PhoneScreen::noteAddressField()
{
    QMetaObject::invokeMethod(this, [field = QPointer<QLineEdit>(m_field)] {
        if (field)
            Diagnostics::noteControl(QStringLiteral("phoneAddress"), field);
    }, Qt::QueuedConnection);
}

// The texts of the waiting view's labels, as shown and so possibly cut; empty while the page is
// up.
QStringList PhoneScreen::texts() const
{
    QStringList shown;
    if (!m_waiting)
        return shown;
    for (const QLabel* label : m_waiting->findChildren<QLabel*>())
        shown << label->text();
    return shown;
}

void PhoneScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void PhoneScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can move the field, so its place is noted again.
    noteAddressField();
}

void PhoneScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    noteAddressField();
}

} // namespace mirovanti
