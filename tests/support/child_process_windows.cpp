#include "support/child_process.h"

namespace trelvik::test {

ChildProcess::ChildProcess(std::vector<std::string> args, const std::string& input,
                           const std::string& output_file) {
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

ChildProcess::~ChildProcess() {
    stop();
    CloseHandle(process_.hProcess);
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds bound) {
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

void ChildProcess::stop() {
    if (wait_for_exit(std::chrono::milliseconds(0))) return;
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, 5000);
}

std::wstring ChildProcess::wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

}  // namespace trelvik::test
