// Starting the real executable (or a tool) from a test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// A child process with its output going to files; killed if still running at the end.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& workingFolder, const std::string& outFile,
                 const std::string& errFile) {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(workingFolder.c_str()) != 0) _exit(126);
            const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~ChildProcess() {
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Exit status, or -1000 when it did not end in time (then it is killed).
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                finished_ = true;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                return -WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1000;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool finished_ = false;
};

// Output of a shell command line (test tooling only, e.g. xdotool).
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// Id of the visible window titled exactly `title` (xdotool), waiting up to ten
// seconds; empty when none appeared.
inline std::string waitForWindow(const std::string& title) {
    for (int i = 0; i < 100; ++i) {
        std::string id = commandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
        if (!id.empty()) return id.substr(0, id.size() - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Runs `work` in a child process that gets the write end of a pipe and
// returns the child's exit code; what it wrote comes back, and `exitCode` is
// set (-1 when the child did not exit normally). The child ends with _exit:
// nothing of the parent's (streams, connections) is flushed or closed by it.
inline std::string runInChild(const std::function<int(int out)>& work, int& exitCode) {
    exitCode = -1;
    int channel[2];
    if (pipe(channel) != 0) return "";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        _exit(work(channel[1]));
    }
    close(channel[1]);
    std::string sent;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) sent.append(buffer, n);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
    return sent;
}

// runInChild, the child dropping to the unprivileged user 65534 when the
// tests run as root (who may open anything).
inline std::string runAsUnprivilegedUser(const std::function<int(int out)>& work, int& exitCode) {
    return runInChild(
        [&](int out) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 125;
            return work(out);
        },
        exitCode);
}
