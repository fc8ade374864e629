/*
 * Shows a session's open questions one at a time and sends the answers back. The dock watches the
 * session and makes a card for the first open question; the card keeps its progress in m_state,
 * and clicks, keys and typing change that state before refresh() copies it to the widgets. When a
 * step yields finished answers, the card passes them to the callback the dock gave it, which hands
 * them to the session if the question is still open. Height requests travel the other way, from a
 * row through the card to the dock, which places its cards by hand and fades them in and out.
 */
#include "app/Views/Transcript/UserQuestionCard.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Widgets/SearchWell.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace mirovanti {

namespace {

constexpr int questionRowPaddingX = 8;
constexpr int questionRowPaddingY = 6;

// One option: its number, label and description, a check mark when chosen.
class QuestionOptionRow : public PlainButton {
public:
    QuestionOptionRow(int index, const UserQuestionRequest::Question::Option& option, TintColor tint, QWidget* parent)
        : PlainButton(parent), m_index(index), m_option(option), m_tint(tint)
    {
        // paintEvent draws the label from m_option, not from this text.
        setText(option.label);
        setAccessibleName(option.label);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        update();
    }
    bool isChosen() const { return m_chosen; }

    bool hasHeightForWidth() const override { return true; }
    // Uses the width alone, so it can be asked before the row has a size. At 360 the text gets
    // 308; a label of 15 and a description of 14 then make 15 + 2 + 14 + 12 = 43.
    int heightForWidth(int width) const override
    {
        const int textWidth = std::max(1, int(textRect(width).width()));
        int height = labelHeight(textWidth);
        if (!m_option.description.isEmpty())
            height += 2 + descriptionHeight(textWidth);
        return height + 2 * questionRowPaddingY;
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = systemColor(m_tint, palette());
        // Being chosen wins over being pointed at, so a chosen row does not change its fill under
        // the pointer.
        if (m_chosen || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_chosen ? withOpacity(tint, 0.10) : withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
            painter.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        const QFont numberFont = monospacedFont(10);
        const QFont labelFont = systemFont(12, m_chosen ? QFont::Medium : QFont::Normal);
        // The number is set in a smaller face but drawn on the baseline of the label's first line,
        // so both stand on one line even when the label wraps.
        const qreal baseline = questionRowPaddingY + QFontMetricsF(labelFont).ascent();
        painter.setFont(numberFont);
        painter.setPen(m_chosen ? tint : withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
        // The index counts from 0 and the number shown from 1, which is also the digit key that
        // chooses the option.
        painter.drawText(QPointF(questionRowPaddingX, baseline), QString::number(m_index + 1));
        const QRectF text = textRect(width());
        painter.setFont(labelFont);
        painter.setPen(labelColor(LabelLevel::primary, palette()));
        // The description starts below the height measured here, so this must be the measure
        // heightForWidth uses, or the last line could fall outside the row.
        const int labelH = labelHeight(int(text.width()));
        painter.drawText(QRectF(text.left(), questionRowPaddingY, text.width(), labelH),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_option.label);
        if (!m_option.description.isEmpty()) {
            painter.setFont(systemFont(11));
            painter.setPen(labelColor(LabelLevel::secondary, palette()));
            painter.drawText(QRectF(text.left(), questionRowPaddingY + labelH + 2, text.width(),
                                    descriptionHeight(int(text.width()))),
                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_option.description);
        }
        if (m_chosen)
            ComposerStyle::drawSymbol(painter,
                                      QRectF(width() - questionRowPaddingX - 10, questionRowPaddingY, 10,
                                             QFontMetricsF(labelFont).height()),
                                      QStringLiteral("checkmark"), 10, tint, this);
    }

private:
    // Keeps 26 free at each side: 8 of padding, 10 for the number or the check mark, and a gap of
    // 8. The right side is kept free even without a check mark, so choosing a row does not wrap
    // its text anew.
    QRectF textRect(int width) const
    {
        const qreal left = questionRowPaddingX + 10 + 8;
        const qreal right = questionRowPaddingX + 10 + 8;
        return {left, 0, std::max(width - left - right, 1.0), qreal(height())};
    }
    // Measures in the medium weight even while the label is drawn in the normal one, so that
    // choosing an option cannot change the row's height. The 100000 is just a height that wrapped
    // text will not reach.
    int labelHeight(int width) const
    {
        return QFontMetrics(systemFont(12, QFont::Medium))
            .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, m_option.label)
            .height();
    }
    int descriptionHeight(int width) const
    {
        return QFontMetrics(systemFont(11))
            .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, m_option.description)
            .height();
    }

