#pragma once

// The desktop application: takes over the main thread until it quits. The
// program entry looks it up by name after loading this library.
extern "C" int mirovanti_application_main(int argc, char** argv);
