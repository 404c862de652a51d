// The marks of the status texts under Windows: drawn from an outline font, never from a colour
// bitmap font that Qt's GDI engine reads wrongly (under Wine the host's Noto Color Emoji).
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "ui/theme.h"

namespace trelvik {
namespace {

QStringList families_drawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    return families;
}

TEST(StatusMarks, ComeFromAnOutlineFont) {
    for (const char* mark : {"✅", "❌"}) {
        for (const QFont& font : {ui_font(15), ui_font(13), ui_font(13, true)}) {
            SCOPED_TRACE(std::string(mark) + " " + font.toString().toStdString());
            const QStringList families = families_drawing(QString::fromUtf8(mark), font);
            ASSERT_EQ(families.size(), 1);
            EXPECT_TRUE(families[0] == "Segoe UI Emoji" || families[0] == "Trelvik Symbole")
                << families[0].toStdString();
        }
    }
}

// Letters and blanks come from a text font, also where the system's own font is missing (Segoe UI
// under Wine): the symbol font's blanks are a whole em wide and would stretch every line.
TEST(StatusMarks, OnlyTheMarksComeFromTheSymbolFont) {
    QTextLayout layout(QString::fromUtf8("Status: ❌ Plugin nicht unterstützt"), ui_font(15));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString family = run.rawFont().familyName();
        SCOPED_TRACE(family.toStdString());
        if (family == "Segoe UI Emoji" || family == "Trelvik Symbole") {
            EXPECT_EQ(run.glyphIndexes().size(), 1);
        }
    }
}

}  // namespace
}  // namespace trelvik
