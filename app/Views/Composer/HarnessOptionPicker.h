#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace mirovanti {

// A short list of choices for a popover: a title, one row per option with a
// tinted symbol, label and detail, a check mark on the current choice and an
// optional footnote. It reports the clicked id and keeps no choice of its own.
class HarnessOptionPicker : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString id;
        QString label;
        QString detail;
        QString symbol;
        QColor tint;
    };

    HarnessOptionPicker(QString title, std::vector<Option> options, QString selectedID,
                        std::function<void(const QString&)> select, std::optional<QString> footnote,
                        QWidget* parent = nullptr);

    const std::optional<QString>& hovered() const { return m_hovered; }
    // The row of an option, for tests and keyboard users.
    QWidget* row(const QString& id) const;

private:
    friend class HarnessOptionRow;
    void setHovered(const std::optional<QString>& id);
    void leave(const QString& id);

    std::vector<Option> m_options;
    QString m_selectedID;
    std::function<void(const QString&)> m_select;
    std::optional<QString> m_hovered;
    std::vector<QWidget*> m_rows;
};

} // namespace mirovanti
