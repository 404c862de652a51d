#include "portal/http_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/error.h"
#include "portal/http_errors.h"

namespace trelvik {
namespace {

struct Exchange {
    QUrl url;
    std::string authority;  // host:port, for messages
    const char* content_type = nullptr;
    const std::string* body = nullptr;
    std::chrono::milliseconds timeout{0};
    std::size_t max_body = 0;
};

// How much Qt reads ahead of the caller: the cap is checked as the answer arrives, not after Qt has
// taken in a flood.
constexpr qint64 kReadAhead = 256 * 1024;

// Addresses come from the build and from the portal's answers (picture URLs): only plain http(s)
// addresses without credentials or bytes that could end a request line get through.
Exchange exchange_for(const std::string& url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) throw Error("Ungültige Adresse: enthält Leer- oder Steuerzeichen");
    }
    const std::size_t scheme_end = url.find("://");
    std::string scheme = url.substr(0, scheme_end == std::string::npos ? 0 : scheme_end);
    if (scheme.empty() ||
        scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") !=
            std::string::npos)
        throw Error("Ungültige Adresse: kein http- oder https-Schema");
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https")
        throw Error("Nur http- und https-Adressen werden unterstützt, nicht \"" + scheme.substr(0, 20) +
                    ":\"");

    // Bytes beyond ASCII (a picture's name with an umlaut) are sent percent-encoded, as they came.
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray encoded;
    for (unsigned char c : url) {
        if (c >= 0x80) {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        } else {
            encoded += static_cast<char>(c);
        }
    }
    const QUrl parsed = QUrl::fromEncoded(encoded, QUrl::StrictMode).adjusted(QUrl::RemoveFragment);
    if (!parsed.isValid()) throw Error("Ungültige Adresse: nicht lesbar");
    if (!parsed.userInfo().isEmpty() ||
        url.substr(0, url.find_first_of("/?#", scheme_end + 3)).find('@') != std::string::npos)
        throw Error("Ungültige Adresse: Anmeldedaten in Adressen werden nicht unterstützt");
    if (parsed.host().isEmpty()) throw Error("Ungültige Adresse: ungültiger Hostname");
    if (parsed.port() == 0) throw Error("Ungültige Adresse: ungültiger Port");

    Exchange exchange;
    exchange.url = parsed;
    const QString host = parsed.host(QUrl::FullyEncoded);
    const bool ipv6 = host.contains(':');
    exchange.authority = (ipv6 ? "[" : "") + host.toStdString() + (ipv6 ? "]" : "") + ":" +
                         std::to_string(parsed.port(scheme == "https" ? 443 : 80));
    return exchange;
}

// application/x-www-form-urlencoded with everything but the unreserved characters escaped.
std::string form_encode(const FormFields& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto append = [](std::string& out, const std::string& text) {
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    };
    std::string encoded;
    for (const auto& [name, value] : fields) {
        if (!encoded.empty()) encoded += '&';
        append(encoded, name);
        encoded += '=';
        append(encoded, value);
    }
    return encoded;
}

// Nothing is kept between requests: the member is known only by what a body holds.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// A request body that can be read once and never again.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : data_(std::move(data)) { open(ReadOnly | Unbuffered); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 size() const override { return data_.size(); }
    qint64 bytesAvailable() const override { return data_.size() - read_; }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 count = std::min(max, data_.size() - read_);
        if (count <= 0) return -1;
        std::memcpy(out, data_.constData() + read_, static_cast<std::size_t>(count));
        read_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 read_ = 0;
};

// Kept reachable: a manager left to the ending process is no leak of the running one.
void leave_to_process_end(QNetworkAccessManager* manager) {
    static auto* mutex = new std::mutex;
    static auto* kept = new std::vector<QNetworkAccessManager*>;
    std::lock_guard lock(*mutex);
    kept->push_back(manager);
}

