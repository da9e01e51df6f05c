// Runs a program to completion for a test: arguments, standard input from a file, and what it
// printed on standard output and standard error.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bvd::test_process {

struct Outcome {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

Outcome run(const std::vector<std::string>& argv, const std::filesystem::path& stdin_path = "/dev/null");

}  // namespace bvd::test_process
