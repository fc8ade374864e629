/*
 * Finds out which engine programs are present and lets a person tick the engines to use. The model
 * owns one installer per engine and probes them all on a worker thread, then stores the results in
 * the installers on its own thread and emits changed(). The view listens to that signal and
 * rewrites its status labels, while ticks go straight into the caller's selection list.
 * Installers, probe results, boxes and labels are matched by position, so the engine order must be
 * the same throughout. Creating the view starts no probe; that takes a call to the model's
 * refresh().
 */
#include "app/Views/Onboarding/EngineSetup.h"

#include "core/Brisenta/ExecutableLookup.h"
#include "app/Engines/EngineInstallStatus.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ProviderChipLogoView.h"
#include "app/Style/Brand.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QCheckBox>
#include <QDir>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>

namespace mirovanti {

// For gemini the program's name differs from the provider's own name; the others use toString() as
// it is.
QString EngineSetupModel::programName(HarnessProvider provider)
{
    return provider == HarnessProvider::gemini ? QStringLiteral("agy") : toString(provider);
}

// An empty probe is replaced by the default lookup. refresh() calls the probe on a worker thread,
// so a custom one must not touch widgets or other state of the main thread.
EngineSetupModel::EngineSetupModel(Probe probe, QObject* parent)
    : QObject(parent)
    , m_probe(probe ? std::move(probe) : [](HarnessProvider provider) {
        EngineStatus status;
        status.provider = provider;
        status.executable = ExecutableLookup::which(programName(provider), std::nullopt, QDir::homePath());
        return status;
    })
{
    for (const HarnessProvider provider :
        { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini }) {
        auto* installer = new EngineInstaller(provider, [provider] { return engineInstallStatus(provider); }, {}, this);
        // Every change of an engine is a change of the model.
        connect(installer, &EngineInstaller::changed, this, &EngineSetupModel::changed);
        m_engines.push_back(installer);
    }
}

std::vector<EngineStatus> EngineSetupModel::statuses() const
{
    std::vector<EngineStatus> out;
    for (const EngineInstaller* installer : m_engines)
        out.push_back(installer->status());
    return out;
}

// The flag goes up before changed() is emitted, so views can show the check at once, and a
// listener that calls refresh() again returns without starting a second one.
void EngineSetupModel::refresh()
{
    if (m_checking)
        return;
    m_checking = true;
    Q_EMIT changed();
    auto* watcher = new QFutureWatcher<std::vector<EngineStatus>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const std::vector<EngineStatus> found = watcher->result();
        // Results are assigned by index, which works because the worker goes through the engines
        // in the order the constructor used. An engine added to one list must be added to the
        // other at the same place.
        for (size_t i = 0; i < found.size() && i < m_engines.size(); ++i)
            m_engines[i]->setStatus(found[i]);
        // Lowered before the last signal; otherwise the views would redraw while isChecking() is
        // still true and stay on "Checking…" for engines that were not found.
        m_checking = false;
        Q_EMIT changed();
    });
    // The login shell's search path may take a moment to learn.
    watcher->setFuture(QtConcurrent::run([probe = m_probe] {
        std::vector<EngineStatus> found;
        for (const HarnessProvider provider :
            { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini })
            found.push_back(probe(provider));
        return found;
    }));
}

// A sign-in state that is not known counts as good enough; only a definite "no" rules an engine
// out. If the list holds only claude and only codex is found, the answer is false, as it is for an
// empty list.
bool EngineSetupModel::canContinue(const std::vector<HarnessProvider>& engines) const
{
    return std::any_of(m_engines.begin(), m_engines.end(), [&](const EngineInstaller* installer) {
        const EngineStatus& status = installer->status();
        return std::find(engines.begin(), engines.end(), status.provider) != engines.end() && status.executable
            && status.signedIn() != EngineStatus::SignIn::no;
    });
}

bool EngineSetupModel::anyBusy() const
{
    return std::any_of(
        m_engines.begin(), m_engines.end(), [](const EngineInstaller* installer) { return installer->isBusy(); });
}

namespace {

// A check box drawn the same in light and dark: a rounded square, filled
// with the accent and checked, or outlined.
class EngineSetupCheck : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