QNetworkAccessManager* new_manager() {
    static std::once_flag proxies;
    // Proxies as the system names them (on Linux also http_proxy, https_proxy, no_proxy).
    std::call_once(proxies, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
    auto* manager = new QNetworkAccessManager;
    manager->setCookieJar(new NoCookies);
    manager->setAutoDeleteReplies(false);
    return manager;
}

// A manager ended while the application lives is deleted, with its own Qt thread. Without the
// application, Qt's objects are not taken down safely: it stays to the process end.
void end_manager(QNetworkAccessManager* manager) {
    if (QCoreApplication::instance())
        delete manager;
    else
        leave_to_process_end(manager);
}

// The manager of a thread inside a KeptConnections, else none. A plain pointer on purpose: a
// thread_local with a destructor is freed before that destructor runs at thread exit in the
// mingw-w64 runtime, so thread-exit clean-up would crash the Windows program.
thread_local QNetworkAccessManager* kept_manager = nullptr;

// What ends a request early on this side.
enum class Failure { none, timeout, too_large };

QNetworkRequest request_for(const Exchange& exchange, qint64 body_size) {
    QNetworkRequest request(exchange.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (exchange.content_type) request.setHeader(QNetworkRequest::ContentTypeHeader, exchange.content_type);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body_size);
    return request;
}

// The answer, or the error that ended the request.
HttpResponse outcome(QNetworkReply& reply, Failure failure, std::string body,
                     const QList<QSslError>& certificate_errors, const QSslCertificate& peer_certificate,
                     const Exchange& exchange) {
    if (failure == Failure::timeout) throw Error(http_timeout_message(exchange.timeout));
    if (failure == Failure::too_large) throw Error(http_too_large_message(exchange.max_body));
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply.error();
    // Errors from 201 on are Qt's names for HTTP statuses: answers like any other.
    const bool answered =
        status.isValid() &&
        (error == QNetworkReply::NoError ||
         (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
         (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError));
    if (answered) return {status.toInt(), std::move(body)};
    if (error == QNetworkReply::SslHandshakeFailedError && !certificate_errors.isEmpty())
        throw Error(certificate_refusal(certificate_errors, peer_certificate));
    if (error == QNetworkReply::NoError) throw Error("Ungültige HTTP-Antwort: kein Status");
    throw Error(network_failure(error, exchange.authority, status.isValid()));
}

// What one request has taken in so far.
struct Transfer {
    Exchange exchange;
    Failure failure = Failure::none;
    std::string body;
    QList<QSslError> certificate_errors;
    QSslCertificate peer_certificate;
    bool ended = false;
};

// Starts the request on manager and reads the answer as it comes, within the cap, until it is whole,
// has failed or the one time-out for everything has passed; then calls `ended` once, on the
// manager's thread, possibly before this returns. The reply is the caller's; deleting it drops the
// request and `ended` with it.
QNetworkReply* start_exchange(QNetworkAccessManager& manager, const Exchange& exchange,
                              std::function<void(QNetworkReply&, HttpResult)> ended) {
    // Every request, a GET too, carries its body in a device Qt can read only once (a GET's is empty:
    // "Content-Length: 0"). Where a connection closes before an answer, Qt would send the request
    // once more, an upload the portal may already have stored among them; unable to read the body
    // again, it ends the request with an error instead.
    auto* body_device =
        new OneShotBody(exchange.body ? QByteArray::fromStdString(*exchange.body) : QByteArray());
    auto* deadline = new QTimer;
    deadline->setSingleShot(true);
    deadline->start(exchange.timeout);
    const QNetworkRequest request = request_for(exchange, body_device->size());
    QNetworkReply* reply = exchange.body ? manager.post(request, body_device)
                                         : manager.sendCustomRequest(request, "GET", body_device);
    // Both end with the reply.
    body_device->setParent(reply);
    deadline->setParent(reply);
    // Qt passes the read-ahead limit on only to a request under way, and a request with a body is
    // started from the event queue: started here first, it floods no memory before the first answer
    // bytes are looked at.
    QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    reply->setReadBufferSize(kReadAhead);

    auto transfer = std::make_shared<Transfer>();
    transfer->exchange = exchange;
    transfer->exchange.body = nullptr;  // in the device already; the caller's may go
    const auto stop = [transfer, reply](Failure why) {
        if (transfer->failure != Failure::none) return;
        transfer->failure = why;
        reply->abort();
    };
    const auto take = [transfer, reply, stop] {
        while (transfer->failure == Failure::none && reply->bytesAvailable() > 0) {
            const qint64 available = reply->bytesAvailable();
            if (static_cast<quint64>(available) > transfer->exchange.max_body - transfer->body.size()) {
                stop(Failure::too_large);
                return;
            }
            const QByteArray piece = reply->read(available);
            transfer->body.append(piece.constData(), static_cast<std::size_t>(piece.size()));
        }
    };
    const auto finish = [transfer, reply, deadline, take, ended = std::move(ended)] {
        if (std::exchange(transfer->ended, true)) return;
        deadline->stop();
        if (transfer->failure == Failure::none) take();
        const auto settle = [&]() -> HttpResult {
            try {
                return HttpResult(outcome(*reply, transfer->failure, std::move(transfer->body),
                                          transfer->certificate_errors, transfer->peer_certificate,
                                          transfer->exchange));
            } catch (const Error& e) {
                return HttpResult::failed(e.what());
            }
        };
        ended(*reply, settle());
    };
    QObject::connect(deadline, &QTimer::timeout, reply, [stop] { stop(Failure::timeout); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer, reply, stop] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toULongLong() > transfer->exchange.max_body) stop(Failure::too_large);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [transfer, reply](const QList<QSslError>& errors) {
                         transfer->certificate_errors = errors;
                         transfer->peer_certificate = reply->sslConfiguration().peerCertificate();
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply, finish);
    if (reply->isFinished()) finish();
    return reply;
}

// The request on the calling thread, waited for in a local event loop.
HttpResponse exchange_here(const Exchange& exchange) {
    // Without kept connections the request has a manager of its own that ends with it.
    const std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> own(
        kept_manager ? nullptr : new_manager(), end_manager);
    QNetworkAccessManager& manager = kept_manager ? *kept_manager : *own;
    std::optional<HttpResult> result;
    QEventLoop loop;
    const std::unique_ptr<QNetworkReply> reply(
        start_exchange(manager, exchange, [&](QNetworkReply&, HttpResult r) {
            result = std::move(r);
            loop.quit();
        }));
    if (!result) loop.exec();
    return result->get();
}

// Requests of the application's thread run on a thread of their own while that thread waits, as it
// always did: a local event loop there would run the window's timers and queued tasks in the middle
// of whatever made the request.
class UiRelay {
public:
    static UiRelay& instance() {
        // Never destroyed: its thread waits for work until the process ends.
        static UiRelay* relay = new UiRelay;
        return *relay;
    }

    HttpResponse run(std::function<HttpResponse()> job) {
        auto task = std::make_shared<std::packaged_task<HttpResponse()>>(std::move(job));
        std::future<HttpResponse> result = task->get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(task);
        }
        wake_.notify_one();
        return result.get();
    }

private:
    UiRelay() = default;

    void serve() {
        const KeptConnections kept;
        for (;;) {
            std::shared_ptr<std::packaged_task<HttpResponse()>> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            (*task)();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<std::packaged_task<HttpResponse()>>> queue_;
    // Started last, once what it serves from is there; never joined, as the relay is never destroyed.
    std::thread thread_{[this] { serve(); }};
};

Exchange exchange_of(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body,
                     const char* content_type, const std::string* body) {
    Exchange exchange = exchange_for(url);
    exchange.content_type = content_type;
    exchange.body = body;
    exchange.timeout = timeout;
    exchange.max_body = max_body;
    return exchange;
}

HttpResponse perform(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body,
                     const char* content_type, const std::string* body) {
    const Exchange exchange = exchange_of(url, timeout, max_body, content_type, body);
    const QCoreApplication* application = QCoreApplication::instance();
    // Qt's network access needs the application's event machinery; after the quit there is none.
    if (!application) throw Error("Netzwerkzugriff nicht möglich: keine laufende Anwendung");
    if (QThread::currentThread() == application->thread())
        return UiRelay::instance().run([&exchange] { return exchange_here(exchange); });
    return exchange_here(exchange);
}

int requests_running = 0;  // UI thread only

// The UI thread's one manager, made on first use. A child of the application: it ends with it, and
// with it every request still on its way.
QNetworkAccessManager& ui_manager() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new_manager();
        manager->setParent(QCoreApplication::instance());
    }
    return *manager;
}

void perform_async(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body,
                   const char* content_type, const std::string* body, HttpDone done) {
    Exchange exchange;
    try {
        exchange = exchange_of(url, timeout, max_body, content_type, body);
        if (!QCoreApplication::instance())
            throw Error("Netzwerkzugriff nicht möglich: keine laufende Anwendung");
    } catch (const Error& e) {
        done(HttpResult::failed(e.what()));
        return;
    }
    ++requests_running;
    start_exchange(ui_manager(), exchange, [done = std::move(done)](QNetworkReply& reply, HttpResult result) {
        // Connections are kept for the requests that follow at once (a load's pictures), not across
        // the minute to the next load: the server may close an idle one just as it is used again.
        struct Ending {
            ~Ending() {
                if (--requests_running == 0) ui_manager().clearConnectionCache();
            }
        } ending;
        reply.deleteLater();
        done(std::move(result));
    });
}

}  // namespace

