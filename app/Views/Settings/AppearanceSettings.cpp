/*
 * Edits the appearance, terminal font, font size and reading emphasis, and passes related setting
 * changes on to the terminals and the section wheel. The controls write to the shared AppSettings,
 * except for reading emphasis, which goes to Defaults under its own key. The show methods load
 * stored values into the controls, first at construction and later through settingChanged. That
 * handler also does the follow-up work outside the pane, so a change made elsewhere has the same
 * effect as one made here.
 */
#include "app/Views/Settings/AppearanceSettings.h"

#include "core/Foundation/Defaults.h"
#include "app/Models/AppSettings.h"
#include "app/SectionWheel/SectionWheelController.h"
#include "app/Style/AppFonts.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Widgets/SegmentedControl.h"
#include "app/Widgets/SwitchButton.h"

#include <QComboBox>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

const QString kReadingEmphasisKey = QStringLiteral("readingEmphasis");

} // namespace

AppearanceSettings::AppearanceSettings(const QStringList& fonts, QWidget* parent)
    : SettingsForm(parent)
{
    AppSettings& settings = AppSettings::shared();
    auto* card = new SettingsCard;

    m_appearance = new SegmentedControl({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")});
    m_appearance->setAccessibleName(QStringLiteral("Appearance"));
    m_appearance->setFixedWidth(180);
    // The segment index picks the enum case, so the segments must stay in the order of
    // AppAppearance: index 2, Dark, takes the third case. The name is stored before
    // applyAppAppearance is called, since that call is given no argument to go by.
    connect(m_appearance, &SegmentedControl::activated, this, [](int index) {
        AppSettings& settings = AppSettings::shared();
        settings.setAppAppearanceName(toString(allCases<AppAppearance>().at(index)));
        settings.applyAppAppearance();
    });
    card->addWidget(new SettingsRow(QStringLiteral("Appearance"), {}, false, m_appearance));

    m_font = new QComboBox;
    m_font->setAccessibleName(QStringLiteral("Font"));
    m_font->addItems(fonts);
    // A stored family that is not offered selects nothing; say what the terminals use instead.
    m_font->setPlaceholderText(QFontInfo(settings.nsFont()).family());
    m_font->setFixedWidth(180);
    connect(m_font, &QComboBox::activated, this,
            [this](int index) { AppSettings::shared().setFontName(m_font->itemText(index)); });
    card->addWidget(new SettingsRow(QStringLiteral("Font"), {}, false, m_font));

    auto* emphasis = new QWidget;
    auto* emphasisColumn = new QVBoxLayout(emphasis);
    emphasisColumn->setContentsMargins(0, 0, 0, 0);
    emphasisColumn->setSpacing(4);
    m_emphasis = new SwitchButton(QStringLiteral("Reading emphasis"));
    // With no stored value the switch starts off. It is set before the handler is connected, so
    // loading it writes nothing to Defaults. No show method reloads this switch later.
    m_emphasis->setChecked(Defaults::standard().storedBool(kReadingEmphasisKey).value_or(false));
    connect(m_emphasis, &QAbstractButton::toggled, this,
            [](bool on) { Defaults::standard().setValue(kReadingEmphasisKey, on); });
    emphasisColumn->addWidget(m_emphasis, 0, Qt::AlignRight);
    QLabel* emphasisCaption = settingsCaption(QStringLiteral("Sets the first letters of each word heavier in replies."));
    emphasisCaption->setWordWrap(false);
    emphasisColumn->addWidget(emphasisCaption, 0, Qt::AlignRight);
    card->addWidget(new SettingsRow(QStringLiteral("Reading emphasis"), {}, false, emphasis));

    auto* size = new QWidget;
    auto* sizeRow = new QHBoxLayout(size);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(12);
    m_size = new QSlider(Qt::Horizontal);
    m_size->setAccessibleName(QStringLiteral("Size"));
    // A new slider stands at 0, so setting this range moves it to 9 and emits valueChanged. The
    // handler is connected further down for that reason: connected earlier, it would overwrite the
    // stored size with 9.
    m_size->setRange(9, 24);
    m_size->setSingleStep(1);
    m_size->setPageStep(1);
    m_size->setFixedWidth(160);
    connect(m_size, &QSlider::valueChanged, this, [](int points) { AppSettings::shared().setFontSize(points); });
    sizeRow->addWidget(m_size);
    m_sizeLabel = new QLabel;
    m_sizeLabel->setFont(monospacedFont(12));
    m_sizeLabel->setFixedWidth(42);
    m_sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sizeRow->addWidget(m_sizeLabel);
    card->addWidget(new SettingsRow(QStringLiteral("Size"), {}, true, size));
    addSection(card);

    showAppearance();
    showFont();
    showSize();
    connect(&settings, &AppSettings::changed, this, &AppearanceSettings::settingChanged);
}

void AppearanceSettings::showAppearance()
{
    // Any text that is no appearance shows as System.
    const auto appearance = enumFromString<AppAppearance>(AppSettings::shared().appAppearanceName());
    // The enum value serves as the segment index, the reverse of the lookup made when a segment is
    // picked. Both depend on the same order of cases.
    m_appearance->setCurrentIndex(int(appearance.value_or(AppAppearance::system)));
}

void AppearanceSettings::showFont()
{
    const QSignalBlocker quiet(m_font);
    const AppSettings& settings = AppSettings::shared();
    // A stored family not offered shows, as a value, the one the terminals use instead; the grey hint is left
    // for when that one is not offered either.
    const int stored = m_font->findText(settings.fontName());
    // Two lookups are tried in turn: the stored name, then the family Qt resolves for the terminal
    // font. If neither is in the list, findText gives -1 and the placeholder shows.
    m_font->setCurrentIndex(stored >= 0 ? stored : m_font->findText(QFontInfo(settings.nsFont()).family()));
}

void AppearanceSettings::showSize()
{
    // The size is stored as a fraction but shown in whole points, cut rather than rounded: 13.7
    // puts the slider at 13 and the label at \"13 pt\".
    const double points = AppSettings::shared().fontSize();
    // Without the blocker, setValue would write the cut or clamped number back. A stored 30 leaves
    // the slider at its maximum of 24, while the label still says \"30 pt\" and the setting stays
    // 30.
    const QSignalBlocker quiet(m_size);
    m_size->setValue(int(points));
    m_sizeLabel->setText(QStringLiteral("%1 pt").arg(qint64(points)));
}

void AppearanceSettings::settingChanged(const QString& key)
{
    if (key == QLatin1String("appAppearance")) {
        showAppearance();
    } else if (key == QLatin1String("notchSwitcher")) {
        // The setting is read again here because the signal carries only the key, and the new
        // value decides between installing and uninstalling.
        if (AppSettings::shared().sectionWheel())
            SectionWheelController::shared().install();
        else
            SectionWheelController::shared().uninstall();
    } else if (key == QLatin1String("fontName") || key == QLatin1String("fontSize") || key == QLatin1String("themeName")
               || key == QLatin1String("useMetalRenderer") || key == QLatin1String("terminalUsesAppBackground")) {
        // The five keys in this branch all end in a refresh of every terminal. Only the font name
        // and the font size also have a control here to reload.
        if (key == QLatin1String("fontName"))
            showFont();
        if (key == QLatin1String("fontSize"))
            showSize();
        TerminalRegistry::shared().applyAppearanceToAll();
    }
}

} // namespace mirovanti
