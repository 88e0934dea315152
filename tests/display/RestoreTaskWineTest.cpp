// The scheduled task through Wine's schtasks.exe: the definition is written
// to the temporary folder, schtasks takes it and stores the task, and the
// task is removed again; with the temporary folder and the tool in folders
// whose names the ANSI code page cannot hold. (Wine stores the task without
// its triggers and actions: what they say is checked on the definition.)
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "display/RestoreTask.h"
#include "model/Error.h"

namespace quorvane {
namespace {

// The file in which the system keeps the task.
std::filesystem::path StoredTaskFile() {
    std::wstring system(MAX_PATH, L'\0');
    system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
    return std::filesystem::path(system) / L"Tasks" / L"Quorvane" / L"Restore kept resolutions";
}

// TMP set to a folder of its own for the test's run, then back.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        wchar_t before[MAX_PATH * 2];
        const DWORD length = GetEnvironmentVariableW(L"TMP", before, MAX_PATH * 2);
        if (length > 0 && length < MAX_PATH * 2) before_ = std::wstring(before, length);
        SetEnvironmentVariableW(L"TMP", folder_.wstring().c_str());
    }
    ~TemporaryFolder() {
        SetEnvironmentVariableW(L"TMP", before_ ? before_->c_str() : nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::filesystem::path& Path() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::optional<std::wstring> before_;
};

TEST(RestoreTask_Register, SchtasksTakesTheDefinitionFromAFolderBeyondAnsiAndTheTaskIsRemoved) {
    const TemporaryFolder temporary(std::filesystem::temp_directory_path() / L"quorvane \u03A9\u0416 \u00F6");
    const std::filesystem::path tool = L"C:\\Program Files\\Quorvane \u03A9\\x64\\quorvane-cli.exe";
    std::error_code ignored;
    std::filesystem::remove(StoredTaskFile(), ignored);

    ASSERT_NO_THROW(RegisterRestoreTask(tool));
    EXPECT_TRUE(std::filesystem::exists(StoredTaskFile())) << StoredTaskFile().string();
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));  // the definition's file is gone again
    // Registered again: replaced.
    ASSERT_NO_THROW(RegisterRestoreTask(tool));

    ASSERT_NO_THROW(RemoveRestoreTask());
    EXPECT_FALSE(std::filesystem::exists(StoredTaskFile()));
    // Nothing to remove: schtasks says so, and the error carries its words.
    try {
        RemoveRestoreTask();
        ADD_FAILURE() << "removing a task that is not there succeeded";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("schtasks.exe failed to remove the task"), std::string::npos)
            << error.what();
    }
}

TEST(RestoreTask_InProgramFiles, OnlyBelowAProgramFilesFolder) {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::filesystem::path programFiles(std::wstring(folder, length));
    EXPECT_TRUE(InProgramFiles(programFiles / L"Quorvane \u03A9" / L"x64" / L"quorvane-cli.exe"));
    EXPECT_FALSE(InProgramFiles(programFiles));
    EXPECT_FALSE(InProgramFiles(L"C:\\Users\\Public\\quorvane-cli.exe"));
    EXPECT_FALSE(InProgramFiles(std::filesystem::path(programFiles.wstring() + L" Extra") / L"quorvane-cli.exe"));
}

}  // namespace
}  // namespace quorvane
