#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tessel::test {

// A folder for the running test alone: named after the test and this process, so that two runs
// of the same tests at once (two checkouts, a build and CI) never write into each other's.
inline std::filesystem::path TestFolder(const std::string& prefix) {
#ifdef _WIN32
    const int process = _getpid();
#else
    const int process = static_cast<int>(::getpid());
#endif
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(::testing::TempDir()) /
           (prefix + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(process));
}

}  // namespace tessel::test
