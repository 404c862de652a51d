// Pictures from the web as the fleet window and the About dialog show them.
#include "ui/web_picture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QString>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "portal/endpoints.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"
#include "support/ui_result.h"
#include "ui/fleet_window.h"
#include "ui/info_dialogs.h"

namespace trelvik {
namespace {

using test::ScriptedServer;

// The writer picks the PNG kind from the picture's format.
std::string encode_png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes.toStdString();
}

// Bit depth and colour type from the header, so that each case is sure of the kind it sends.
std::pair<int, int> png_kind(const std::string& bytes) {
    if (bytes.size() < 26) return {-1, -1};
    return {static_cast<unsigned char>(bytes[24]), static_cast<unsigned char>(bytes[25])};
}

bool same_colour(QRgb shown, QRgb expected) {
    auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    return near(qRed(shown), qRed(expected)) && near(qGreen(shown), qGreen(expected)) &&
           near(qBlue(shown), qBlue(expected)) && near(qAlpha(shown), qAlpha(expected));
}

std::string hex(QRgb colour) {
    return QString::number(colour, 16).toStdString();
}

class WebPictureTest : public test::PortalTest {
protected:
    BildCache cache;
};

TEST_F(WebPictureTest, EveryPngKindKeepsItsColoursWhenShrunk) {
    const QRgb red = qRgb(220, 30, 30), blue = qRgb(30, 60, 200);
    // Half see-through in the colours that premultiplying keeps exact.
    const QRgb half_blue = qRgba(0, 0, 255, 128), half_red = qRgba(255, 0, 0, 128);
    struct Case {
        const char* kind;
        QImage::Format format;
        QList<QRgb> palette;  // left half index 0, right half index 1; empty: the colours themselves
        QRgb left, right;
        int bit_depth, colour_type;
    };
    const Case cases[] = {
        {"1-bit palette", QImage::Format_Mono, {red, blue}, red, blue, 1, 3},
        {"8-bit palette with alpha", QImage::Format_Indexed8, {red, half_blue}, red, half_blue, 8, 3},
        {"8-bit grey", QImage::Format_Grayscale8, {}, qRgb(64, 64, 64), qRgb(192, 192, 192), 8, 0},
        {"RGBA", QImage::Format_ARGB32, {}, half_red, blue, 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Larger than every size shown: shrinking is where Qt drops a palette.
        QImage image(400, 240, c.format);
        if (!c.palette.isEmpty()) image.setColorTable(c.palette);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool right = x >= image.width() / 2;
                if (c.palette.isEmpty())
                    image.setPixelColor(x, y, QColor::fromRgba(right ? c.right : c.left));
                else
                    image.setPixel(x, y, right ? 1 : 0);
            }
        }
        const std::string body = encode_png(image);
        ASSERT_EQ(png_kind(body), std::make_pair(c.bit_depth, c.colour_type));
        ScriptedServer server([&](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "image/png");
        });
        use_website(server.url());

        using Picture = std::optional<QImage>;
        const Picture shown[] = {
            test::ui_result<Picture>([&](auto done) {
                lade_bild(cache, server.url() + "/truck.png", {180, 180}, done);
            }),
            test::ui_result<Picture>([&](auto done) {
                lade_bild(cache, server.url() + "/plate.png", {200, 50}, done);
            }),
            test::ui_result<Picture>([](auto done) { fetch_logo(done); }),
        };
        const QSize sizes[] = {{180, 180}, {200, 50}, {158, 95}};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(shown[i]);
            ASSERT_EQ(shown[i]->size(), sizes[i]);
            const int w = sizes[i].width(), h = sizes[i].height();
            // pixelColor, not pixel: it gives the same unpremultiplied colour in every format.
            const QRgb left = shown[i]->pixelColor(w / 4, h / 2).rgba();
            const QRgb right = shown[i]->pixelColor(3 * w / 4, h / 2).rgba();
            EXPECT_TRUE(same_colour(left, c.left)) << w << "x" << h << " left " << hex(left);
            EXPECT_TRUE(same_colour(right, c.right)) << w << "x" << h << " right " << hex(right);
        }
    }
}

}  // namespace
}  // namespace trelvik
