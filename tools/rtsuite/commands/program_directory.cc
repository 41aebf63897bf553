/*
 * Chooses the directory to look for benchmark programs in.
 */
#include "program_directory.h"

#include <filesystem>
#include <system_error>

std::string default_program_directory(const std::string& own_directory)
{
    const std::filesystem::path installed = std::filesystem::path(own_directory) / RTSUITE_INSTALLED_PROGRAM_DIR;
    std::error_code error;
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    if (std::filesystem::is_directory(installed, error)) {
        return installed.lexically_normal().string();
    }
    return own_directory;
}
