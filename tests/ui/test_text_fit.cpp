// Fitting a text into the width it has, with the program's fonts.
#include "ui/text_fit.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "ui/theme.h"

namespace trelvik {
namespace {

int widest_at(const QFont& font, int pixels, const QString& text) {
    QFont sized = font;
    sized.setPixelSize(pixels);
    const QFontMetrics metrics(sized);
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, needed_width(metrics, line));
    return widest;
}

TEST(TextFit, SmallerUntilItFitsThenShortenedInTheMiddle) {
    const QFont font = ui_font(15);
    const QString status = "Status: ❌ Spiel läuft ohne Telemetrie";
    const int whole = widest_at(font, 15, status);
    struct Case {
        const char* name;
        int room;
        bool smaller, shortened;
    };
    const Case cases[] = {
        {"room enough", whole, false, false},
        {"a little too narrow", whole - 8, true, false},
        {"too narrow even at 10 px", widest_at(font, 10, status) - 20, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FittedText fitted = fit_text(font, status, c.room, FitMode::Shrink);
        EXPECT_EQ(fitted.pixel_size < 15, c.smaller);
        EXPECT_GE(fitted.pixel_size, kSmallestFontPixels);
        EXPECT_LE(widest_at(font, fitted.pixel_size, fitted.text), c.room);
        if (c.shortened) {
            EXPECT_TRUE(fitted.text.startsWith("Status")) << fitted.text.toStdString();
            EXPECT_TRUE(fitted.text.endsWith("metrie")) << fitted.text.toStdString();
            EXPECT_NE(fitted.text.indexOf("…"), -1);
            EXPECT_EQ(fitted.tooltip, status);
        } else {
            EXPECT_EQ(fitted.text, status);
            EXPECT_EQ(fitted.tooltip, "");
        }
    }
}

// Where even 10 px is too wide, the arrival breaks into lines of similar width: the greedy break
// would leave "Minuten" alone on the second line.
TEST(TextFit, ArrivalBreaksWithoutAWordAlone) {
    const QFont font = ui_font(13);
    const QString arrival = "Ankunft ca in 11 Stunde und 6 Minuten";
    const QString distance = "noch zu fahren:  246 km";
    const int greedy_room = widest_at(font, 10, "Ankunft ca in 11 Stunde und 6");
    for (int room : {greedy_room, greedy_room + 5, widest_at(font, 10, arrival) - 1}) {
        SCOPED_TRACE(room);
        const FittedText fitted = fit_text(font, arrival + "\n" + distance, room, FitMode::Wrap);
        EXPECT_EQ(fitted.pixel_size, kSmallestFontPixels);
        EXPECT_EQ(fitted.tooltip, "");
        QStringList lines = fitted.text.split('\n');
        ASSERT_EQ(lines.size(), 3) << fitted.text.toStdString();
        EXPECT_EQ(lines[2], distance);
        EXPECT_EQ(lines[0] + " " + lines[1], arrival);
        for (const QString& line : lines) {
            EXPECT_GE(line.split(' ', Qt::SkipEmptyParts).size(), 2) << line.toStdString();
            EXPECT_LE(widest_at(font, 10, line), room) << line.toStdString();
        }
    }
}

TEST(TextFit, NameLosesItsMiddleAndTheLabelKeepsItsSize) {
    const QFont font = ui_font(13);
    const QString prefix = "Angemeldet als: ";
    const QString name = "Der Kaiser der Landstraße Jürgen";
    const int room = widest_at(font, 13, prefix + "Der Kaiser der");
    const FittedText fitted = fit_text(font, prefix + name, room, FitMode::ElideName, prefix.size());
    EXPECT_EQ(fitted.pixel_size, 13);
    EXPECT_TRUE(fitted.text.startsWith(prefix + "De")) << fitted.text.toStdString();
    EXPECT_TRUE(fitted.text.endsWith("en")) << fitted.text.toStdString();
    EXPECT_NE(fitted.text.indexOf("…"), -1);
    EXPECT_LE(widest_at(font, 13, fitted.text), room);
    EXPECT_EQ(fitted.tooltip, name);

    const FittedText short_name = fit_text(font, prefix + "Jörg", room, FitMode::ElideName, prefix.size());
    EXPECT_EQ(short_name.text, prefix + "Jörg");
    EXPECT_EQ(short_name.pixel_size, 13);
    EXPECT_EQ(short_name.tooltip, "");
}

}  // namespace
}  // namespace trelvik
