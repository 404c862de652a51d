#include "core/keyvalues.h"

#include <utility>

#include "core/text.h"

namespace trelvik {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void advance() { ++pos_; }

    void skip_space_and_comments() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (is_space(c)) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                const std::size_t eol = text_.find('\n', pos_);
                pos_ = eol == std::string_view::npos ? text_.size() : eol + 1;
            } else {
                return;
            }
        }
    }

    // Caller guarantees the next character is not whitespace, a brace or the start of a comment.
    bool read_string(std::string& out) {
        out.clear();
        if (text_[pos_] == '"') {
            return read_quoted(out);
        }
        // Unquoted tokens keep "//" literally so bare paths and URLs survive intact.
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (is_space(c) || c == '"' || c == '{' || c == '}') {
                break;
            }
            ++pos_;
        }
        out.assign(text_.substr(start, pos_ - start));
        return true;
    }

    // Skips a platform conditional like [$WIN32] or [!$X360] if one comes next. Those always start
    // with '$' or '!', which keeps an ordinary unquoted key such as [x] from being swallowed. An
    // opened conditional must close on the same line.
    bool skip_conditional() {
        skip_space_and_comments();
        if (text_.substr(pos_, 2) != "[$" && text_.substr(pos_, 2) != "[!") {
            return true;
        }
        const std::size_t close = text_.find_first_of("]\n", pos_);
        if (close == std::string_view::npos || text_[close] != ']') {
            return false;
        }
        pos_ = close + 1;
        skip_space_and_comments();
        return true;
    }

private:
    bool read_quoted(std::string& out) {
        ++pos_;
        while (pos_ < text_.size()) {
            const std::size_t stop = text_.find_first_of("\"\\", pos_);
            if (stop == std::string_view::npos) {
                return false;
            }
            out.append(text_.substr(pos_, stop - pos_));
            pos_ = stop + 1;
            if (text_[stop] == '"') {
                return true;
            }
            if (pos_ >= text_.size()) {
                return false;
            }
            // Only these four are escapes; Steam writes some Windows paths with single backslashes,
            // so any other backslash is kept as it stands.
            switch (text_[pos_]) {
                case 'n':
                    out.push_back('\n');
                    ++pos_;
                    break;
                case 't':
                    out.push_back('\t');
                    ++pos_;
                    break;
                case '\\':
                    out.push_back('\\');
                    ++pos_;
                    break;
                case '"':
                    out.push_back('"');
                    ++pos_;
                    break;
                default:
                    out.push_back('\\');
                    break;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

struct OpenBlock {
    std::string key;
    KvBlock block;
};

}  // namespace

const std::string* KvBlock::find_text(std::string_view key) const {
    for (const KvEntry& entry : entries_) {
        if (entry.key == key) {
            return entry.text();
        }
    }
    return nullptr;
}

const KvBlock* KvBlock::find_block(std::string_view key) const {
    for (const KvEntry& entry : entries_) {
        if (entry.key == key) {
            return entry.block();
        }
    }
    return nullptr;
}

std::optional<KvBlock> parse_keyvalues(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom) {
        text.remove_prefix(kBom.size());
    }
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }

    // An explicit stack instead of recursion: hostile nesting must not reach the call stack.
    std::vector<OpenBlock> open;
    open.reserve(kKvMaxDepth + 1);
    open.emplace_back();

    Reader reader(text);
    std::string key;
    std::string value;
    while (true) {
        reader.skip_space_and_comments();
        if (reader.at_end()) {
            break;
        }
        const char c = reader.peek();
        if (c == '}') {
            if (open.size() == 1) {
                return std::nullopt;
            }
            reader.advance();
            OpenBlock closed = std::move(open.back());
            open.pop_back();
            open.back().block.entries_.push_back(KvEntry{std::move(closed.key), std::move(closed.block)});
            if (!reader.skip_conditional()) {
                return std::nullopt;
            }
            continue;
        }
        if (c == '{') {
            return std::nullopt;
        }
        if (!reader.read_string(key) || !reader.skip_conditional() || reader.at_end()) {
            return std::nullopt;
        }
        const char next = reader.peek();
        if (next == '{') {
            if (open.size() > kKvMaxDepth) {
                return std::nullopt;
            }
            reader.advance();
            open.push_back(OpenBlock{std::move(key), KvBlock{}});
            continue;
        }
        if (next == '}' || !reader.read_string(value) || !reader.skip_conditional()) {
            return std::nullopt;
        }
        open.back().block.entries_.push_back(KvEntry{std::move(key), std::move(value)});
    }
    if (open.size() != 1) {
        return std::nullopt;
    }
    return std::move(open.front().block);
}

}  // namespace trelvik
