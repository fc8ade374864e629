#pragma once

#include <QWidget>

namespace mirovanti {

// Stands where a feature still to come will show: its name and one line on
// what it will hold.
class PendingFeatureView : public QWidget {
public:
    PendingFeatureView(const QString& title, const QString& detail, QWidget* parent = nullptr);
};

} // namespace mirovanti
