#pragma once
// The program as start-up builds it: the application object and its two
// windows, and the message loop that runs them.
#include <windows.h>

#include <memory>

#include "store/KeptStore.h"
#include "store/RegistryBackend.h"
#include "ui/Application.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace quorvane {

struct Program {
    explicit Program(HINSTANCE instance) : application(instance) {}
    Application application;
    std::unique_ptr<TForm1> form1;  // holds the add dialog (form1->AddDialog())
};

// Builds the program: the application object, then the main window (its
// FormCreate included), and sets the taskbar title "Quorvane". The hidden
// add dialog is made when it is first needed, after the window is up.
// `present` tells the present display devices (none given: SetupAPI's).
std::unique_ptr<Program> StartProgram(HINSTANCE instance, RegistryBackend& registry, PresentAdapters present = {});

// Centres the main window and runs the message loop until the application
// is asked to end; gives the exit code, 0.
int RunProgram(Program& program);

// The whole program over `registry`.
int RunQuorvane(HINSTANCE instance, RegistryBackend& registry);

}  // namespace quorvane
