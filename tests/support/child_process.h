#pragma once

#ifdef _WIN32
// clang-format off
#include <windows.h>
// clang-format on
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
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
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                            nullptr, &startup, &process_);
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
        const int size =
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring result(static_cast<std::size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
        return result;
    }

    PROCESS_INFORMATION process_{};
};

#else

// Where a child's standard streams go. Standard input gets `input` and is then closed, unless it
// stays open for send(). Output and errors go where the test's own go, unless a file is named or a
// pipe asked for (read_line() reads the output pipe, errors() the error pipe).
struct ChildStreams {
    std::string input = {};
    bool keep_input_open = false;
    std::string output_file = {};
    bool pipe_output = false;
    std::string error_file = {};
    bool pipe_errors = false;
};

// A program started by a test, stopped (SIGTERM, then SIGKILL) when the object goes. Extra
// environment entries ("NAME=value") replace the test's own.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> args, std::vector<std::string> env = {},
                 const std::string& input = "", const std::string& output_file = "")
        : ChildProcess(std::move(args), std::move(env),
                       ChildStreams{.input = input, .output_file = output_file}) {}

    ChildProcess(std::vector<std::string> args, std::vector<std::string> env, const ChildStreams& streams) {
        // Writing to a child that has gone must fail the write, not end the test program.
        ::signal(SIGPIPE, SIG_IGN);
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        if (::pipe2(in, O_CLOEXEC) != 0 || (streams.pipe_output && ::pipe2(out, O_CLOEXEC) != 0) ||
            (streams.pipe_errors && ::pipe2(err, O_CLOEXEC) != 0)) {
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close_fd(fd);
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        redirect(actions, 1, out[1], streams.output_file);
        redirect(actions, 2, err[1], streams.error_file);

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
        for (int fd : {in[0], out[1], err[1]})
            close_fd(fd);
        input_ = in[1];
        output_ = out[0];
        errors_ = err[0];
        if (result != 0) {
            pid_ = -1;
            close_pipes();
            throw std::runtime_error("posix_spawn " + args[0] + ": " + std::strerror(result));
        }
        // A program that ends before it read all its input shows that in what it does, which the
        // test checks; the write's own failure adds nothing.
        if (!streams.input.empty()) (void)write_all(streams.input);
        if (!streams.keep_input_open) close_input();
    }
    ~ChildProcess() {
        stop();
        close_pipes();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_ > 0 ? pid_ : ended_pid_; }

    // One line to standard input, kept open; throws when the program no longer reads.
    void send(const std::string& line) {
        if (input_ < 0 || !write_all(line + "\n"))
            throw std::runtime_error("send: " +
                                     std::string(input_ < 0 ? "input closed" : std::strerror(errno)));
    }
    void close_input() { close_fd(std::exchange(input_, -1)); }

    // The next line of a piped standard output; empty once `bound` has passed or the output ended.
    std::string read_line(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (auto end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (output_ < 0 || left.count() <= 0) return {};
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[256];
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0) return {};
            pending_.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // Everything written to a piped standard error; reads until the program has closed it.
    std::string errors() {
        std::string text;
        char buffer[256];
        for (ssize_t count; errors_ >= 0 && (count = ::read(errors_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(count));
        return text;
    }

    void signal(int number) {
        if (pid_ > 0) ::kill(pid_, number);
    }

    // The exit code (128 + the signal's number for a killed program) once it has ended within
    // `bound`; none while it still runs.
    std::optional<int> wait_for_exit(std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_pid_ = std::exchange(pid_, -1);
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return code_;
    }
    std::optional<int> exit_code() const { return code_; }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (!wait_for_exit(std::chrono::seconds(5))) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            ended_pid_ = std::exchange(pid_, -1);
            code_ = 128 + SIGKILL;
        }
    }

private:
    static void close_fd(int fd) {
        if (fd >= 0) ::close(fd);
    }

    static void redirect(posix_spawn_file_actions_t& actions, int target, int pipe_end,
                         const std::string& file) {
        if (pipe_end >= 0)
            posix_spawn_file_actions_adddup2(&actions, pipe_end, target);
        else if (!file.empty())
            posix_spawn_file_actions_addopen(&actions, target, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
    }

    bool write_all(const std::string& data) {
        for (std::size_t done = 0; done < data.size();) {
            const ssize_t written = ::write(input_, data.data() + done, data.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

    void close_pipes() {
        for (int* fd : {&input_, &output_, &errors_})
            close_fd(std::exchange(*fd, -1));
    }

    pid_t pid_ = -1, ended_pid_ = -1;
    std::optional<int> code_;
    int input_ = -1, output_ = -1, errors_ = -1;
    std::string pending_;
};

#endif

}  // namespace trelvik::test
