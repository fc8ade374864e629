#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace mirovanti {

// "Add a Site": a name and an address. "Add" stays off while the address is
// blank; it hands both texts on as typed and closes the sheet whatever
// becomes of them. Escape and "Cancel" only close it.
class CustomAppSheet : public QDialog {
public:
    CustomAppSheet(std::function<void(const QString& name, const QString& address)> confirm, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* addressField() const { return m_address; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Whether "Add" may be pressed for this address: not blank once spaces and tabs are trimmed.
    static bool canAdd(const QString& address);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLineEdit* m_name;
    QLineEdit* m_address;
    QPushButton* m_cancel;
    QPushButton* m_add;
};

} // namespace mirovanti
