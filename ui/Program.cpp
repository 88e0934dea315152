// Start-up: the application object, the main window, the hidden add dialog,
// the application title, and the message loop that runs them.
#include "ui/Program.h"

#include "ui/ErrorBox.h"

namespace quorvane {

std::unique_ptr<Program> StartProgram(HINSTANCE instance, RegistryBackend& registry, PresentAdapters present) {
    auto program = std::make_unique<Program>(instance);
    program->form1 = std::make_unique<TForm1>(program->application, registry, std::move(present));
    program->application.SetTitle("Quorvane");
    return program;
}

int RunProgram(Program& program) {
    program.form1->CenterOnScreen();
    program.application.Run();
    return 0;
}

int RunQuorvane(HINSTANCE instance, RegistryBackend& registry) {
    try {
        auto program = StartProgram(instance, registry);
        return RunProgram(*program);
    } catch (...) {
        // Start-up itself failed (no window could be made): say why and end.
        ReportCurrentException(nullptr);
        return 1;
    }
}

}  // namespace quorvane
