#include "antiafk/afk_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "antiafk/hotkey.h"
#include "core/app_paths.h"
#include "core/logger.h"
#include "core/numfmt.h"
#include "platform/key_names.h"
#include "ui/qt_text.h"

namespace trelvik {
namespace {

// X11 keysym names of the keys Qt names otherwise, for events that carry no native key (Windows,
// synthesised events).
std::string keysym_name_from_qt(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return "F" + std::to_string(key - Qt::Key_F1 + 1);
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return "Return";
        case Qt::Key_Escape:
            return "Escape";
        case Qt::Key_Tab:
            return "Tab";
        case Qt::Key_Backspace:
            return "BackSpace";
        case Qt::Key_Delete:
            return "Delete";
        case Qt::Key_Shift:
            return "Shift_L";
        case Qt::Key_Control:
            return "Control_L";
        case Qt::Key_Alt:
            return "Alt_L";
        case Qt::Key_AltGr:
            return "ISO_Level3_Shift";
        case Qt::Key_Space:
            return "space";
        default:
            break;
    }
    // Letters and digits are their own names (upper case with Shift, as X11 reports them), whatever
    // text a held Control turns them into; other printable keys go by the key-name table.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        char letter =
            static_cast<char>((event.modifiers() & Qt::ShiftModifier ? 'A' : 'a') + (key - Qt::Key_A));
        return std::string(1, letter);
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    std::string character = event.text().toStdString();
    for (const auto& [name, key_text] : keymap) {
        if (key_text == character) return std::string(name);
    }
    return character.empty() ? QKeySequence(key).toString().toLower().toStdString() : character;
}

// The widest texts the hotkey button shows: its prompt, and the longest keysym names X11 has behind
// the widest modifiers a capture records.
const char* const kWidestHotkeyTexts[] = {
    "Drücke eine Taste ...",
    "Hotkey: Ctrl+Shift+xf86kbdinputassistprevgroup",
    "Hotkey: Ctrl+Shift+iso_discontinuous_underline",
    "Hotkey: Ctrl+Shift+greek_upsilonaccentdieresis",
    "Hotkey: Ctrl+Shift+hangul_j_kkogjidalrinieung",
};

// Whole minutes as digits ("5", not "5.0"), anything else in its shortest form ("0.5", "1e+300").
std::string interval_text(double minutes) {
    if (minutes == std::trunc(minutes) && std::fabs(minutes) < 9e15)
        return std::to_string(static_cast<long long>(minutes));
    return format_real(minutes);
}

}  // namespace

long long parse_interval(const std::string& text) {
    constexpr long long kDefault = 5;
    std::string_view number(text);
    const auto first = number.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) return kDefault;
    number = number.substr(first, number.find_last_not_of(" \t\n\r\f\v") - first + 1);
    // One sign at most, then digits only.
    std::string_view digits = number;
    if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return kDefault;
    if (number[0] == '+') number.remove_prefix(1);  // from_chars takes a minus only
    long long value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    return ec == std::errc() ? value : kDefault;
}

double read_afk_interval(const Json& config) {
    auto interval = config.find("afk_interval");
    if (interval == config.end()) return 1;
    if (!interval->is_number()) return 5;
    const double minutes = interval->get<double>();
    return std::isfinite(minutes) ? minutes : 5;
}

std::pair<std::string, unsigned> x11_key_of(const QKeyEvent& event) {
    unsigned state = 0;
    if (event.modifiers() & Qt::ShiftModifier) state |= 1;
    if (event.modifiers() & Qt::ControlModifier) state |= 4;
    if (event.modifiers() & Qt::AltModifier) state |= 8;
    std::string name;
    if (event.nativeVirtualKey() != 0) name = platform::native_key_name(event.nativeVirtualKey());
    if (name.empty()) name = keysym_name_from_qt(event);
    return {name, state};
}

