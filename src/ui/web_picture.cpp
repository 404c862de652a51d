#include "ui/web_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <utility>

#include "platform/error.h"
#include "portal/http_client.h"

namespace trelvik {
namespace {

bool is_web_url(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https";
}

// Qt's own texts are English.
std::string image_reader_reason(QImageReader::ImageReaderError error) {
    switch (error) {
        case QImageReader::UnsupportedFormatError:
            return "kein bekanntes Bildformat";
        case QImageReader::InvalidDataError:
            return "beschädigte Bilddaten";
        case QImageReader::DeviceError:
            return "Lesefehler";
        default:
            return "Bildfehler " + std::to_string(static_cast<int>(error));
    }
}

QImage decode_picture(const HttpResponse& response, StatusRule rule) {
    if (rule == StatusRule::error_status_fails && response.status >= 400 && response.status <= 599)
        throw Error("HTTP-Status " + std::to_string(response.status));
    QByteArray bytes =
        QByteArray::fromRawData(response.body.data(), static_cast<qsizetype>(response.body.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull()) throw Error("Bild nicht lesbar: " + image_reader_reason(reader.error()));
    // Smooth shrinking keeps a palette picture in its format and loses the palette: a 1-bit one
    // comes out as black and white noise, an 8-bit one in wrong colours. In 32 bits per pixel it
    // keeps every colour; the decoder's size limit already counts 32 bits per pixel.
    QImage pixels = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
    if (pixels.isNull()) throw Error("Bild nicht umwandelbar");
    return pixels;
}

}  // namespace

void fetch_picture(const std::string& url, std::size_t max_bytes, StatusRule rule, PictureShape shape,
                   std::function<void(const Fetched<QImage>&)> done) {
    if (!is_web_url(url)) {
        done({std::nullopt, "nur http- und https-Adressen werden geladen"});
        return;
    }
    fetch_and_read<QImage>(
        [url, max_bytes](HttpDone ended) {
            http_get_async(url, std::chrono::seconds(5), max_bytes, std::move(ended));
        },
        [rule, shape = std::move(shape)](const HttpResponse& response) {
            return shape(decode_picture(response, rule));
        },
        std::move(done));
}

}  // namespace trelvik
