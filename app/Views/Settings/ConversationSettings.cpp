/*
 * Builds a settings pane whose controls are views of one model that caches the compaction limits
 * and the native-compaction flag. A user's choice goes from a control's handler into the model,
 * and the model's changed signal leads back to showModel, which redraws all the controls from the
 * model. Handlers never adjust other controls themselves, so dependent state such as greyed-out
 * rows follows from that one redraw. The redraw runs with signals blocked, which keeps it from
 * being taken for new input.
 */
#include "app/Views/Settings/ConversationSettings.h"

#include "app/Widgets/SwitchButton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>

namespace mirovanti {

namespace {

// These are the standing choices only. A stored value outside the list is merged in by choices()
// before the picker is filled, so editing the list never changes what a user already has.
const std::vector<long long> kOfferedRows {200, 400, 800, 1200};
// Decimal bytes, matching the division in bytesLabel: 1500000 reads as "1.5 MB".
const std::vector<long long> kOfferedBytes {1000000, 1500000, 3000000, 5000000};

// Fills a picker with its choices, the current one selected, without announcing it.
void fillCompactionPicker(QComboBox* picker, const std::vector<long long>& values, long long current,
                          const std::function<QString(long long)>& label)
{
    // Clearing and refilling moves the current index several times, and none of those moves is a
    // user's choice.
    const QSignalBlocker quiet(picker);
    picker->clear();
    for (long long value : values)
        picker->addItem(label(value), QVariant::fromValue(value));
    // The current value must be among the values, otherwise findData gives -1 and the picker shows
    // nothing selected. Callers ensure this by passing the result of choices().
    picker->setCurrentIndex(picker->findData(QVariant::fromValue(current)));
}

} // namespace

// The stored values are read once, here. After that the model answers from its own copies, so it
// does not notice a change to the stored values made elsewhere.
CompactionSettingsModel::CompactionSettingsModel(QObject* parent)
    : QObject(parent)
    , m_threshold(CompactionThreshold::current())
    , m_nativeEngineCompaction(CompactionThreshold::nativeEngineCompaction())
{
}

void CompactionSettingsModel::setThreshold(const CompactionThreshold& threshold)
{
    // This comparison also ends the loop of control, model and redraw: handing back the value
    // already held writes and announces nothing.
    if (threshold == m_threshold)
        return;
    // Both the copy and the stored value are updated before the signal, so a listener sees the new
    // limits whichever of the two it reads.
    m_threshold = threshold;
    CompactionThreshold::setCurrent(threshold);
    Q_EMIT changed();
}

void CompactionSettingsModel::setNativeEngineCompaction(bool on)
{
    m_nativeEngineCompaction = on;
    Q_EMIT changed();
    CompactionThreshold::setNativeEngineCompaction(on);
}

QString CompactionSettingsModel::bytesLabel(long long bytes)
{
    // Only exact multiples lose the decimal: 3000000 gives "3 MB", while 2980000 has 29 tenths and
    // a rest of 80000, rounds up to 30 and gives "3.0 MB".
    if (bytes % 1000000 == 0)
        return QStringLiteral("%1 MB").arg(bytes / 1000000);
    // One decimal as printf's "%.1f" gives it (a tie goes to the even tenth),
    // with a point whatever the locale.
    long long tenths = bytes / 100000;
    // The rest decides the rounding. 1450000 is 14 tenths with a rest of exactly 50000, and 14 is
    // even, so it stays "1.4 MB"; 1550000 is 15 tenths with the same rest and goes up to "1.6 MB".
    const long long rest = bytes % 100000;
    if (rest > 50000 || (rest == 50000 && tenths % 2 != 0))
        ++tenths;
    return QStringLiteral("%1.%2 MB").arg(tenths / 10).arg(tenths % 10);
}

// With 200, 400, 800 and 1200 offered, a current value of 600 gives 200, 400, 600, 800, 1200. An
// offered value returns the list untouched, so there are no duplicates.
std::vector<long long> ConversationSettings::choices(const std::vector<long long>& offered, long long current)
{
    if (std::find(offered.begin(), offered.end(), current) != offered.end())
        return offered;
    std::vector<long long> values = offered;
    values.push_back(current);
    std::sort(values.begin(), values.end());
    return values;
}

ConversationSettings::ConversationSettings(QWidget* parent)
    : SettingsForm(parent)
{
    auto* compact = new SettingsGroup(QStringLiteral("Compact"));
    m_offer = compact->addToggle(QStringLiteral("Offer to compact long conversations"));
    connect(m_offer, &QAbstractButton::toggled, this, [this](bool on) {
        // Each handler starts from the model's whole threshold and changes one field, because
        // setThreshold replaces all of them together.
        CompactionThreshold threshold = m_model.threshold();
        threshold.enabled = on;
        m_model.setThreshold(threshold);
    });

    auto* limitPickers = new QWidget;
    auto* limits = new QHBoxLayout(limitPickers);
    limits->setContentsMargins(0, 0, 0, 0);
    limits->setSpacing(8);
    m_rows = new QComboBox;
    m_rows->setAccessibleName(QStringLiteral("Rows"));
    m_rows->setFixedWidth(110);
    // The activated signal comes only from a user's pick, not from setCurrentIndex, and it also
    // fires when the same entry is picked again; the model then ignores the equal value.
    connect(m_rows, &QComboBox::activated, this, [this](int index) {
        CompactionThreshold threshold = m_model.threshold();
        threshold.rootRows = int(m_rows->itemData(index).toLongLong());
        m_model.setThreshold(threshold);
    });
    limits->addWidget(m_rows);
    QLabel* orLabel = settingsLabel(QStringLiteral("or"), 13, QFont::Normal, true);
    limits->addWidget(orLabel);
    m_size = new QComboBox;
    m_size->setAccessibleName(QStringLiteral("Size"));
    m_size->setFixedWidth(100);
    connect(m_size, &QComboBox::activated, this, [this](int index) {
        CompactionThreshold threshold = m_model.threshold();
        threshold.bytes = m_size->itemData(index).toLongLong();
        m_model.setThreshold(threshold);
    });
    limits->addWidget(m_size);
    m_limits = compact->addLabeled(QStringLiteral("Offer after"), limitPickers);

    m_automatic = compact->addToggle(QStringLiteral("Compact automatically"));
    connect(m_automatic, &QAbstractButton::toggled, this, [this](bool on) {
        CompactionThreshold threshold = m_model.threshold();
        threshold.automatic = on;
        m_model.setThreshold(threshold);
    });
    compact->addWidget(settingsCaption(QStringLiteral("Older messages move to the archive on disk and fold into one "
                                                      "block you can expand. The last %1 rows stay. Nothing is deleted.")
                                           .arg(120)));
    addSection(compact);

    auto* engine = new SettingsGroup(QStringLiteral("Engine"));
    m_native = engine->addToggle(QStringLiteral("Use the engine's native compaction when available"));
    connect(m_native, &QAbstractButton::toggled, this, [this](bool on) { m_model.setNativeEngineCompaction(on); });
    engine->addWidget(settingsCaption(QStringLiteral("Otherwise the engine continues in a fresh session seeded with a "
                                                     "summary; the full history stays in Mirovanti.")));
    addSection(engine);

    // The first fill has to be called by hand, since the model loaded its values in its own
    // constructor, before anything could listen.
    showModel();
    connect(&m_model, &CompactionSettingsModel::changed, this, &ConversationSettings::showModel);
}

void ConversationSettings::showModel()
{
    const CompactionThreshold threshold = m_model.threshold();
    for (const auto& [toggle, on] : {std::pair {m_offer, threshold.enabled}, {m_automatic, threshold.automatic},
                                     {m_native, m_model.nativeEngineCompaction()}}) {
        // Unlike a picker's activated, toggled also fires when code calls setChecked. Without the
        // blocker a redraw could come back through the handlers as a setting change and enter this
        // method again.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
    fillCompactionPicker(m_rows, choices(kOfferedRows, threshold.rootRows), threshold.rootRows,
                         [](long long rows) { return QStringLiteral("%1 rows").arg(rows); });
    fillCompactionPicker(m_size, choices(kOfferedBytes, threshold.bytes), threshold.bytes,
                         &CompactionSettingsModel::bytesLabel);
    // Turning the offer off greys out the limits and the automatic switch but keeps their values,
    // so turning it on again restores the earlier choices.
    m_limits->setEnabled(threshold.enabled);
    // Disabling the switch's parent widget disables everything in it, so what stands beside the
    // switch greys out too.
    m_automatic->parentWidget()->setEnabled(threshold.enabled);
}

} // namespace mirovanti
