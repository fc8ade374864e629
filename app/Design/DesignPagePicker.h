#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class DesignPagePickerRow;

// The page pill's popover: a search field over every page of the design,
// driven by the arrows, Return and Escape or by the pointer. The query and
// the highlight live as long as the picker.
class DesignPagePicker : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString path; // "artboards/<file>.tsx"
        QString name;
        bool operator==(const Row&) const = default;
    };
    static constexpr int pickerWidth = 320;
    static constexpr int listHeightLimit = 320;

    DesignPagePicker(std::vector<Row> rows, std::optional<QString> current, std::function<void(const QString&)> choose,
                     std::function<void()> close, QWidget* parent = nullptr);

    // The rows whose name, else whose path, holds the query (trimmed of
    // spaces and tabs, lower-cased, then trimmed of slashes); all of them for
    // an empty one. Input order.
    static std::vector<Row> filter(const std::vector<Row>& rows, const QString& query);

    QLineEdit* searchField() const { return m_field; }
    int highlighted() const { return m_highlighted; }
    // The rows on screen, in order; none while nothing matches.
    const std::vector<DesignPagePickerRow*>& rowViews() const { return m_rowViews; }
    QLabel* emptyLabel() const { return m_empty; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void setHighlighted(int position);
    void move(int step);
    void submit();

    std::vector<Row> m_rows;
    std::optional<QString> m_current;
    std::function<void(const QString&)> m_choose;
    std::function<void()> m_close;
    int m_highlighted = 0;
    QLineEdit* m_field;
    QScrollArea* m_scroller;
    QWidget* m_list;
    QVBoxLayout* m_listColumn;
    QLabel* m_empty;
    std::vector<DesignPagePickerRow*> m_rowViews;
};

// One page of the picker: the check of the current page, its name and "/" with its file name.
class DesignPagePickerRow : public QWidget {
public:
    DesignPagePickerRow(DesignPagePicker::Row row, bool isCurrent, std::function<void()> hover,
                        std::function<void()> choose, QWidget* parent = nullptr);

    const DesignPagePicker::Row& row() const { return m_row; }
    bool isCurrent() const { return m_isCurrent; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DesignPagePicker::Row m_row;
    bool m_isCurrent;
    bool m_highlighted = false;
    std::function<void()> m_hover;
    std::function<void()> m_choose;
};

} // namespace mirovanti
