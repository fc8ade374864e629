/*
 * Builds a fixed-width column of choices whose rows are buttons that paint themselves. Hover is
 * shared state held by the picker: a row reports the pointer entering or leaving, the picker
 * stores the id and repaints the rows, and they read it back while painting. A click goes straight
 * to the caller's callback with the option's id. The selected id is read once, during
 * construction, so a click by itself does not move the check mark.
 */
#include "app/Views/Composer/HarnessOptionPicker.h"

#include "app/Style/ComposerStyle.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

using namespace ComposerStyle;

// One option: icon disc, label over its wrapping detail, check mark when chosen.
class HarnessOptionRow : public QAbstractButton {
public:
    HarnessOptionRow(HarnessOptionPicker* picker, HarnessOptionPicker::Option option, bool selected)
        : QAbstractButton(picker)
        , m_picker(picker)
        , m_option(std::move(option))
        , m_selected(selected)
    {
        // A click leaves keyboard focus with the widget that had it.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // The label is painted by hand and not set as button text, so assistive tools need it
        // given here.
        setAccessibleName(m_option.label);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Lets the layout ask heightForWidth() for the row's height; the fixed vertical policy
        // then holds the row to the answer.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Room for the check mark is taken off even when the row is not selected. At 280 wide this
        // gives 280 - 40 - 30 = 210, while paintEvent() has 229, or 215 when selected, so the
        // painted detail needs no more lines than were measured here.
        const int textWidth = std::max(1, width - textLeft() - 4 - 9 - 10 - 7);
        const int label = QFontMetrics(systemFont(12, QFont::Medium)).height();
        const int detail = QFontMetrics(systemFont(10))
                               .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_option.detail)
                               .height();
        // The icon disc sets the minimum of 24, and 12 is the margin of 6 above and below the
        // text. A label of 15 and a detail of 26 give 42 + 12 = 54.
        return std::max(24, label + 1 + detail) + 12;
    }
    // 280 is the picker's 292 less the list margins of 6 on both sides.
    QSize sizeHint() const override { return {280, heightForWidth(280)}; }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        m_picker->setHovered(m_option.id);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_picker->leave(m_option.id);
        QAbstractButton::leaveEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hovered = m_picker->hovered() == m_option.id;
        QColor fill = Qt::transparent;
        // Selection is tested first, so a hovered selected row keeps its tint and just deepens it.
        if (m_selected)
            fill = withOpacity(m_option.tint, hovered ? 0.22 : 0.15);
        else if (hovered)
            fill = withOpacity(primary(this), 0.07);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 7, 7);

        const QRectF icon(7, (height() - 24) / 2.0, 24, 24);
        painter.setBrush(withOpacity(m_option.tint, 0.16));
        painter.drawEllipse(icon);
        drawSymbol(painter, icon, m_option.symbol, 11, m_option.tint, this);

        const int right = width() - 7 - (m_selected ? 10 + 4 : 0);
        const QRect text(textLeft(), 6, right - textLeft() - 4, height() - 12);
        const QFont labelFont = systemFont(12, QFont::Medium);
        const int labelHeight = QFontMetrics(labelFont).height();
        const int detailHeight = QFontMetrics(systemFont(10))
                                     .boundingRect(QRect(0, 0, text.width(), 10000), Qt::TextWordWrap, m_option.detail)
                                     .height();
        // Centres label and detail as one block; the clamp keeps the label from rising above the
        // margin when the row is shorter than its text.
        const int top = text.top() + std::max(0, (text.height() - labelHeight - 1 - detailHeight) / 2);
        painter.setFont(labelFont);
        painter.setPen(primary(this));
        painter.drawText(QRect(text.left(), top, text.width(), labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         m_option.label);
        painter.setFont(systemFont(10));
        painter.setPen(secondary(this));
        painter.drawText(QRect(text.left(), top + labelHeight + 1, text.width(), detailHeight),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_option.detail);
        if (m_selected)
            drawSymbol(painter, QRectF(width() - 7 - 10, 0, 10, height()), QStringLiteral("checkmark"), 10,
                       m_option.tint, this);
    }

private:
    static int textLeft() { return 7 + 24 + 9; }

    // Also the row's parent, so the pointer stays valid for as long as the row lives.
    HarnessOptionPicker* m_picker;
    HarnessOptionPicker::Option m_option;
    bool m_selected;
};

namespace {

QWidget* optionPickerDivider(QWidget* parent)
{
    return new ComposerDivider(0.1, parent);
}

} // namespace

HarnessOptionPicker::HarnessOptionPicker(QString title, std::vector<Option> options, QString selectedID,
                                         std::function<void(const QString&)> select, std::optional<QString> footnote,
                                         QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_selectedID(std::move(selectedID))
    , m_select(std::move(select))
{
    setFixedWidth(292);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new ComposerText(title, systemFont(12, QFont::DemiBold), primary, this);
    header->setContentsMargins(0, 0, 0, 0);
    auto* headerBox = new QVBoxLayout;
    headerBox->setContentsMargins(13, 10, 13, 10);
    headerBox->addWidget(header);
    column->addLayout(headerBox);
    column->addWidget(optionPickerDivider(this));
    auto* list = new QVBoxLayout;
    list->setContentsMargins(6, 6, 6, 6);
    list->setSpacing(2);
    for (const Option& option : m_options) {
        auto* row = new HarnessOptionRow(this, option, option.id == m_selectedID);
        // The id is captured by copy. The callback is called without a test, so it must hold a
        // function.
        connect(row, &QAbstractButton::clicked, this, [this, id = option.id] { m_select(id); });
        list->addWidget(row);
        m_rows.push_back(row);
    }
    column->addLayout(list);
    if (footnote) {
        column->addWidget(optionPickerDivider(this));
        auto* note = new ComposerText(*footnote, systemFont(10), secondary, this);
        note->setWrapping(true);
        auto* noteBox = new QVBoxLayout;
        noteBox->setContentsMargins(13, 8, 13, 8);
        noteBox->addWidget(note);
        column->addLayout(noteBox);
    }
}

QWidget* HarnessOptionPicker::row(const QString& id) const
{
    // Works because m_rows was filled in the order of m_options. With duplicate ids the first row
    // is returned, and an unknown id gives null.
    for (std::size_t i = 0; i < m_options.size(); ++i)
        if (m_options[i].id == id)
            return m_rows[i];
    return nullptr;
}

void HarnessOptionPicker::setHovered(const std::optional<QString>& id)
{
    m_hovered = id;
    // Both the row losing the highlight and the one gaining it must repaint, so the whole list is
    // updated.
    for (QWidget* row : m_rows)
        row->update();
}

void HarnessOptionPicker::leave(const QString& id)
{
    // Another row may have claimed the pointer already.
    if (m_hovered == id)
        setHovered(std::nullopt);
}

} // namespace mirovanti
