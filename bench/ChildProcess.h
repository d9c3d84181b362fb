// Running one benchmark measurement in a child process, so that its peak memory
// is its own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
