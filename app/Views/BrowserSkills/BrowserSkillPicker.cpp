/*
 * Builds a fixed-width, searchable column of the skills that the settings leave enabled and passes
 * the clicked one to a callback. A change of the search text, the library or the disabled set runs
 * rebuild(), which replaces the rows and m_offered together so both keep the same order. Showing
 * the widget asks the library to reload. The library and the settings are held by reference, so
 * both must outlive the picker.
 */
#include "app/Views/BrowserSkills/BrowserSkillPicker.h"

#include "app/Style/ComposerStyle.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserSkills/BrowserSkillsPanel.h"
#include "app/Views/BrowserSkills/SkillFieldWell.h"
#include "app/Web/BrowserSkillSettings.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QTextLayout>
#include <QVBoxLayout>

namespace mirovanti {

using namespace ComposerStyle;

namespace {

constexpr int pickerWidth = 300;
constexpr int pickerInset = 12;
constexpr int pickerRowInset = 6;

// One skill: its name over at most two lines of its description.
class BrowserSkillPickerRow : public QAbstractButton {
public:
    BrowserSkillPickerRow(const AgentDefinition& skill, QWidget* parent)
        : QAbstractButton(parent)
        , m_name(skill.name)
        , m_description(skill.description)
    {
        setAccessibleName(skill.name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint the row when the pointer enters or leaves it, which the underMouse()
        // tint in paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The hint is for the column inside the picker's margins: 300 - 2 * 12 = 276 wide, with the
    // height that width needs.
    QSize sizeHint() const override
    {
        const int width = pickerWidth - 2 * pickerInset;
        return {width, heightForWidth(width)};
    }
    bool hasHeightForWidth() const override { return true; }
    // Must add up the same fonts, insets and 3 pixel gap that paintEvent() uses, or the text is
    // clipped. With a name 15 high and two lines spaced at 12, the row is 6 + 15 + 3 + 24 + 6 =
    // 54; without a description the gap goes too, leaving 27.
    int heightForWidth(int width) const override
    {
        const int name = QFontMetrics(systemFont(12, QFont::Medium)).height();
        const int lines = int(descriptionLines(width - 2 * pickerRowInset).size());
        const int description = lines * QFontMetrics(systemFont(10)).lineSpacing();
        return pickerRowInset + name + (lines ? 3 + description : 0) + pickerRowInset;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(primary(this), isDown() ? 0.10 : 0.06));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const QFont nameFont = systemFont(12, QFont::Medium);
        const QFontMetrics nameMetrics(nameFont);
        const int textWidth = width() - 2 * pickerRowInset;
        painter.setFont(nameFont);
        painter.setPen(primary(this));
        painter.drawText(QRect(pickerRowInset, pickerRowInset, textWidth, nameMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, nameMetrics.elidedText(m_name, Qt::ElideRight, textWidth));
        painter.setFont(systemFont(10));
        painter.setPen(withOpacity(secondary(this), 0.65));
        const QFontMetrics metrics(systemFont(10));
        // Without a description the loop below draws nothing, so the gap added here has no effect
        // and still agrees with heightForWidth().
        int y = pickerRowInset + nameMetrics.height() + 3;
        for (const QString& line : descriptionLines(textWidth)) {
            painter.drawText(QRect(pickerRowInset, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             line);
            y += metrics.lineSpacing();
        }
    }

private:
    // The description wrapped to the width, cut after two lines with an ellipsis.
    QStringList descriptionLines(int width) const
    {
        QStringList out;
        // An empty result tells heightForWidth() to leave out the gap and the description. It also
        // covers a width that the insets have used up.
        if (m_description.isEmpty() || width <= 0)
            return out;
        const QFont font = systemFont(10);
        QTextLayout layout(m_description, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before textLength() is read, since it decides where the line
            // breaks.
            line.setLineWidth(width);
            // One stored line means this is the second. If the first took characters 0 to 39,
            // everything from 40 on is elided as one string, so the ellipsis appears only when
            // that rest is too wide. simplified() folds its line breaks and runs of spaces into
            // single spaces.
            if (out.size() == 1) {
                // The second line takes the rest, elided.
                out << QFontMetrics(font).elidedText(m_description.mid(line.textStart()).simplified(), Qt::ElideRight,
                                                     width);
                break;
            }
            out << m_description.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }

    QString m_name;
    QString m_description;
};

} // namespace

BrowserSkillPicker::BrowserSkillPicker(AgentLibrary& library, BrowserSkillSettings& settings,
                                       std::function<void(const AgentDefinition&)> onPick,
                                       std::function<void()> onManage, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_settings(settings)
    , m_onPick(std::move(onPick))
{
    setFixedWidth(pickerWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(pickerInset, pickerInset, pickerInset, pickerInset);
    column->setSpacing(10);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search skills"));
    m_search->setAccessibleName(QStringLiteral("Search skills"));
    connect(m_search, &QLineEdit::textChanged, this, &BrowserSkillPicker::rebuild);
    column->addWidget(skillFieldWell(m_search, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A short list takes less height; a longer one scrolls.
    m_scroll->setMaximumHeight(220);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    m_scroll->setWidget(rows);
    rows->setAutoFillBackground(false); // the scroll area had set it: the surface shows through
    column->addWidget(m_scroll);

    column->addWidget(new ComposerDivider(0.1, this));
    // Reuses the skill row with only a name, so it has the height of a row without a description.
    // It sits outside the scroll area, so rebuild() never removes it and no search hides it.
    auto* manage = new BrowserSkillPickerRow(AgentDefinition {.name = QStringLiteral("Manage skills…")}, this);
    // The callback moves into the closure, which is its only holder, and may be empty.
    connect(manage, &QAbstractButton::clicked, this, [onManage = std::move(onManage)] {
        if (onManage)
            onManage();
    });
    column->addWidget(manage);

    connect(&library, &AgentLibrary::agentsChanged, this, &BrowserSkillPicker::rebuild);
    connect(&settings, &BrowserSkillSettings::disabledChanged, this, &BrowserSkillPicker::rebuild);
    // Has to come last, because rebuild() reads m_search, m_scroll and m_rows.
    rebuild();
}

void BrowserSkillPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a restored window, and does not
    // reload.
    if (!event->spontaneous())
        m_library.reload();
}

void BrowserSkillPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primary(this), 0.035));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

void BrowserSkillPicker::rebuild()
{
    // takeAt() hands over the layout item, which is deleted here. Its widget is hidden at once but
    // deleted later, so a rebuild reached from a row's own click does not destroy the button that
    // is still emitting.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    m_offered.clear();
    QWidget* rows = m_scroll->widget();
    for (const AgentDefinition& skill : m_library.agents()) {
        if (!m_settings.isEnabled(skill.slug) || !BrowserSkillsPanel::matches(skill, m_search->text()))
            continue;
        m_offered.push_back(skill);
        auto* row = new BrowserSkillPickerRow(skill, rows);
        // The skill is captured by copy, so the click does not depend on m_offered or on the
        // library's list staying unchanged.
        connect(row, &QAbstractButton::clicked, this, [this, skill] {
            if (m_onPick)
                m_onPick(skill);
        });
        m_rows->addWidget(row);
    }
    // With nothing to offer the scroll area disappears, leaving the search field, the divider and
    // the manage row.
    m_scroll->setVisible(!m_offered.empty());
    m_scroll->updateGeometry();
}

} // namespace mirovanti
