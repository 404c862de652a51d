// HTTP over plain sockets, TLS through the system's OpenSSL. libssl is opened on the first https
// request instead of being linked: an HTTP library with its TLS, Kerberos, LDAP and SSH
// dependencies cost about 9 MiB of resident memory before the first request, a third of what the
// whole window needs.

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/error.h"
#include "platform/http.h"
#include "platform/linux/unique_fd.h"

namespace trelvik::platform {

namespace {

using Clock = std::chrono::steady_clock;

class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds timeout) : timeout_(timeout), end_(Clock::now() + timeout) {}

    bool passed() const { return Clock::now() >= end_; }
    Clock::time_point end() const { return end_; }
    int poll_ms() const { return poll_timeout(end_ - Clock::now()); }
    [[noreturn]] void expired() const { throw Error(http_timeout_message(timeout_)); }

private:
    std::chrono::milliseconds timeout_;
    Clock::time_point end_;
};

std::string errno_text(int code) {
    return std::generic_category().message(code);
}

// Waits until the socket can be read (POLLIN) or written (POLLOUT); throws at the deadline.
void wait_for(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, deadline.poll_ms());
        if (ready > 0) return;
        if (ready < 0 && errno != EINTR) throw Error("Warten auf die Verbindung fehlgeschlagen: " + errno_text(errno));
        if (deadline.passed()) deadline.expired();
    }
}

// ---------------------------------------------------------------------------------------------------
// Name resolution. getaddrinfo cannot be given a time-out, so it runs on a thread of its own that
// is left behind when time runs out; it ends when the resolver gives up.

struct Addresses {
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list{nullptr, ::freeaddrinfo};
};

Addresses resolve(const HttpUrl& url, const Deadline& deadline) {
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int status = 0;
        addrinfo* result = nullptr;
        ~Lookup() {
            if (result) ::freeaddrinfo(result);
        }
    };
    auto lookup = std::make_shared<Lookup>();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // No AI_ADDRCONFIG: on a machine with nothing but loopback it would refuse "localhost".
    hints.ai_flags = url.host_is_ip ? AI_NUMERICHOST : 0;
    const std::string port = std::to_string(url.port);

    if (url.host_is_ip) {
        lookup->status = ::getaddrinfo(url.host.c_str(), port.c_str(), &hints, &lookup->result);
    } else {
        std::thread([lookup, host = url.host, port, hints] {
            addrinfo* result = nullptr;
            const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &result);
            std::lock_guard lock(lookup->mutex);
            lookup->status = status;
            lookup->result = result;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
        std::unique_lock lock(lookup->mutex);
        if (!lookup->done.wait_until(lock, deadline.end(), [&] { return lookup->finished; })) deadline.expired();
    }
    if (lookup->status != 0)
        throw Error("Name \"" + url.host + "\" nicht auflösbar: " + ::gai_strerror(lookup->status));
    Addresses addresses;
    addresses.list.reset(std::exchange(lookup->result, nullptr));
    return addresses;
}

UniqueFd connect_to(const HttpUrl& url, const Deadline& deadline) {
    const Addresses addresses = resolve(url, deadline);
    int left = 0;
    for (const addrinfo* address = addresses.list.get(); address; address = address->ai_next) ++left;
    int last_error = 0;
    for (const addrinfo* address = addresses.list.get(); address; address = address->ai_next, --left) {
        UniqueFd socket(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               address->ai_protocol));
        if (socket.get() < 0) {
            last_error = errno;
            continue;
        }
        if (::connect(socket.get(), address->ai_addr, address->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                last_error = errno;
                continue;
            }
            // An address that swallows the attempt (a broken IPv6 route) leaves time for the others.
            const auto share = (deadline.end() - Clock::now()) / left;
            const Deadline attempt(std::chrono::ceil<std::chrono::milliseconds>(share));
            try {
                wait_for(socket.get(), POLLOUT, left > 1 ? attempt : deadline);
            } catch (const Error&) {
                if (left == 1 || deadline.passed()) throw;
                last_error = ETIMEDOUT;
                continue;
            }
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0) {
                last_error = error;
                continue;
            }
        }
        const int on = 1;
        ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return socket;
    }
    throw Error("Verbindung zu " + url.host_header + " fehlgeschlagen: " +
                (last_error ? errno_text(last_error) : std::string("keine Adresse")));
}

// ---------------------------------------------------------------------------------------------------
// Byte streams: the plain socket, or TLS on top of it.

class Stream {
public:
    virtual ~Stream() = default;
    // Sends everything or throws.
    virtual void write_all(std::string_view bytes, const Deadline& deadline) = 0;
    // Bytes read; 0 at the end of the stream. Throws on failures and at the deadline.
    virtual std::size_t read_some(char* buffer, std::size_t size, const Deadline& deadline) = 0;
};

