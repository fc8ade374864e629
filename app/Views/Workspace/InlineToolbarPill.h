#pragma once

#include <QWidget>

namespace mirovanti {

// Gives header items the pill look: a capsule on the app surface with a
// faint outline, the content padded horizontally.
class InlineToolbarPill : public QWidget {
public:
    InlineToolbarPill(QWidget* content, int horizontalPadding, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
};

} // namespace mirovanti
