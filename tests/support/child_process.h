#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace trelvik::test {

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

}  // namespace trelvik::test
