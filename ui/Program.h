#pragma once
// The program as start-up builds it: the application object and its two
// windows, and the message loop that runs them.
#include <windows.h>

#include <memory>

#include "store/RegistryBackend.h"
#include "ui/Application.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace quorvane {

struct Program {
    explicit Program(HINSTANCE instance) : application(instance) {}
    Application application;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

// Builds the program: the application object, then the main window (its
// FormCreate included), then the hidden add dialog, and sets the taskbar
// title "Quorvane".
std::unique_ptr<Program> StartProgram(HINSTANCE instance, RegistryBackend& registry);

// Centres the main window and runs the message loop until the application
// is asked to end; gives the exit code, 0.
int RunProgram(Program& program);

// The whole program over `registry`.
int RunQuorvane(HINSTANCE instance, RegistryBackend& registry);

}  // namespace quorvane
