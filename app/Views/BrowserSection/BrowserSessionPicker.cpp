/*
 * Draws the session list and keeps it in step with the store. The store's change signals and the
 * picker's own edits both end in rebuild(), which throws away the headings and rows and makes new
 * ones from the store's entries. What must outlive the widgets, such as the row being renamed, the
 * text typed so far, the row asking about deletion and the hovered row, is therefore held by the
 * picker and put back into the new rows. Between rebuilds, a status line follows its own session,
 * and rows report the pointer to the picker, which decides which one is lit.
 */
#include "app/Views/BrowserSection/BrowserSessionPicker.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Sheets/SessionPickerRows.h"
#include "app/Web/BrowserAgentActivity.h"
#include "app/Web/BrowserSkillSettings.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/SettingsBlocks.h"
#include "core/Foundation/RelativeDate.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace mirovanti {

namespace {

// The engine colours of the browser agent's views; the named tints lack cyan.
QColor sessionEngineColor(HarnessProvider provider, const QPalette& palette)
{
    switch (provider) {
    case HarnessProvider::claude:
        return systemColor(TintColor::purple, palette);
    case HarnessProvider::codex:
        return systemColor(TintColor::green, palette);
    case HarnessProvider::gemini:
        break;
    }
    // Gemini leaves the switch and gets this cyan, picked by hand for the dark and the light
    // scheme.
    return colorScheme(palette) == ColorScheme::dark ? QColor(100, 210, 255) : QColor(50, 173, 230);
}

QColor pickerSecondary(const QPalette& palette)
{
    return withOpacity(labelColor(LabelLevel::secondary, palette), 0.65);
}

// The engine's symbol in its colour on a faint disc of it.
class SessionEngineMark : public QWidget {
public:
    SessionEngineMark(HarnessProvider provider, QWidget* parent)
        : QWidget(parent)
        , m_provider(provider)
    {
        setFixedSize(26, 26);
        setAccessibleName(toString(provider));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = sessionEngineColor(m_provider, palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(color, 0.1));
        painter.drawEllipse(QRectF(rect()));
        constexpr qreal side = 12;
        // Centres the symbol: (26 - 12) / 2 leaves 7 on each side. The device pixel ratio goes
        // along so that the pixmap can be made for the screen's density.
        painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2),
            symbolPixmap(symbol(m_provider), color, side, devicePixelRatioF()));
    }

private:
    HarnessProvider m_provider;
};

// A symbol in the secondary colour, as a chromeless button.
class SessionSymbolButton : public QAbstractButton {
public:
    SessionSymbolButton(const QString& symbolName, const QString& label, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbolName)
    {
        setFixedSize(14, 14);
        setToolTip(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        constexpr qreal side = 10;
        const QColor color
            = isDown() ? labelColor(LabelLevel::primary, palette()) : labelColor(LabelLevel::secondary, palette());
        painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2),
            symbolPixmap(m_symbol, color, side, devicePixelRatioF()));
    }

private:
    QString m_symbol;
};

// The rename field: Return stores (through `returnPressed`), Escape only
// leaves the rename and keeps the picker open.
class SessionRenameField : public QLineEdit {
public:
    SessionRenameField(std::function<void()> escape, QWidget* parent)
        : QLineEdit(parent)
        , m_escape(std::move(escape))
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            // Accepting the key stops it from travelling on to the parent widgets. The callback
            // rebuilds the list and schedules this field for deletion, so nothing of the field is
            // used after it.
            event->accept();
            m_escape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void()> m_escape;
};

// "New session" across the picker's width, lit while hovered.
class PickerNewSessionRow : public QAbstractButton {
public:
    explicit PickerNewSessionRow(QWidget* parent)
        : QAbstractButton(parent)
    {
        setAccessibleName(QStringLiteral("New session"));
        setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(8);
        line->addWidget(new SymbolView(QStringLiteral("plus"), 11, this));
        line->addWidget(
            new BrowserToneLabel(QStringLiteral("New session"), systemFont(11), BrowserToneLabel::Tone::primary, this));
        line->addStretch(1);
        hint = new BrowserToneLabel(QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText),
            systemFont(11), BrowserToneLabel::Tone::faint, this);
        line->addWidget(hint);
        // The labels and the symbol cover much of the button. Letting the mouse pass through them
        // makes a press anywhere in the row count as a press on the button.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    BrowserToneLabel* hint;

    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The highlight depends on underMouse(), which is why entering and leaving each ask for a
        // repaint.
        if (!underMouse() && !isDown())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), isDown() ? 0.08 : 0.05));
    }
    void enterEvent(QEnterEvent* event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

} // namespace

