#pragma once

#include <QWidget>

class QVBoxLayout;

namespace mirovanti {

// A card of the project settings: an optional title over its content on a
// faint rounded panel with a hairline border, and an optional footer.
class ProjectSettingsCard : public QWidget {
public:
    explicit ProjectSettingsCard(const QString& title = {}, const QString& footer = {}, QWidget* parent = nullptr);
    // Where the content goes.
    QVBoxLayout* content() const { return m_content; }

private:
    QVBoxLayout* m_content;
};

} // namespace mirovanti
