// Files the common layer's tests write and read back: a folder of the test
// process's own, emptied first, and a file's bytes in and out.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace scratch_files {

// An empty folder KIND_NAME_PID under the test's temporary folder.
inline std::filesystem::path scratch(const std::string& kind, const std::string& name)
{
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / (kind + "_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void put(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace scratch_files