    int m_index;
    UserQuestionRequest::Question::Option m_option;
    TintColor m_tint;
    bool m_chosen = false;
};

// "Something else…": a pencil and a borderless field.
class QuestionOtherRow : public QWidget {
public:
    QuestionOtherRow(TintColor tint, QWidget* parent) : QWidget(parent), m_tint(tint), m_field(new QLineEdit(this))
    {
        makeClearField(*m_field);
        m_field->setFont(systemFont(12));
        m_field->setPlaceholderText(QStringLiteral("Something else\u2026"));
        m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
        // Fixed once from the field's font, so the font has to be set first: a line height of 15
        // gives 15 + 12 + 4 = 31.
        setFixedHeight(int(std::ceil(QFontMetricsF(m_field->font()).height())) + 2 * questionRowPaddingY + 4);
        applyColors();
    }
    QLineEdit* field() const { return m_field; }
    void setInUse(bool inUse)
    {
        m_inUse = inUse;
        update();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // The guard ignores a palette change that reaches the row while it is itself writing
        // colours, which would otherwise start the same work again.
        if (event->type() == QEvent::PaletteChange && !m_applying)
            applyColors();
        QWidget::changeEvent(event);
    }
    void resizeEvent(QResizeEvent*) override
    {
        // The left inset of 26 lines the field up with the option texts above. On the right the
        // padding of 8 is enough, as this row has no check mark.
        const int left = questionRowPaddingX + 10 + 8;
        m_field->setGeometry(left, 0, width() - left - questionRowPaddingX, height());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = systemColor(m_tint, palette());
        if (m_inUse) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(tint, 0.10));
            painter.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        ComposerStyle::drawSymbol(painter, QRectF(questionRowPaddingX, 0, 10, height()), QStringLiteral("pencil"), 9,
                                  m_inUse ? tint : withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65), this);
    }

private:
    void applyColors()
    {
        m_applying = true;
        // Starts from the field's own palette and replaces two roles. Colours set this way no
        // longer follow the parent, which is why changeEvent has to set them again.
        QPalette colors = m_field->palette();
        colors.setColor(QPalette::PlaceholderText, withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
        colors.setColor(QPalette::Text, labelColor(LabelLevel::primary, palette()));
        m_field->setPalette(colors);
        m_applying = false;
    }

    TintColor m_tint;
    QLineEdit* m_field;
    bool m_inUse = false;
    bool m_applying = false;
};

} // namespace

