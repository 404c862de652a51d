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
                          const std::string& output_file = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::optional<int> wait_for_exit(std::chrono::milliseconds bound);

    void stop();

private:
    static std::wstring wide(const std::string& text);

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

    ChildProcess(std::vector<std::string> args, std::vector<std::string> env, const ChildStreams& streams);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_ > 0 ? pid_ : ended_pid_; }

    // One line to standard input, kept open; throws when the program no longer reads.
    void send(const std::string& line);
    void close_input() { close_fd(std::exchange(input_, -1)); }

    // The next line of a piped standard output; empty once `bound` has passed or the output ended.
    std::string read_line(std::chrono::milliseconds bound = std::chrono::seconds(10));

    // Everything written to a piped standard error; reads until the program has closed it.
    std::string errors();

    void signal(int number);

    // The exit code (128 + the signal's number for a killed program) once it has ended within
    // `bound`; none while it still runs.
    std::optional<int> wait_for_exit(std::chrono::milliseconds bound);
    std::optional<int> exit_code() const { return code_; }

    void stop();

private:
    static void close_fd(int fd);

    static void redirect(posix_spawn_file_actions_t& actions, int target, int pipe_end,
                         const std::string& file) {
        if (pipe_end >= 0)
            posix_spawn_file_actions_adddup2(&actions, pipe_end, target);
        else if (!file.empty())
            posix_spawn_file_actions_addopen(&actions, target, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
    }

    bool write_all(const std::string& data);

    void close_pipes();

    pid_t pid_ = -1, ended_pid_ = -1;
    std::optional<int> code_;
    int input_ = -1, output_ = -1, errors_ = -1;
    std::string pending_;
};

#endif

}  // namespace trelvik::test
