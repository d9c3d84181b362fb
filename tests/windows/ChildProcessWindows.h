// ChildProcess (tests/ProcessSupport.h) on Windows: the program started with
// CreateProcessW, its output going to files. The X11 tools and the drop to
// another user that the POSIX side offers have no counterpart here; the tests
// that need them are compiled for POSIX only.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& workingFolder, const std::string& outFile,
                 const std::string& errFile) {
        std::wstring commandLine;
        for (const std::string& argument : argv) {
            if (!commandLine.empty()) commandLine += L' ';
            commandLine += quoted(posix_shims::wide(argument.c_str()));
        }
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const auto create = [&inherit](const std::string& path) {
            return CreateFileW(posix_shims::wide(path.c_str()).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        HANDLE out = create(outFile);
        HANDLE err = create(errFile);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        const std::wstring folder = posix_shims::wide(workingFolder.c_str());
        PROCESS_INFORMATION process{};
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                           &process)) {
            CloseHandle(process.hThread);
            process_ = process.hProcess;
        }
        CloseHandle(out);
        CloseHandle(err);
    }
    ~ChildProcess() {
        if (process_ == nullptr) return;
        if (!finished_) {
            TerminateProcess(process_, 137);
            WaitForSingleObject(process_, INFINITE);
        }
        CloseHandle(process_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Exit code, or -1000 when it did not end in time (then it is killed);
    // 127 when it could not be started, as a shell says.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        if (process_ == nullptr) return 127;
        if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return -1000;
        finished_ = true;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }

private:
    // The quoting CommandLineToArgvW and the C runtime undo.
    static std::wstring quoted(const std::wstring& argument) {
        if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
        std::wstring out = L"\"";
        std::size_t backslashes = 0;
        for (wchar_t c : argument) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            out += c;
        }
        out.append(backslashes * 2, L'\\');
        return out + L"\"";
    }

    HANDLE process_ = nullptr;
    bool finished_ = false;
};
