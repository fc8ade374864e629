#pragma once

#include "app/Remote/GoogleAccount.h"

#include <QImage>
#include <QUrl>
#include <QWidget>
#include <optional>

namespace mirovanti {

// The round picture of the Google account: its picture when one has loaded,
// else its initial on a tinted circle, else (signed out) a person symbol.
// Pictures come only from https addresses, are capped in size and decoded
// off the main thread; anything else shows the initial.
class AccountAvatar : public QWidget {
public:
    AccountAvatar(const std::optional<GoogleAccount::Profile>& profile, int size, QWidget* parent = nullptr);

    void setProfile(const std::optional<GoogleAccount::Profile>& profile);
    // The upper-cased first character of the name, else of the e-mail; empty when signed out.
    QString initial() const;
    bool showsPicture() const { return !m_picture.isNull(); }

    // The picture's address when it is one the avatar loads.
    static std::optional<QUrl> pictureAddress(const std::optional<GoogleAccount::Profile>& profile);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void takePicture();

    std::optional<GoogleAccount::Profile> m_profile;
    int m_size;
    std::optional<QUrl> m_address;
    QImage m_picture;
};

} // namespace mirovanti
