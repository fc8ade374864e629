#pragma once

#include "app/Host/MoveResult.h"

#include <QWidget>
#include <memory>
#include <vector>

class QLabel;

namespace mirovanti {

class HostdClient;
class InstallCommandRow;

// What a finished move copied, where to and how long it took, its warnings,
// and a row per install command that runs it on the server.
class MoveResultView : public QWidget {
public:
    MoveResultView(MoveResult result, std::shared_ptr<HostdClient> client, QWidget* parent = nullptr);

    const MoveResult& result() const { return m_result; }
    // The server's client as it is now; none while it is not connected.
    void setClient(const std::shared_ptr<HostdClient>& client);

    // The value beside a label of the grid ("Copied", "Excluded", "Destination", "Took").
    QLabel* value(const QString& label) const;
    QLabel* installHeading() const { return m_installHeading; }
    const std::vector<InstallCommandRow*>& rows() const { return m_rows; }
    std::vector<QLabel*> warningLabels() const { return m_warnings; }

private:
    MoveResult m_result;
    std::vector<std::pair<QString, QLabel*>> m_values;
    std::vector<QLabel*> m_warnings;
    QLabel* m_installHeading = nullptr;
    std::vector<InstallCommandRow*> m_rows;
};

} // namespace mirovanti
