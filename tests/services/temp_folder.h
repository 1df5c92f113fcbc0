/*
 * Gives each test a folder named after its suite, its name and the process id, so tests running in
 * parallel processes do not share files.
 */
#pragma once
// A fresh folder under the system temp folder, removed again at the end of the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace services_test {

class TempFolder {
  public:
    TempFolder() {
        // Null outside a running test, so create the object only within one.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("veloran-services-") + info->test_suite_name() + "-" +
                           info->name() + "-" + std::to_string(::getpid());
        // Parameterized tests have slashes in their names, which would become subfolders.
        for (char& c : name)
            if (c == '/') c = '_';
        path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(path, ec);
    }
    std::string Str() const { return path.string(); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }

  private:
    std::filesystem::path path;
};

}  // namespace services_test
