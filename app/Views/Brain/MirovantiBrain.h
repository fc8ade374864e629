#pragma once

#include <QAbstractButton>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace mirovanti {

class BrainLibrary;
class BrainMap;
class BrainModel;
class SwitchButton;

// The capsule button of the brain window's title row: a symbol and an
// optional title, fading brighter while the pointer is over it.
class BrainHeaderButton : public QAbstractButton {
public:
    BrainHeaderButton(const QString& label, const QString& symbol, const QString& help, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // How far the colours have gone towards their hover look, 0 to 1.
    qreal hoverAmount() const { return m_hoverAmount; }
    QVariantAnimation* hoverFade() const { return m_hoverFade; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    QString m_symbol;
    QVariantAnimation* m_hoverFade;
    qreal m_hoverAmount = 0;
};

// The "Mirovanti Brain" window of one project: the brain map and the models
// library side by side from 1100 points of width, else stacked in a scroll
// area with the library folded away, under a title row with the
// run-everything-on-agy switch, Reset and Close. Every change goes through
// the role model at once; the view keeps only its two flags.
class MirovantiBrain : public QWidget {
    Q_OBJECT
public:
    // Without `accounts` the accounts windows open by identifier; without a
    // model the view makes the project's own.
    MirovantiBrain(const QUuid& projectID, std::function<void()> dismiss,
                   std::function<void(const QString&)> accounts = {}, QWidget* parent = nullptr);
    MirovantiBrain(const QUuid& projectID, std::function<void()> dismiss, std::function<void(const QString&)> accounts,
                   std::unique_ptr<BrainModel> model, QWidget* parent = nullptr);
    ~MirovantiBrain() override;

    static constexpr int wideWidth = 1100;

    BrainModel& model() const { return *m_model; }
    BrainMap* map() const { return m_map; }
    BrainLibrary* library() const { return m_library; }
    QWidget* mapColumn() const { return m_mapColumn; }
    bool isWide() const { return m_wide; }
    bool libraryOpen() const { return m_libraryOpen; }
    QAbstractButton* libraryToggle() const { return m_toggle; }
    // The stacked library's fold after a toggle.
    QVariantAnimation* libraryFold() const { return m_fold; }
    SwitchButton* agyOnlySwitch() const { return m_agyOnly; }
    // Why the main conversation did not follow the switch; hidden when it did.
    QLabel* agyOnlyRefusal() const { return m_refusal; }
    QAbstractButton* resetButton() const { return m_reset; }
    QLabel* titleLabel() const { return m_title; }
    QAbstractButton* closeButton() const { return m_close; }
    QString subtitle() const;
    QString hint() const;
    QScrollArea* stack() const { return m_stack; }
    // The reset confirmation while it is up.
    QMessageBox* resetConfirmation() const { return m_confirmation; }

    static QString agyOnlyExplanation();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void arrange();
    void foldControls();
    void follow();
    void setLibraryOpen(bool open, bool animated);
    void placeLibrary();
    void confirmReset();
    bool onBackdrop(QPoint point) const;

    QUuid m_projectID;
    std::function<void()> m_dismiss;
    std::function<void(const QString&)> m_accounts;
    std::unique_ptr<BrainModel> m_model;
    QVBoxLayout* m_outer;
    QWidget* m_header;
    QLabel* m_title;
    QHBoxLayout* m_titleRow;
    QHBoxLayout* m_foldedRow;
    QWidget* m_controls;
    bool m_controlsFolded = false;
    QLabel* m_subtitle;
    QLabel* m_refusal;
    SwitchButton* m_agyOnly;
    QLabel* m_agyLabel;
    QAbstractButton* m_reset;
    QAbstractButton* m_close;
    QWidget* m_wideRow;
    QScrollArea* m_stack;
    QWidget* m_stackContent;
    QWidget* m_mapColumn;
    BrainMap* m_map;
    QLabel* m_hint;
    BrainLibrary* m_library;
    QAbstractButton* m_toggle;
    QMessageBox* m_confirmation = nullptr;
    QVariantAnimation* m_fold;
    // How much of the stacked library shows, 0 folded to 1 unfolded.
    qreal m_unfolded = 0;
    bool m_wide = true;
    bool m_arranged = false;
    bool m_libraryOpen = false;
    bool m_backdropPressed = false;
};

} // namespace mirovanti
