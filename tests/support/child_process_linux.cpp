#include "support/child_process.h"

namespace trelvik::test {

ChildProcess::ChildProcess(std::vector<std::string> args, std::vector<std::string> env,
                           const ChildStreams& streams) {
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

ChildProcess::~ChildProcess() {
    stop();
    close_pipes();
}

void ChildProcess::send(const std::string& line) {
    if (input_ < 0 || !write_all(line + "\n"))
        throw std::runtime_error("send: " + std::string(input_ < 0 ? "input closed" : std::strerror(errno)));
}

std::string ChildProcess::read_line(std::chrono::milliseconds bound) {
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

std::string ChildProcess::errors() {
    std::string text;
    char buffer[256];
    for (ssize_t count; errors_ >= 0 && (count = ::read(errors_, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

void ChildProcess::signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds bound) {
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

void ChildProcess::stop() {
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

void ChildProcess::close_fd(int fd) {
    if (fd >= 0) ::close(fd);
}

bool ChildProcess::write_all(const std::string& data) {
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t written = ::write(input_, data.data() + done, data.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void ChildProcess::close_pipes() {
    for (int* fd : {&input_, &output_, &errors_})
        close_fd(std::exchange(*fd, -1));
}

}  // namespace trelvik::test
