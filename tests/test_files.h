#pragma once
// File helpers shared by the tests.
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace tessaro::test
{

// A path as the program's wide strings hold it.
inline std::wstring w(const std::filesystem::path& p)
{
    return from_utf8(p.string());
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string read_bytes(const std::filesystem::path& path)
{
    return read_file(path);
}

// Every file and folder below the folder: what a command that writes nothing leaves the same.
inline std::set<std::filesystem::path> entries_below(const std::filesystem::path& folder)
{
    std::set<std::filesystem::path> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        found.insert(e.path());
    return found;
}

// Writes the bytes, making the folders on the way.
inline void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    write_file(path, bytes);
}

// An empty folder for the running test, named after the prefix, the process and the test.
inline std::filesystem::path make_test_folder(const std::string& prefix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir = std::filesystem::temp_directory_path() /
                     (prefix + "_" + std::to_string(::getpid()) + "_" + (info ? info->name() : "any"));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A fresh folder for the running test, named after its suite and name, removed when it ends.
class test_folder
{
  public:
    test_folder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = make_test_folder("tessaro_" + std::string(info ? info->test_suite_name() : "any"));
    }
    ~test_folder() { std::filesystem::remove_all(dir); }
    test_folder(const test_folder&) = delete;
    test_folder& operator=(const test_folder&) = delete;
    std::wstring path() const { return from_utf8(dir.string()); }
    std::wstring file(const std::string& name) const { return from_utf8((dir / name).string()); }
    std::filesystem::path dir;
};

// An archive's wide-string token for ASCII text: unit count, a blank, the UTF-16LE bytes.
inline std::string wide_token(const std::string& ascii)
{
    std::string out = std::to_string(ascii.size()) + " ";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

} // namespace tessaro::test