// ---- Tone label -------------------------------------------------------------

BrowserToneLabel::BrowserToneLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent)
    : QLabel(text, parent)
    , m_tone(tone)
{
    // QLabel would otherwise guess the format, and a text that looks like markup would be measured
    // as rich text although paintEvent draws its characters as they are.
    setTextFormat(Qt::PlainText);
    setFont(font);
}

void BrowserToneLabel::setTint(std::optional<TintColor> tint)
{
    m_tint = tint;
    update();
}

QColor BrowserToneLabel::color() const
{
    if (m_tint)
        return systemColor(*m_tint, palette());
    return m_tone == Tone::primary ? labelColor(LabelLevel::primary, palette()) : pickerSecondary(palette());
}

void BrowserToneLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(color());
    painter.setFont(font());
    // Replaces QLabel's own painting so that the colour is worked out at paint time. Drawing
    // inside contentsRect() keeps the margins that group() gives the headings.
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, text());
}

// ---- Status -----------------------------------------------------------------

BrowserSessionStatus::Text BrowserSessionStatus::statusText(
    const HarnessSession* session, bool current, const QDateTime& updated, const QDateTime& now)
{
    // The order ranks the states. A pending approval comes first, even for the current session;
    // being busy counts only for the others. A current session that is busy with nothing pending
    // therefore shows its age, as does an entry with no session or no activity journal.
    if (session && session->browserActivity) {
        if (session->browserActivity->pending())
            return { QStringLiteral("Waiting for you"), TintColor::orange };
        if (session->isBusy() && !current)
            return { QStringLiteral("Finishing its turn"), TintColor::blue };
    }
    return { BrowserSessionPicker::relative(updated, now), std::nullopt };
}

BrowserSessionStatus::BrowserSessionStatus(
    HarnessSession* session, bool current, QDateTime updated, std::function<QDateTime()> now, QWidget* parent)
    : BrowserToneLabel(QString(), systemFont(9), Tone::faint, parent)
    , m_session(session)
    , m_current(current)
    , m_updated(std::move(updated))
    , m_now(std::move(now))
{
    // Without a session there is nothing to follow, and the line keeps the text set below. With
    // one, both the session and its journal are watched, since pending() belongs to the journal
    // and isBusy() to the session.
    if (session) {
        connect(session, &HarnessSession::changed, this, &BrowserSessionStatus::refresh);
        if (session->browserActivity)
            connect(
                session->browserActivity.get(), &BrowserAgentActivity::changed, this, &BrowserSessionStatus::refresh);
    }
    refresh();
}

void BrowserSessionStatus::refresh()
{
    // The clock is asked again at each refresh, so the age is counted up to that moment. Once the
    // session is destroyed the QPointer reads null, and statusText falls back to the age.
    const Text shown = statusText(m_session.data(), m_current, m_updated, m_now());
    setText(shown.text);
    setTint(shown.tint);
}

// ---- Plain text button ------------------------------------------------------

BrowserPlainTextButton::BrowserPlainTextButton(const QString& text, QFont font, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFont(std::move(font));
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BrowserPlainTextButton::setTint(const std::optional<TintColor>& tint)
{
    m_tint = tint;
    update();
}

QSize BrowserPlainTextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The extra pixel gives the text room at its preferred width, so that it isn't elided there.
    return { metrics.horizontalAdvance(text()) + 1, metrics.height() };
}

QSize BrowserPlainTextButton::minimumSizeHint() const
{
    // A minimum width of zero lets a layout squeeze the button below its text. A long title then
    // shrinks and is elided instead of widening the row.
    return { 0, QFontMetrics(font()).height() };
}

void BrowserPlainTextButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // Compares the same text, font and width as the elision in paintEvent, so the tooltip appears
    // when the text is cut and goes away once a resize makes it fit.
    const bool elided = QFontMetrics(font()).horizontalAdvance(text()) > width();
    setToolTip(elided ? plainTooltip(text()) : QString());
}

void BrowserPlainTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color = m_tint ? systemColor(*m_tint, palette()) : labelColor(LabelLevel::primary, palette());
    if (isDown())
        color = withOpacity(color, 0.7);
    painter.setPen(color);
    painter.setFont(font());
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// ---- Row --------------------------------------------------------------------

BrowserSessionRow::BrowserSessionRow(
    const QUuid& id, bool current, std::function<void(bool hovered)> hover, QWidget* parent)
    : QWidget(parent)
    , id(id)
    , m_current(current)
    , m_hover(std::move(hover))
{
}

