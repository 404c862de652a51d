#pragma once

#ifdef _WIN32
// clang-format off
#include <windows.h>
// clang-format on
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace trelvik::test {

#ifdef _WIN32

// A program started by a test, ended when the object goes. `input` is written to its standard input,
// which is then closed; its standard output goes to `output_file` when one is given. Arguments are
// quoted for the program's command line; the environment is the test's own.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> args, const std::string& input = "",
                          const std::string& output_file = "") {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE read_end = nullptr, write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe");
        SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
        HANDLE output = INVALID_HANDLE_VALUE;
        if (!output_file.empty())
            output = CreateFileW(wide(output_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = read_end;
        startup.hStdOutput = output != INVALID_HANDLE_VALUE ? output : GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring command;
        for (const auto& arg : args)
            command += (command.empty() ? L"\"" : L" \"") + wide(arg) + L"\"";
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                            &startup, &process_);
        CloseHandle(read_end);
        if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
        if (started && !input.empty()) {
            DWORD written = 0;
            WriteFile(write_end, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
        }
        CloseHandle(write_end);
        if (!started) throw std::runtime_error("CreateProcess " + args[0]);
        CloseHandle(process_.hThread);
    }
    ~ChildProcess() {
        stop();
        CloseHandle(process_.hProcess);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::optional<int> wait_for_exit(std::chrono::milliseconds bound) {
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<int>(code);
    }

    void stop() {
        if (wait_for_exit(std::chrono::milliseconds(0))) return;
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 5000);
    }

private:
    static std::wstring wide(const std::string& text) {
        const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring result(static_cast<std::size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
        return result;
    }

    PROCESS_INFORMATION process_{};
};

#else

// A program started by a test, stopped (SIGTERM, then SIGKILL) when the object goes. Extra
// environment entries ("NAME=value") replace the test's own; `input` is written to its standard
// input, which is then closed; its standard output goes to `output_file` when one is given.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> args, std::vector<std::string> env = {},
                 const std::string& input = "", const std::string& output_file = "") {
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        if (!output_file.empty())
            posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);

        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            std::string name = std::string(*entry).substr(0, std::string(*entry).find('='));
            bool replaced = false;
            for (const auto& extra : env)
                replaced = replaced || extra.substr(0, extra.find('=')) == name;
            if (!replaced) environment.push_back(*entry);
        }
        environment.insert(environment.end(), env.begin(), env.end());

        std::vector<char*> argv, envp;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const int result = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        if (result == 0 && !input.empty()) {
            ::signal(SIGPIPE, SIG_IGN);
            [[maybe_unused]] auto written = ::write(in[1], input.data(), input.size());
        }
        ::close(in[1]);
        if (result != 0) throw std::runtime_error("posix_spawn " + args[0] + ": " + std::strerror(result));
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code once the program has ended within `bound`; none when it still runs.
    std::optional<int> wait_for_exit(std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return code_;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (!wait_for_exit(std::chrono::seconds(5))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    std::optional<int> code_;
};

#endif

}  // namespace trelvik::test
