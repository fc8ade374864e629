#pragma once

#include "app/Storage/StorageStore.h"
#include "core/Storage/StorageCleanup.h"

#include <QDialog>
#include <QFutureWatcher>
#include <functional>
#include <variant>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

// The one place a cleanup runs: what it is, why and how safe, exactly what
// will happen and the space it should free; then, confirmed, it runs off the
// main thread and the sheet shows the outcome or the failure in full. It
// cannot be closed while the cleanup runs; Cancel is the default button.
class StorageCleanupSheet : public QDialog {
public:
    struct Confirming {};
    struct Running {};
    struct Done {
        CleanupOutcome outcome;
    };
    struct Failed {
        QString message;
    };
    using Phase = std::variant<Confirming, Running, Done, Failed>;

    // How a confirmed cleanup runs, off the main thread; a test holds it at a gate.
    using Perform = std::function<CleanupOutcome(const CleanupAction& action, int64_t estimatedBytes)>;

    StorageCleanupSheet(PendingCleanup cleanup, StorageStore& store, QWidget* parent = nullptr, Perform perform = {});
    ~StorageCleanupSheet() override;

    // A move to the Trash, or a sequence holding one at any depth.
    static bool touchesTrash(const CleanupAction& action);
    // "Move to Trash", "Run xcrun", "Run 2 steps".
    static QString confirmTitle(const CleanupAction& action);

    const Phase& phase() const { return m_phase; }
    const PendingCleanup& cleanup() const { return m_cleanup; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* closeButton() const { return m_close; }
    // Every text the sheet shows, in order (tests).
    QStringList texts() const;
    void run();

    void reject() override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static constexpr int sheetWidth = 520;

    void showPhase();
    void addResult(QWidget* widget);

    PendingCleanup m_cleanup;
    StorageStore& m_store;
    Perform m_perform;
    Phase m_phase;
    QVBoxLayout* m_result;
    QScrollArea* m_scroll;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QPushButton* m_close;
    QFutureWatcher<CleanupOutcome> m_watcher;
};

} // namespace mirovanti