    QSize sizeHint() const override { return { 18, 18 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole widget takes clicks, since the box is painted here by hand and need not match the
    // area the platform style would test.
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centred vertically: at the hinted height of 18 the offset is (18 - 16) / 2 = 1, so the
        // box covers 1 to 17 both ways.
        const QRectF box = QRectF(0, 0, 16, 16).translated(1, (height() - 16) / 2.0);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isEnabled() ? Brand::accent : withOpacity(Brand::accent, 0.45));
            painter.drawRoundedRect(box, 4, 4);
            QPen tick(Brand::onAccent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(tick);
            painter.drawPolyline(QPolygonF(
                { box.topLeft() + QPointF(4, 8.3), box.topLeft() + QPointF(7, 11.2), box.topLeft() + QPointF(12, 5) }));
        } else {
            painter.setPen(QPen(withOpacity(primary, hasFocus() ? 0.6 : 0.35), 1));
            painter.setBrush(withOpacity(primary, 0.04));
            // Pulled in by half the pen's width, so the one-pixel outline stays within the area
            // that the filled box covers.
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
    }
};

} // namespace

// Keeps references to the model and to the caller's selection, so both must outlive the view. The
// settings flag only leaves out the title.
EngineSetupView::EngineSetupView(EngineSetupModel& model, std::vector<HarnessProvider>& selected, bool settings,
    std::function<void()> selectionChanged, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_selected(selected)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (!settings) {
        auto* title = new QLabel(QStringLiteral("Choose your engines"), this);
        title->setFont(systemFont(15, QFont::DemiBold));
        column->addWidget(title);
    }
    for (EngineInstaller* installer : model.engines()) {
        const HarnessProvider provider = installer->provider();
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* box = new EngineSetupCheck(this);
        box->setAccessibleName(label(provider));
        box->setChecked(std::find(selected.begin(), selected.end(), provider) != selected.end());
        // Connected after setChecked(), so setting the initial ticks neither rewrites the
        // selection nor calls selectionChanged.
        connect(box, &QCheckBox::toggled, this, [this, provider, selectionChanged](bool on) {
            // The list is rebuilt in the fixed engine order instead of appended to: with gemini
            // selected, ticking claude gives claude, gemini. This also removes duplicates.
            std::vector<HarnessProvider> next;
            for (const HarnessProvider engine :
                { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini })
                if (engine == provider ? on
                                       : std::find(m_selected.begin(), m_selected.end(), engine) != m_selected.end())
                    next.push_back(engine);
            m_selected = std::move(next);
            if (selectionChanged)
                selectionChanged();
        });
        auto* name = new QLabel(label(provider), this);
        name->setFont(systemFont(13, QFont::Medium));
        QLabel* status = settingsLabel({}, 12, QFont::Normal, true, this);
        row->addWidget(box);
        row->addWidget(new ProviderChipLogoView(provider, 20, this));
        row->addWidget(name);
        row->addStretch(1);
        row->addWidget(status);
        column->addLayout(row);
        m_boxes.push_back(box);
        m_statuses.push_back(status);
    }
    connect(&model, &EngineSetupModel::changed, this, &EngineSetupView::refresh);
    refresh();
}

// Uses the provider's enum value as the index, so the enum has to number the engines in the order
// the rows were built. A value past the last row makes at() throw.
QCheckBox* EngineSetupView::checkBox(HarnessProvider provider) const
{
    return m_boxes.at(size_t(provider));
}

QStringList EngineSetupView::shownStatuses() const
{
    QStringList shown;
    for (size_t i = 0; i < m_statuses.size(); ++i)
        shown << label(m_model.engines()[i]->provider()) + QStringLiteral(": ") + m_statuses[i]->text();
    return shown;
}

// The order of the tests matters. During a check an engine found earlier keeps its status, and
// only those without a program show "Checking…". An unknown sign-in state reads "Installed", in
// line with canContinue().
void EngineSetupView::refresh()
{
    for (size_t i = 0; i < m_statuses.size(); ++i) {
        const EngineStatus& status = m_model.engines()[i]->status();
        QString text;
        if (m_model.isChecking() && !status.executable)
            text = QStringLiteral("Checking…");
        else if (!status.executable)
            text = QStringLiteral("Not installed");
        else if (status.signedIn() == EngineStatus::SignIn::no)
            text = QStringLiteral("Signed out");
        else
            text = QStringLiteral("Installed");
        m_statuses[i]->setText(text);
    }
}

} // namespace mirovanti