UserQuestionCard::UserQuestionCard(UserQuestionRequest request, TintColor tint, Submit submit, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(request))
    , m_tint(tint)
    , m_submit(std::move(submit))
    , m_column(new QVBoxLayout(this))
    , m_header(new ComposerText(QString(), systemFont(9.5, QFont::DemiBold),
                                [tint](const QWidget* w) { return systemColor(tint, w->palette()); }))
    , m_multiNote(new ComposerText(QStringLiteral("\u00b7 choose any"), systemFont(10),
                                   [](const QWidget* w) { return withOpacity(labelColor(LabelLevel::secondary, w->palette()), 0.65); }))
    , m_position(new ComposerText(QString(), monospacedFont(10),
                                  [](const QWidget* w) { return withOpacity(labelColor(LabelLevel::secondary, w->palette()), 0.65); }))
    , m_question(new ComposerText(QString(), systemFont(13, QFont::Medium), ComposerStyle::primary))
    , m_rows(new QWidget)
    , m_hint(new ComposerText(QString(), systemFont(10),
                              [](const QWidget* w) { return withOpacity(labelColor(LabelLevel::secondary, w->palette()), 0.65); }))
    , m_back(new PlainTextButton(QStringLiteral("Back"), {}, false, this))
    , m_forward(new TintCapsuleButton(tint, this))
{
    // The card takes the keyboard focus itself, so that digits and Return reach keyPressEvent
    // without a field being active.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont headerFont = m_header->font();
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_header->setFont(headerFont);
    m_question->setWrapping(true);

    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(m_header);
    heading->addWidget(m_multiNote);
    heading->addStretch(1);
    heading->addWidget(m_position);
    // The labels were made without a parent; adding the row to the card's layout makes them
    // children of the card, which then owns them.
    m_column->addLayout(heading);
    m_column->addWidget(m_question);
    // This layout has to exist before the first refresh(), because buildPage() fetches it from
    // m_rows to add the options.
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    m_column->addWidget(m_rows);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addWidget(m_hint);
    footer->addStretch(1);
    footer->addWidget(m_back);
    footer->addWidget(m_forward);
    m_column->addLayout(footer);

    connect(m_back, &QAbstractButton::clicked, this, [this] {
        m_state.back();
        // The focus moves to the card before refresh() deletes the old page's rows, one of which
        // may hold it.
        focusCard();
        refresh();
    });
    connect(m_forward, &QAbstractButton::clicked, this, &UserQuestionCard::advance);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Comes last, since it builds the first page and fills the labels and buttons made above.
    refresh();
}

QString UserQuestionCard::headerText() const
{
    return m_header->text();
}

QString UserQuestionCard::hintText() const
{
    return m_hint->text();
}

QString UserQuestionCard::positionText() const
{
    // Asks whether the label would show inside the card, so the answer is right even while the
    // card itself is not on screen.
    return m_position->isVisibleTo(this) ? m_position->text() : QString();
}

// Replaces the rows when the page number has changed and otherwise leaves them alone. This lets
// refresh() run on each keystroke without destroying the field being typed in, along with its
// cursor.
void UserQuestionCard::buildPage()
{
    if (m_builtPage == m_state.page())
        return;
    m_builtPage = m_state.page();
    qDeleteAll(m_options);
    m_options.clear();
    // The field is a child of this row and is deleted with it, so m_other just needs resetting.
    // Both pointers stay null when there is no current question, and the other methods check for
    // that.
    delete m_otherRow;
    m_otherRow = nullptr;
    m_other = nullptr;
    const auto* question = m_state.current();
    if (!question)
        return;
    // A deleted widget leaves its layout by itself, so the layout is empty again here and the new
    // rows appear in the order they are added, with the free text last.
    auto* rows = static_cast<QVBoxLayout*>(m_rows->layout());
    for (int index = 0; index < int(question->options.size()); ++index) {
        auto* row = new QuestionOptionRow(index, question->options[std::size_t(index)], m_tint, m_rows);
        connect(row, &QAbstractButton::clicked, this, [this, index] { choose(index); });
        rows->addWidget(row);
        m_options << row;
    }
    auto* other = new QuestionOtherRow(m_tint, m_rows);
    rows->addWidget(other);
    m_otherRow = other;
    m_other = other->field();
    // Brings back what was typed on this page before. QLineEdit sends textEdited for typing only,
    // so this does not count as an edit.
    m_other->setText(m_state.typed());
    connect(m_other, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.editOther(text);
        refresh();
    });
    connect(m_other, &QLineEdit::returnPressed, this, &UserQuestionCard::advance);
}