class PlainStream final : public Stream {
public:
    explicit PlainStream(UniqueFd socket) : socket_(std::move(socket)) {}

    void write_all(std::string_view bytes, const Deadline& deadline) override {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL: a peer that hung up must give EPIPE, not end the program.
            const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                wait_for(socket_.get(), POLLOUT, deadline);
            } else if (sent < 0 && errno != EINTR) {
                throw Error("Senden fehlgeschlagen: " + errno_text(errno));
            }
        }
    }

    std::size_t read_some(char* buffer, std::size_t size, const Deadline& deadline) override {
        for (;;) {
            const ssize_t got = ::recv(socket_.get(), buffer, size, 0);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                wait_for(socket_.get(), POLLIN, deadline);
            else if (errno != EINTR)
                throw Error("Empfangen fehlgeschlagen: " + errno_text(errno));
        }
    }

private:
    UniqueFd socket_;
};

// The few OpenSSL functions used, looked up once in the system's libssl (which brings libcrypto).
struct OpenSsl {
    decltype(&::TLS_client_method) client_method;
    decltype(&::SSL_CTX_new) ctx_new;
    decltype(&::SSL_CTX_set_default_verify_paths) ctx_default_verify_paths;
    decltype(&::SSL_CTX_set_verify) ctx_set_verify;
    decltype(&::SSL_CTX_ctrl) ctx_ctrl;
    decltype(&::SSL_CTX_set_options) ctx_set_options;
    decltype(&::SSL_new) ssl_new;
    decltype(&::SSL_free) ssl_free;
    decltype(&::SSL_set_fd) set_fd;
    decltype(&::SSL_ctrl) ssl_ctrl;
    decltype(&::SSL_set1_host) set1_host;
    decltype(&::SSL_connect) connect;
    decltype(&::SSL_read) read;
    decltype(&::SSL_write) write;
    decltype(&::SSL_get_error) get_error;
    decltype(&::SSL_get_verify_result) get_verify_result;
    decltype(&::X509_verify_cert_error_string) verify_error_string;
    decltype(&::ERR_get_error) err_get;
    decltype(&::ERR_error_string_n) err_string;
    decltype(&::ERR_clear_error) err_clear;
    SSL_CTX* context = nullptr;  // shared by all connections: the trusted certificates load once

    std::string last_error() const {
        const unsigned long code = err_get();
        if (code == 0) return "unbekannter Fehler";
        char text[256];
        err_string(code, text, sizeof text);
        return text;
    }
};

const OpenSsl& openssl() {
    static std::once_flag once;
    static OpenSsl library{};
    static std::string failure;
    std::call_once(once, [] {
        void* handle = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            failure = "TLS-Bibliothek (libssl.so.3) nicht verfügbar: " + std::string(why ? why : "");
            return;
        }
        bool complete = true;
        auto find = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(handle, name));
            if (!slot) complete = false;
        };
        find(library.client_method, "TLS_client_method");
        find(library.ctx_new, "SSL_CTX_new");
        find(library.ctx_default_verify_paths, "SSL_CTX_set_default_verify_paths");
        find(library.ctx_set_verify, "SSL_CTX_set_verify");
        find(library.ctx_ctrl, "SSL_CTX_ctrl");
        find(library.ctx_set_options, "SSL_CTX_set_options");
        find(library.ssl_new, "SSL_new");
        find(library.ssl_free, "SSL_free");
        find(library.set_fd, "SSL_set_fd");
        find(library.ssl_ctrl, "SSL_ctrl");
        find(library.set1_host, "SSL_set1_host");
        find(library.connect, "SSL_connect");
        find(library.read, "SSL_read");
        find(library.write, "SSL_write");
        find(library.get_error, "SSL_get_error");
        find(library.get_verify_result, "SSL_get_verify_result");
        find(library.verify_error_string, "X509_verify_cert_error_string");
        find(library.err_get, "ERR_get_error");
        find(library.err_string, "ERR_error_string_n");
        find(library.err_clear, "ERR_clear_error");
        if (!complete) {
            failure = "TLS-Bibliothek (libssl.so.3) unvollständig";
            return;
        }
        SSL_CTX* context = library.ctx_new(library.client_method());
        if (!context) {
            failure = "TLS nicht einsatzbereit: " + library.last_error();
            return;
        }
        library.ctx_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
        library.ctx_set_verify(context, SSL_VERIFY_PEER, nullptr);
        // Servers that close without a TLS goodbye are common; a cut body is still caught by the
        // answer's own framing.
        library.ctx_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
        if (library.ctx_default_verify_paths(context) != 1) {
            failure = "Vertrauenswürdige Zertifikate nicht ladbar: " + library.last_error();
            return;
        }
        library.context = context;
    });
    if (!library.context) throw Error(failure);
    return library;
}