void BrowserSessionRow::setHovered(bool hovered)
{
    // The picker calls this on each row whenever the hover moves, and the rows whose state stays
    // the same stop here without a repaint. A new row starts as not hovered, so a first call with
    // false does nothing either; makeRow hides the buttons itself for that reason.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // Pencil and trash keep their place while hidden.
    for (QAbstractButton* button : { pencil, trash })
        if (button)
            button->setVisible(hovered);
    update();
}

void BrowserSessionRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The row doesn't light itself. It reports to the picker, which calls setHovered back on the
    // rows, so that one place decides which row is hovered.
    m_hover(true);
}

void BrowserSessionRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hover(false);
}

void BrowserSessionRow::paintEvent(QPaintEvent*)
{
    if (!isLit())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
}

// ---- Picker -----------------------------------------------------------------

QString BrowserSessionPicker::account(const BrowserAgentSessions::Entry& entry)
{
    return BrowserSkillSettings::account(entry.provider, entry.profileID);
}

QString BrowserSessionPicker::relative(const QDateTime& date, const QDateTime& now)
{
    // secsTo is negative for a date after `now`, and zero if either date is invalid, so both cases
    // read "now". At 59 seconds the text is still "now"; at 60 the abbreviated phrase takes over.
    if (date.secsTo(now) < 60)
        return QStringLiteral("now");
    return abbreviatedRelativeDate(date, now);
}

