#pragma once

#include <QDialog>
#include <QImage>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace trelvik {

// The website's logo is fetched on every opening and bounded like any other download.
inline constexpr std::size_t kMaxLogoBytes = 4 * 1024 * 1024;

// Gives `done` the company logo from the website, scaled to 158 x 95, within 5 s; nothing when it
// cannot be fetched or decoded (no connection, an HTTP error status, a body that is no image). On
// the UI thread, without blocking; `done` runs there.
void fetch_logo(std::function<void(const std::optional<QImage>&)> done);

// The website URL without its scheme, as the About box shows it.
std::string without_scheme(const std::string& url);

// Shared frame of the two information dialogs: icon, fixed size, input grab, logo at the top.
// The texts are built at once; the logo is put in when it arrives, or left out when it cannot be had.
class InfoDialog : public QDialog {
public:
    QLabel* logo_label = nullptr;  // nothing until the logo is in, and when it could not be fetched
    std::vector<QLabel*> labels;   // the text labels, top to bottom
    QPushButton* close_button = nullptr;

    bool logo_loading() const { return logo_loading_; }

protected:
    InfoDialog(QWidget* main_window, const QString& title, int width, int height);

    QLabel* add_label(const std::string& text, int font_pixels, Qt::Alignment alignment, int top, int bottom);
    void add_close_button();

    QVBoxLayout* column_ = nullptr;

private:
    void show_logo(const QImage& logo);

    bool logo_loading_ = false;
};

// "Über": name, version, credits and the website link.
class UeberDialog : public InfoDialog {
public:
    explicit UeberDialog(QWidget* main_window);

    // Opens the website in the default browser; only http and https are handed on.
    void open_website();

    QLabel* wwwlabel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// "Versionshinweis": what the current version can do.
class HistoryDialog : public InfoDialog {
public:
    explicit HistoryDialog(QWidget* main_window);

    // The feature lines, one paragraph each: a line that wraps goes on below the text after its
    // "+ " or its indent.
    QTextEdit* notes = nullptr;

private:
    void add_notes();
};

// Build the dialog, show it application-modal and return; the logo follows when it arrives. The
// dialog deletes itself on close.
UeberDialog* open_ueber_dialog(QWidget* main_window);
HistoryDialog* open_version_dialog(QWidget* main_window);

}  // namespace trelvik