// OpenSSL writes to the socket with plain send(): a peer that hung up would raise SIGPIPE and end
// the program. The signal is held back on this thread while TLS works and dropped afterwards.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~SigpipeBlock() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        if (!was_pending_) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t old_;
    bool was_pending_ = false;
};

class TlsStream final : public Stream {
public:
    TlsStream(UniqueFd socket, const HttpUrl& url, const Deadline& deadline)
        : tls_(openssl()), socket_(std::move(socket)), ssl_owner_(tls_.ssl_new(tls_.context), tls_.ssl_free),
          ssl_(ssl_owner_.get()) {
        if (!ssl_) throw Error("TLS-Verbindung nicht anlegbar: " + tls_.last_error());
        tls_.set_fd(ssl_, socket_.get());
        // The name the certificate must carry (or the IP address it must name).
        if (tls_.set1_host(ssl_, url.host.c_str()) != 1) throw Error("TLS: Hostname nicht setzbar");
        if (!url.host_is_ip)
            tls_.ssl_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                          const_cast<char*>(url.host.c_str()));
        for (;;) {
            tls_.err_clear();
            const int result = tls_.connect(ssl_);
            if (result == 1) break;
            const int error = tls_.get_error(ssl_, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                wait_for(socket_.get(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
                continue;
            }
            const long verify = tls_.get_verify_result(ssl_);
            if (verify != X509_V_OK)
                throw Error(std::string("Zertifikat abgelehnt: ") + tls_.verify_error_string(verify));
            throw Error("TLS-Verbindung fehlgeschlagen: " + failure_text(error));
        }
    }

    void write_all(std::string_view bytes, const Deadline& deadline) override {
        while (!bytes.empty()) {
            tls_.err_clear();
            const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
            const int result = tls_.write(ssl_, bytes.data(), chunk);
            if (result > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(result));
                continue;
            }
            const int error = tls_.get_error(ssl_, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                wait_for(socket_.get(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
            else
                throw Error("Senden fehlgeschlagen: " + failure_text(error));
        }
    }

    std::size_t read_some(char* buffer, std::size_t size, const Deadline& deadline) override {
        for (;;) {
            tls_.err_clear();
            const int result = tls_.read(ssl_, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
            if (result > 0) return static_cast<std::size_t>(result);
            const int error = tls_.get_error(ssl_, result);
            if (error == SSL_ERROR_ZERO_RETURN) return 0;
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                wait_for(socket_.get(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
            else
                throw Error("Empfangen fehlgeschlagen: " + failure_text(error));
        }
    }

private:
    std::string failure_text(int error) const {
        if (error == SSL_ERROR_SYSCALL) return errno != 0 ? errno_text(errno) : "Verbindung unterbrochen";
        return tls_.last_error();
    }

    SigpipeBlock sigpipe_;
    const OpenSsl& tls_;
    UniqueFd socket_;
    // Owned apart from the constructor's body: a failed handshake throws from there.
    std::unique_ptr<SSL, void (*)(SSL*)> ssl_owner_;
    SSL* ssl_;
};

std::string request_head(const HttpExchange& exchange, const HttpUrl& url) {
    std::string head = std::string(exchange.method) + " " + url.target + " HTTP/1.1\r\nHost: " + url.host_header +
                       "\r\nAccept: */*\r\nConnection: close\r\n";
    if (exchange.body) {
        head += "Content-Type: " + exchange.content_type + "\r\nContent-Length: " +
                std::to_string(exchange.body->size()) + "\r\n";
    }
    head += "\r\n";
    return head;
}

void read_answer(Stream& stream, HttpResponseReader& reader, const Deadline& deadline) {
    char buffer[16 * 1024];
    for (;;) {
        const std::size_t got = stream.read_some(buffer, sizeof buffer, deadline);
        if (got == 0) {
            reader.finish_at_close();
            return;
        }
        if (reader.feed(buffer, got)) return;
    }
}

}  // namespace

HttpAnswer http_exchange(const HttpExchange& exchange) {
    const Deadline deadline(exchange.timeout);
    const HttpUrl url = parse_http_url(exchange.url);
    UniqueFd socket = connect_to(url, deadline);
    std::unique_ptr<Stream> stream;
    if (url.secure)
        stream = std::make_unique<TlsStream>(std::move(socket), url, deadline);
    else
        stream = std::make_unique<PlainStream>(std::move(socket));

    HttpResponseReader reader(exchange.max_body);
    std::string request = request_head(exchange, url);
    if (exchange.body) request += *exchange.body;
    try {
        stream->write_all(request, deadline);
    } catch (const Error&) {
        // A server may answer early (413) and close; that answer is worth more than the send error.
        try {
            read_answer(*stream, reader, deadline);
        } catch (const Error&) {
        }
        if (!reader.done()) throw;
    }
    if (!reader.done()) read_answer(*stream, reader, deadline);
    return {reader.status(), std::move(reader.body())};
}

}  // namespace trelvik::platform