BrowserSessionPicker::BrowserSessionPicker(
    BrowserAgentSessions& sessions, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_sessions(sessions)
    , m_dismiss(std::move(dismiss))
{
    setFixedWidth(pickerWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Said once: the store forgets it once shown.
    if (const QString notice = m_sessions.takeNotice(); !notice.isEmpty())
        column->addWidget(sessionListNotice(notice, this));

    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    m_list = new QWidget;
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(7, 7, 7, 7);
    m_listColumn->setSpacing(3);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false);
    m_scroll = scroll;
    column->addWidget(scroll);

    column->addWidget(new PanelDivider(1, this));
    auto* newSession = new PickerNewSessionRow(this);
    m_hint = newSession->hint;
    m_newSession = newSession;
    // The store acts first and the dismissal comes last, so nothing here uses the picker after the
    // owner's callback has run.
    connect(newSession, &QAbstractButton::clicked, this, [this] {
        m_sessions.newSession();
        m_dismiss();
    });
    column->addWidget(newSession);

    // Either signal may change any row: the entries decide the groups and titles, the current
    // session decides which row is lit and how its status reads.
    connect(&sessions, &BrowserAgentSessions::entriesChanged, this, &BrowserSessionPicker::rebuild);
    connect(&sessions, &BrowserAgentSessions::currentChanged, this, &BrowserSessionPicker::rebuild);
    rebuild();
}

QSize BrowserSessionPicker::sizeHint() const
{
    return { pickerWidth, layout()->sizeHint().height() };
}

QStringList BrowserSessionPicker::headings() const
{
    return m_headings;
}

std::vector<QUuid> BrowserSessionPicker::rowIDs() const
{
    std::vector<QUuid> ids;
    for (const BrowserSessionRow* row : m_rows)
        ids.push_back(row->id);
    return ids;
}

BrowserSessionRow* BrowserSessionPicker::row(const QUuid& id) const
{
    for (BrowserSessionRow* row : m_rows)
        if (row->id == id)
            return row;
    return nullptr;
}

void BrowserSessionPicker::rebuild()
{
    // Loading a session for its status may report back into the store.
    if (m_building) {
        m_buildAgain = true;
        return;
    }
    m_building = true;
    do {
        // Cleared before the pass, so a request that arrives during build() survives to the loop
        // test. However many arrive in one pass, they cause a single further pass, which reads the
        // store afresh.
        m_buildAgain = false;
        build();
    } while (m_buildAgain);
    m_building = false;
}

void BrowserSessionPicker::build()
{
    // Has to be read before the rows are cleared, since row() searches m_rows. It tells whether
    // the user was typing when some other change caused this rebuild.
    const bool fieldHadFocus
        = m_renaming && row(*m_renaming) && row(*m_renaming)->renameField && row(*m_renaming)->renameField->hasFocus();
    // The old rows go once the event loop turns: one of their buttons may be
    // the sender of what changed the store.
    for (QWidget* shown : m_shown) {
        // Deletion is deferred, so the old widgets still exist while the new ones are made. Taking
        // them out of the layout and hiding them at once keeps them from being measured or seen
        // beside the new rows.
        m_listColumn->removeWidget(shown);
        shown->hide();
        shown->deleteLater();
    }
    m_shown.clear();
    m_rows.clear();
    m_headings.clear();
    group(QStringLiteral("Today"), true);
    group(QStringLiteral("Earlier"), false);
    // Shown now rather than on the next turn of the event loop, so the
    // pointer and the keyboard find them at once.
    for (QWidget* shown : m_shown)
        shown->show();
    // The new field takes the focus in two cases: right after startRename, whose flag is used up
    // here, or when the field it replaces had it. If the user had moved the focus elsewhere, a
    // rebuild doesn't pull it back.
    if (m_renaming)
        if (BrowserSessionRow* renamed = row(*m_renaming);
            renamed && renamed->renameField && (m_renameFocused || fieldHadFocus)) {
            m_renameFocused = false;
            renamed->renameField->setFocus();
        }
    m_list->adjustSize();
    const int content = m_listColumn->sizeHint().height();
    // The list is as tall as its content up to the limit: 200 stays 200, while 600 becomes 380 and
    // scrolls.
    m_scroll->setFixedHeight(std::min(content, listHeightLimit));
    updateGeometry();
}

void BrowserSessionPicker::group(const QString& title, bool today)
{
    // Groups go by local calendar day, not by elapsed time: at 00:10, a session last changed at
    // 23:50 is 20 minutes old and yet stands under "Earlier".
    const QDate day = m_sessions.now().toLocalTime().date();
    // The entries are copied out before any row is made, because makeRow looks up sessions, which
    // may change the store while its list would still be walked.
    std::vector<BrowserAgentSessions::Entry> qualifying;
    for (const BrowserAgentSessions::Entry& entry : m_sessions.entries())
        if ((entry.updated.toLocalTime().date() == day) == today)
            qualifying.push_back(entry);
    if (qualifying.empty())
        return;
    auto* heading = new BrowserToneLabel(title, systemFont(10, QFont::Medium), BrowserToneLabel::Tone::faint, m_list);
    heading->setContentsMargins(7, 7, 7, 7);
    m_listColumn->addWidget(heading);
    m_shown.push_back(heading);
    m_headings << title;
    for (const BrowserAgentSessions::Entry& entry : qualifying) {
        BrowserSessionRow* made = makeRow(entry);
        m_listColumn->addWidget(made);
        m_shown.push_back(made);
        m_rows.push_back(made);
    }
}

BrowserSessionRow* BrowserSessionPicker::makeRow(const BrowserAgentSessions::Entry& entry)
{
    // The handlers below outlive this call, so they capture a copy of the id rather than the
    // reference to the entry.
    const QUuid id = entry.id;
    const bool current = m_sessions.current()->id == id;
    auto* row = new BrowserSessionRow(
        id, current, [this, id](bool hovered) { setHovered(id, hovered); }, m_list);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(9);
    line->addWidget(new SessionEngineMark(entry.provider, row), 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    // A row has either a rename field or a title button, and the pointer to the other stays null.
    // build() relies on this when it looks for the field to focus.
    if (m_renaming == id) {
        auto* field = new SessionRenameField([this] { cancelRename(); }, row);
        field->setFrame(false);
        field->setFont(systemFont(11, QFont::Medium));
        field->setPlaceholderText(QStringLiteral("Session title"));
        field->setText(m_renameText);
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        // textEdited reports the user's typing but not setText, so filling the field above doesn't
        // come back here. Keeping each edit in the picker lets a half-typed title survive a
        // rebuild.
        connect(field, &QLineEdit::textEdited, this, [this](const QString& typed) { m_renameText = typed; });
        connect(field, &QLineEdit::returnPressed, this, [this, id] { commitRename(id); });
        row->renameField = field;
        text->addWidget(field);
    } else {
        auto* title = new BrowserPlainTextButton(entry.title, systemFont(11, QFont::Medium), row);
        connect(title, &QAbstractButton::clicked, this, [this, id] {
            m_sessions.select(id);
            m_dismiss();
        });
        row->title = title;
        text->addWidget(title);
    }
    auto* second = new QHBoxLayout;
    second->setSpacing(4);
    // A long account name gives way to the status, elided with the whole name in its tooltip.
    const QString name = account(entry);
    const QString shownName = QFontMetrics(systemFont(9)).elidedText(name, Qt::ElideRight, 150);
    row->account = new BrowserToneLabel(shownName, systemFont(9), BrowserToneLabel::Tone::faint, row);
    if (shownName != name)
        row->account->setToolTip(plainTooltip(name));
    second->addWidget(row->account);
    row->status = new BrowserSessionStatus(m_sessions.session(id), current, entry.updated, m_sessions.now, row);
    second->addWidget(row->status);
    second->addStretch(0);
    text->addLayout(second);
    line->addLayout(text, 1);

    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(0);
    // The question takes the place of pencil and trash, and a row being renamed has neither. A row
    // can thus be renamed or asked about, not both, though one row may be in rename while another
    // asks.
    if (m_deleting == id) {
        row->deleteQuestion
            = new BrowserToneLabel(QStringLiteral("Delete?"), systemFont(10), BrowserToneLabel::Tone::primary, row);
        trailing->addWidget(row->deleteQuestion);
        trailing->addSpacing(4);
        auto* yes = new BrowserPlainTextButton(QStringLiteral("Yes"), systemFont(10), row);
        yes->setTint(TintColor::red);
        connect(yes, &QAbstractButton::clicked, this, [this, id] {
            m_sessions.remove(id);
            setDeleting(std::nullopt);
        });
        row->yes = yes;
        trailing->addWidget(yes);
        trailing->addSpacing(6);
        auto* no = new BrowserPlainTextButton(QStringLiteral("No"), systemFont(10), row);
        connect(no, &QAbstractButton::clicked, this, [this] { setDeleting(std::nullopt); });
        row->no = no;
        trailing->addWidget(no);
    } else if (m_renaming != id) {
        auto* pencil = new SessionSymbolButton(QStringLiteral("pencil"), QStringLiteral("Rename"), row);
        // Captures the whole entry because startRename needs its title as the starting text as
        // well as its id.
        connect(pencil, &QAbstractButton::clicked, this, [this, entry] { startRename(entry); });
        auto* trash = new SessionSymbolButton(QStringLiteral("trash"), QStringLiteral("Delete"), row);
        connect(trash, &QAbstractButton::clicked, this, [this, id] { setDeleting(id); });
        for (QAbstractButton* button :
            { static_cast<QAbstractButton*>(pencil), static_cast<QAbstractButton*>(trash) }) {
            QSizePolicy kept = button->sizePolicy();
            // Without the retained size, the title column would narrow each time the buttons
            // appear, and a long title would be elided anew under the pointer.
            kept.setRetainSizeWhenHidden(true);
            button->setSizePolicy(kept);
            button->setVisible(false);
        }
        row->pencil = pencil;
        row->trash = trash;
        trailing->addWidget(pencil);
        trailing->addSpacing(8);
        trailing->addWidget(trash);
    }
    line->addLayout(trailing);
    // A rebuild may happen while the pointer rests on the list, so the new row takes over the
    // remembered hover at once instead of waiting for an enter event.
    row->setHovered(m_hovered == id);
    return row;
}

void BrowserSessionPicker::setHovered(const QUuid& id, bool hovered)
{
    // A leave counts only for the row that is still the hovered one. If the pointer enters B
    // before A reports its leave, m_hovered is already B, and A's late report doesn't clear it.
    if (hovered)
        m_hovered = id;
    else if (m_hovered == id)
        m_hovered.reset();
    for (BrowserSessionRow* each : m_rows)
        each->setHovered(m_hovered == each->id);
}

void BrowserSessionPicker::startRename(const BrowserAgentSessions::Entry& entry)
{
    // The text, the row and the focus request must be set before rebuild(), which creates the
    // field from them.
    m_renameText = entry.title;
    m_renaming = entry.id;
    m_renameFocused = true;
    rebuild();
}

void BrowserSessionPicker::commitRename(const QUuid& id)
{
    // The rename ends before the store is told, because a change signal from the store rebuilds
    // the list at once and would otherwise bring the field back. The rebuild at the end removes
    // the field even if the store reports no change.
    const QString typed = m_renameText;
    m_renaming.reset();
    m_sessions.rename(id, typed);
    rebuild();
}

void BrowserSessionPicker::cancelRename()
{
    // The typed text is simply left behind; startRename overwrites it before a field shows it
    // again.
    m_renaming.reset();
    rebuild();
}

void BrowserSessionPicker::setDeleting(std::optional<QUuid> id)
{
    // One optional holds the question, so asking about another row withdraws the first, and an
    // empty value withdraws it altogether.
    m_deleting = id;
    rebuild();
}

} // namespace mirovanti
