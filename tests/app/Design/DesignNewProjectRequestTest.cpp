// The app-wide request for the design section's new-design sheet.

#include "app/Design/DesignNewProjectRequest.h"
#include "core/Foundation/NotificationCenter.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace mirovanti;

// The flag is raised before the post, so a listener could already read it while being notified.
// Both the flag and the centre are shared by the whole process, hence the disconnect before heard
// goes away and the reset at the end.
TEST(DesignNewProjectRequestTest, NothingIsPendingAtStartAndARequestIsHeardByItsName)
{
    EXPECT_FALSE(DesignNewProjectRequest::pending);
    QStringList heard;
    const QMetaObject::Connection listening = QObject::connect(&NotificationCenter::shared(),
        &NotificationCenter::posted, [&](const QString& name, const QVariant&) { heard << name; });
    DesignNewProjectRequest::pending = true;
    NotificationCenter::shared().post(DesignNewProjectRequest::notification);
    QObject::disconnect(listening);
    EXPECT_EQ(heard, QStringList { QStringLiteral("Mirovanti.designNewProjectRequest") });
    DesignNewProjectRequest::pending = false;
}