KeptConnections::KeptConnections() {
    if (kept_manager) return;
    kept_manager = new_manager();
    owner_ = true;
}

KeptConnections::~KeptConnections() {
    if (!owner_) return;
    end_manager(std::exchange(kept_manager, nullptr));
}

HttpResponse http_get(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body) {
    return perform(url, timeout, max_body, nullptr, nullptr);
}

HttpResponse http_post_json(const std::string& url, const std::string& json_body,
                            std::chrono::milliseconds timeout, std::size_t max_body) {
    return perform(url, timeout, max_body, "application/json", &json_body);
}

HttpResponse http_post_form(const std::string& url, const FormFields& fields,
                            std::chrono::milliseconds timeout, std::size_t max_body) {
    const std::string body = form_encode(fields);
    return perform(url, timeout, max_body, "application/x-www-form-urlencoded", &body);
}

HttpResult::HttpResult(HttpResponse response) : response_(std::move(response)) {}

HttpResult HttpResult::failed(std::string message) {
    HttpResult result;
    result.error_ = std::move(message);
    return result;
}

const HttpResponse& HttpResult::get() const {
    if (!response_) throw Error(error_);
    return *response_;
}

void http_get_async(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body,
                    HttpDone done) {
    perform_async(url, timeout, max_body, nullptr, nullptr, std::move(done));
}

void http_post_form_async(const std::string& url, const FormFields& fields, std::chrono::milliseconds timeout,
                          std::size_t max_body, HttpDone done) {
    const std::string body = form_encode(fields);
    perform_async(url, timeout, max_body, "application/x-www-form-urlencoded", &body, std::move(done));
}

}  // namespace trelvik
