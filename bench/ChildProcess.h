// Running one benchmark measurement in a child process, so that its peak memory
// is its own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>
#include <fcntl.h>
#include <cstdlib>
#include <iostream>
#include <string>
#include <type_traits>

// Runs measure() in a child process and reads its result back through a pipe; a
// child that fails ends the benchmark, naming `what`.
template <typename Measure>
auto inChildProcess(Measure measure, const std::string& what) {
    using Result = decltype(measure());
    static_assert(std::is_trivially_copyable<Result>::value, "the result crosses a pipe as bytes");
    int channel[2];
    if (pipe(channel) != 0) std::exit(2);
    std::cout.flush();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const Result result = measure();
        if (write(channel[1], &result, sizeof result) != sizeof result) _exit(3);
        _exit(0);
    }
    close(channel[1]);
    Result result;
    const bool complete = read(channel[0], &result, sizeof result) == sizeof result;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "measurement failed for " << what << std::endl;
        std::exit(2);
    }
    return result;
}

// Runs a program in folder with its output to /dev/null (piped, as a script
// runs it) and gives the milliseconds from its start to its end; a program
// that fails ends the benchmark.
inline double programMs(const std::vector<std::string>& argv, const std::string& folder) {
    const auto start = std::chrono::steady_clock::now();
    std::cout.flush();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << argv[0] << " failed (status " << status << ")" << std::endl;
        std::exit(2);
    }
    return ms;
}
