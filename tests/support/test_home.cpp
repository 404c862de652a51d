#include "support/test_home.h"

#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "core/app_paths.h"

namespace trelvik::test {

void TestHome::SetUp() {
    auto base = std::filesystem::temp_directory_path() / "trelvik-tests";
    std::filesystem::create_directories(base);
    std::random_device random;
    do {
        home = base / ("home-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(home));
    contexts_.push_back(std::make_unique<RunContext>(home));
    setup_app_folders(context());
}

void TestHome::TearDown() {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

TestHome::~TestHome() {
    // The latest first: each context hands back to the one made before it.
    while (!contexts_.empty())
        contexts_.pop_back();
}

RunContext& TestHome::context_with(const std::function<void(RunContext::Settings&)>& change) {
    RunContext::Settings settings = context().settings();
    change(settings);
    contexts_.push_back(std::make_unique<RunContext>(std::move(settings)));
    return context();
}

void TestHome::use_portal(const std::string& base_url) {
    context_with([&](RunContext::Settings& settings) { settings.portal_url = base_url; });
}

void TestHome::use_website(const std::string& url) {
    context_with([&](RunContext::Settings& settings) { settings.website_url = url; });
}

void TestHome::use_steam_id(const Json& steam_id) {
    context_with([&](RunContext::Settings& settings) { settings.steam_id = steam_id; });
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> log_messages(const std::string& text) {
    static const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the Windows line ending
        lines.push_back(std::regex_replace(line, stamp, ""));
    }
    return lines;
}

std::vector<std::string> log_messages() {
    return log_messages(read_file(LOG_FILE));
}

}  // namespace trelvik::test
