#pragma once

// The modal panel that settings are shown in, over the main window: the
// dimmed surface with the panel in its centre, the "esc" close button of the
// panel's header and the Escape key handling. None of them knows what closing
// means: each is given the close action of its owner.

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

namespace mirovanti {

// Escape, while its view's window is key: closes the view. A settings
// panel's first Escape only ends the editing of a text field; a sheet closes
// at once, as its Cancel would. Keys elsewhere pass untouched.
class SettingsModalEscape : public QObject {
public:
    enum class Field { endsEditingFirst, closes };
    SettingsModalEscape(QWidget* view, std::function<void()> close, Field field = Field::endsEditingFirst);
    ~SettingsModalEscape() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_view;
    std::function<void()> m_close;
    Field m_field;
};

// Covers its parent: dims it and shows the content in a centred panel with a
// shadow and a fine edge. The settings' panel is at most 900 × 760 with a
// margin of 24 and closes on a click beside it or Escape; a card gives its
// own size and closes only through its own buttons. A card that changes
// height (an error line appearing) keeps its top, so its fields stay put;
// it is centred again when the surface changes size.
class SettingsModalSurface : public QWidget {
public:
    static constexpr qreal panelRadius = 14;

    struct Panel {
        // The panel's size in an area of the given size; the settings' rule when empty.
        std::function<QSize(QSize area)> size;
        bool closesBeside = true; // a click beside the panel and Escape close it
        SettingsModalEscape::Field escape = SettingsModalEscape::Field::endsEditingFirst;
    };

    SettingsModalSurface(QWidget* content, std::function<void()> close, QWidget* parent);
    SettingsModalSurface(QWidget* content, std::function<void()> close, QWidget* parent, Panel panel);

    QWidget* content() const { return m_content; }
    QRect panelRect() const;
    // The panel's size in an area of the given size.
    static QSize panelSize(QSize area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPanel();

    QWidget* m_content;
    QWidget* m_frame;
    Panel m_panel;
    std::function<void()> m_close;
    SettingsModalEscape m_escape;
    QImage m_shadow;
    bool m_pressedBeside = false;
    // Where a card's top is, in a surface of that size: it keeps it while it grows or shrinks.
    std::optional<std::pair<QSize, int>> m_cardTop;
};

// What a card shown on the surface paints under its content: the app
// surface in the panel's rounded shape, in the card's own appearance.
void paintPanelCard(QWidget& card);

// The capsule with "esc" and a cross at the end of a panel's header.
class SettingsModalCloseButton : public QAbstractButton {
public:
    explicit SettingsModalCloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mirovanti
