#pragma once

// A home of the benchmark's own: HOME and the XDG folders point into a
// temporary folder while it lives, so nothing is written into the real one.

#include <QByteArray>
#include <QTemporaryDir>

class BenchHome {
public:
    BenchHome()
    {
        const QByteArray path = m_dir.path().toUtf8();
        qputenv("HOME", path);
        qputenv("XDG_DATA_HOME", path + "/data");
        qputenv("XDG_CONFIG_HOME", path + "/config");
        qputenv("XDG_STATE_HOME", path + "/state");
    }

private:
    QTemporaryDir m_dir;
};