// The one place where the state is copied to the widgets; it has to follow each change of m_state.
// The page is built first, because the loops below work on its rows.
void UserQuestionCard::refresh()
{
    buildPage();
    const auto* question = m_state.current();
    m_header->setText(m_state.header());
    m_multiNote->setVisible(question && question->multiSelect);
    const auto position = m_state.position();
    m_position->setVisible(position.has_value());
    m_position->setText(position.value_or(QString()));
    m_question->setText(question ? question->question : QString());
    for (int index = 0; index < m_options.size(); ++index)
        static_cast<QuestionOptionRow*>(m_options[index])->setChosen(m_state.isChosen(index));
    if (m_otherRow)
        static_cast<QuestionOtherRow*>(m_otherRow)->setInUse(m_state.usesOther());
    m_hint->setText(m_state.hint());
    m_back->setVisible(m_state.page() >= 1);
    m_forward->setText(m_state.forwardLabel());
    m_forward->setEnabled(m_state.isAnswered());
    m_forward->updateGeometry();
    updateGeometry();
    update();
}

void UserQuestionCard::focusCard()
{
    setFocus(Qt::OtherFocusReason);
}

// Empty answers mean that more is needed, and then nothing is sent. A card made without a callback
// is allowed too.
void UserQuestionCard::submitIfDone(const std::optional<UserQuestionRequest::Answers>& answers)
{
    if (answers && m_submit)
        m_submit(*answers);
}

// Taking the focus out of the text field makes the digit keys choose options again. The answers go
// out last, after the card has been drawn in its new state, because the callback reaches the
// session and the dock reacts to the session's changes.
void UserQuestionCard::choose(int option)
{
    focusCard();
    const auto answers = m_state.choose(option);
    refresh();
    submitIfDone(answers);
}

void UserQuestionCard::advance()
{
    // The page is remembered so that the focus moves only on a real page change. If the step stays
    // on the same page, someone typing in the field keeps the cursor there.
    const int page = m_state.page();
    const auto answers = m_state.advance();
    if (m_state.page() != page)
        focusCard();
    refresh();
    submitIfDone(answers);
}

void UserQuestionCard::keyPressEvent(QKeyEvent* event)
{
    const bool typing = m_other && m_other->hasFocus();
    const auto* question = m_state.current();
    const int key = event->key();
    // Key 3 needs at least three options and chooses index 2; with two options it falls through to
    // the base class. Options after the fourth have no key. While the field has the focus, digits
    // are text.
    if (!typing && key >= Qt::Key_1 && key <= Qt::Key_4 && question && int(question->options.size()) >= key - Qt::Key_0) {
        choose(key - Qt::Key_1);
        event->accept();
        return;
    }
    // With the field in use, Return is left to its returnPressed signal, which is connected to
    // advance() as well.
    if (!typing && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        advance();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool UserQuestionCard::event(QEvent* event)
{
    // The dock has no layout that would notice a new height of the card, so updateGeometry is what
    // makes Qt send the dock a LayoutRequest of its own.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return handled;
}

int UserQuestionCard::heightForWidth(int width) const
{
    return layoutHeightForWidth(*m_column, width);
}

void UserQuestionCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A new card takes the keyboard as soon as it appears, so a question can be answered without a
    // click.
    focusCard();
}

void UserQuestionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box(rect());
    // Two coats: the second fill is at 3.5 % and would let whatever lies behind show through
    // without the first. The first has no border, so the outline is not drawn twice.
    paintRoundedCard(painter, box, 6, appSurface(colorScheme(palette())), QColor(), 0);
    paintRoundedCard(painter, box, 6, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035), withOpacity(labelColor(LabelLevel::primary, palette()), 0.09));
}

// ---- dock ------------------------------------------------------------------------------------

UserQuestionDock::UserQuestionDock(HarnessSession& session, TintColor tint, QWidget* parent)
    : QWidget(parent), m_session(session), m_tint(tint), m_transition(new QVariantAnimation(this))
{
    m_transition->setDuration(150);
    m_transition->setEasingCurve(QEasingCurve::OutCubic);
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this] { place(); });
    connect(m_transition, &QVariantAnimation::finished, this, [this] {
        // m_leaving turns null by itself when the card is deleted, so the place() and
        // updateGeometry() that follow count the remaining card alone.
        delete m_leaving;
        place();
        updateGeometry();
    });
    connect(&session, &HarnessSession::changed, this, &UserQuestionDock::observe);
    // The dock holds a plain reference to the session, so it goes away together with it.
    connect(&session, &QObject::destroyed, this, &QObject::deleteLater);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A question may already be open when the dock is made, and no signal would report it.
    observe();
}

