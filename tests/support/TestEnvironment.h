#pragma once

#include <QString>

namespace mirovanti::test {

// Folder of the test sources (fixtures, fakes).
QString sourceDir();
// Path of a file under tests/fixtures.
QString fixture(const QString& relative);
// Path of a fake executable under tests/fakes.
QString fake(const QString& name);
// The built `mirovanti` executable.
QString mirovantiExecutable();
// The private HOME this test process runs in (set up before any test).
QString home();

} // namespace mirovanti::test