AFKDialog::AFKDialog(QWidget* parent, const std::string& text, double interval)
    : QDialog(parent), afk_text(text), afk_interval(interval) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Anti-AFK Einstellungen");
    setFixedSize(760, 120);
    setWindowIcon(QIcon(q(path_to_utf8(resource_path("logo.ico")))));
    setWindowModality(Qt::ApplicationModal);

    config = get_config();
    afk_hotkey = text_or(config, "afk_hotkey", "<");

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);

    grid->addWidget(new QLabel("     Anti-AFK Text:", this), 0, 0, Qt::AlignLeft);
    text_entry = new QLineEdit(q(afk_text), this);
    text_entry->setStyleSheet("margin: 5px 5px;");
    grid->addWidget(text_entry, 0, 1, 1, 3);

    grid->addWidget(new QLabel("     Intervall (min):", this), 1, 0, Qt::AlignLeft);
    interval_entry = new QLineEdit(q(interval_text(afk_interval)), this);
    interval_entry->setFixedWidth(80 + 5 + 20);
    interval_entry->setStyleSheet("margin: 5px 20px 5px 5px;");
    grid->addWidget(interval_entry, 1, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel("     Hotkey:", this), 1, 2, Qt::AlignLeft);
    hotkey_button = new QPushButton(this);
    hotkey_button->setStyleSheet("margin: 5px 5px;");
    // One width for every text: neither the button nor the entries move when the text changes.
    hotkey_button->ensurePolished();
    int widest = 0;
    for (const char* text : kWidestHotkeyTexts) {
        hotkey_button->setText(QString::fromUtf8(text));
        widest = std::max(widest, hotkey_button->sizeHint().width());
    }
    hotkey_button->setFixedWidth(widest + 2);  // ink may reach a pixel past the advance
    show_on_hotkey_button(q(afk_hotkey));
    grid->addWidget(hotkey_button, 1, 4, Qt::AlignLeft);

    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 10, 0, 10);
    save_button = new QPushButton("Speichern", buttons);
    cancel_button = new QPushButton("Abbrechen", buttons);
    save_button->setStyleSheet("margin: 0px 10px;");
    cancel_button->setStyleSheet("margin: 0px 10px;");
    row->addWidget(save_button);
    row->addWidget(cancel_button);
    grid->addWidget(buttons, 2, 0, 1, 2, Qt::AlignCenter);

    connect(hotkey_button, &QPushButton::clicked, this, [this] { start_listening(); });
    connect(save_button, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { close(); });

    // Only clicks press the buttons: Space or Return on a focused hotkey button would restart the
    // capture that just took that key.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setFocusPolicy(Qt::NoFocus);
}

AFKDialog::~AFKDialog() {
    stop_listening();
}

void AFKDialog::start_listening() {
    listening = true;
    show_on_hotkey_button("Drücke eine Taste ...");
    // Every key press inside the dialog counts, whichever of its widgets has the focus.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
}

void AFKDialog::stop_listening() {
    listening = false;
    qApp->removeEventFilter(this);
}

bool AFKDialog::eventFilter(QObject* watched, QEvent* event) {
    if (listening && event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == this || isAncestorOf(widget))) {
            auto [keysym, state] = x11_key_of(*static_cast<QKeyEvent*>(event));
            on_key_press(keysym, state);
        }
    }
    // The key still reaches its widget: typed into an entry, it is also inserted there.
    return false;
}

void AFKDialog::keyPressEvent(QKeyEvent* event) {
    // Not QDialog's: Escape would close the dialog and Return click a button, while both are keys
    // that a capture takes as the hotkey.
    QWidget::keyPressEvent(event);
}

void AFKDialog::on_key_press(const std::string& keysym, unsigned state) {
    if (!listening) return;
    HotkeyCapture capture = capture_hotkey(keysym, state);
    if (capture.ignored) return;
    afk_hotkey = capture.stored;
    show_on_hotkey_button(q(capture.button_text));
    hotkey_button->repaint();
    create_logger(capture.debug_line);
    stop_listening();
}

// A text wider than any the button was made for (a hand-edited file) loses its middle and shows
// whole as the tooltip.
void AFKDialog::show_on_hotkey_button(const QString& text) {
    QStyleOptionButton option;
    option.initFrom(hotkey_button);
    const int room =
        hotkey_button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, hotkey_button).width();
    const QFontMetrics metrics = hotkey_button->fontMetrics();
    const bool too_wide = metrics.horizontalAdvance(text) > room;
    hotkey_button->setText(too_wide ? metrics.elidedText(text, Qt::ElideMiddle, room) : text);
    hotkey_button->setToolTip(too_wide ? text : QString());
}

void AFKDialog::apply() {
    std::string text = text_entry->text().toStdString();
    long long interval = parse_interval(interval_entry->text().toStdString());
    config["afk_hotkey"] = afk_hotkey;
    config["afk_text"] = text;
    config["afk_interval"] = interval;
    create_logger("[INFO] #### Neue Anti-AFK Einstellungen:");
    create_logger("[INFO] - Intervall in Minuten: " + std::to_string(interval));
    create_logger("[INFO] - Anti-AFK Hotkey: " + afk_hotkey);
    create_logger("[INFO] - Anti-AFK Text: " + text);
    save_config(config);
    create_logger("[INFO] ########################");
    close();
}

}  // namespace trelvik
