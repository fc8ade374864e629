#pragma once

#include "app/Harness/Parts/HarnessTextImports.h"

#include <QWidget>
#include <functional>

namespace mirovanti {

// One pasted-text import under the editor: preparing with a working ring,
// prepared with its line count and size, or failed with Retry; and remove.
class HarnessTextImportChip : public QWidget {
    Q_OBJECT
public:
    HarnessTextImportChip(const HarnessTextImports::Entry& entry, std::function<void()> remove,
                          std::function<void()> retry, QWidget* parent = nullptr);
    // "Pasted text · 1,204 lines · 48 KB" and the like.
    QString statusText() const { return m_status; }
    static QString preparedText(const HarnessTextImports::Prepared& prepared);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_status;
};

} // namespace mirovanti