// The session's signal covers many kinds of change, so the id of the first question decides
// whether anything happens; with the same id the card keeps its page and typed text. With A and B
// open, A's card is shown; once A is gone, it starts leaving and B's card arrives.
void UserQuestionDock::observe()
{
    const auto& questions = m_session.userQuestions();
    const std::optional<QString> first = questions.empty() ? std::nullopt : std::optional(questions.front().id);
    if (first == m_shownID)
        return;
    m_shownID = first;
    // At most two cards exist. If a question changes during a fade, the card already leaving is
    // dropped at once and the one just arriving becomes the leaving one.
    delete m_leaving;
    m_leaving = m_card;
    m_card = nullptr;
    if (first) {
        const QString id = *first;
        // The callback belongs to the card, so it holds the session weakly and checks it before
        // use.
        QPointer<HarnessSession> session(&m_session);
        m_card = new UserQuestionCard(questions.front(), m_tint, [session, id](const UserQuestionRequest::Answers& answers) {
            // A question answered meanwhile is not answered again.
            if (!session)
                return;
            const auto& open = session->userQuestions();
            if (std::any_of(open.begin(), open.end(), [&](const UserQuestionRequest& q) { return q.id == id; }))
                session->answerQuestion(id, answers);
        }, this);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_card->show();
    }
    // Stopping first makes the motion run from 0 again even when the last one has not ended.
    // Cutting it short does not send finished, which is why the older card is deleted above.
    m_transition->stop();
    m_transition->start();
    place();
    updateGeometry();
}

void UserQuestionDock::place()
{
    // The arriving card fades in from the bottom edge; the leaving one fades out towards it.
    const qreal progress = m_transition->state() == QAbstractAnimation::Running ? m_transition->currentValue().toReal()
                                                                                  : 1.0;
    const auto setCard = [this](UserQuestionCard* card, qreal shown) {
        if (!card)
            return;
        const int height = card->heightForWidth(width());
        // At a progress of 0.25 the arriving card is at opacity 0.25 and 9 below its place, the
        // leaving one at 0.75 and 3 below.
        card->setGeometry(0, int((1 - shown) * 12), width(), height);
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect());
        if (shown >= 1) {
            // Setting no effect deletes the old one, so a card at rest is painted directly and not
            // through an offscreen picture.
            card->setGraphicsEffect(nullptr);
            return;
        }
        if (!effect) {
            effect = new QGraphicsOpacityEffect(card);
            card->setGraphicsEffect(effect);
        }
        effect->setOpacity(shown);
    };
    setCard(m_card, progress);
    setCard(m_leaving, 1 - progress);
    if (m_leaving && progress >= 1)
        m_leaving->hide();
}

// Takes the taller of the two cards during a change: 180 arriving and 220 leaving give 224, then
// 184 once the old card is gone. Without a visible card the height is 0, without the margin of 4,
// so the dock takes up no room.
int UserQuestionDock::heightForWidth(int width) const
{
    int height = 0;
    for (const UserQuestionCard* card : {m_card.data(), m_leaving.data()})
        if (card && card->isVisibleTo(this))
            height = std::max(height, card->heightForWidth(width));
    return height > 0 ? height + 4 : 0;
}

QSize UserQuestionDock::sizeHint() const
{
    // Before the first layout the dock has no width to measure at, so 480 stands in for it.
    const int width = this->width() > 0 ? this->width() : 480;
    return {width, heightForWidth(width)};
}

bool UserQuestionDock::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // Reached when a card's height changes, for example on another page; the card is resized
        // here and the new height is then passed on to the dock's parent.
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void UserQuestionDock::resizeEvent(QResizeEvent*)
{
    place();
}

} // namespace mirovanti
