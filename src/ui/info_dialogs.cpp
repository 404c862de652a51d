#include "ui/info_dialogs.h"

#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include <utility>

#include "core/constants.h"
#include "portal/endpoints.h"
#include "ui/qt_text.h"
#include "ui/theme.h"
#include "ui/web_picture.h"

namespace trelvik {
namespace {

const char* const kFeatureLines[] = {
    "+ Anti-AFK Modul hinzugefügt",
    "    Text,Hotkey sowie Intervall kann festgelegt werden",
    "    Modul mit Hotkey aktivierbar",
    "+ Telemetrie Abfrage hinzugefügt",
    "    Auftragsdaten werden zum Trelvik Server gesendet",
    "    Dummy Daten aktivierbar/deaktivierbar zum testen der Funktion",
    "+ Fuhrpark hinzugefügt",
    "    Deine zugewiesenen LKW (sofern vorhanden) werden angezeigt",
    "+ Hinweis, wenn neue Version verfügbar",
    "+ Discord RPC Update Funktion hinzugefügt",
    "+ im Hintergrund:",
    "    aut. kopieren des benötigten scs-telemetry.dll Plugin",
    "    aut. Authentifizierung, ob Mitglied der Spedition",
    "    Abfrage des Steam Namens sowie der ID",
};

}  // namespace

void fetch_logo(std::function<void(const std::optional<QImage>&)> done) {
    // The time-out keeps an unreachable website from holding the logo back for good.
    fetch_picture(
        website_url() + "/uploads/Logo/logohell.png", kMaxLogoBytes, StatusRule::error_status_fails,
        [](const QImage& image) {
            // 150 x 90, then enlarged by 95 / 90: always 158 x 95, whatever the file's proportions.
            const QImage logo = image.scaled(150, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return logo.scaled(150 * 95 / 90, 95, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        },
        [done = std::move(done)](const Fetched<QImage>& logo) { done(logo.value); });
}

std::string without_scheme(const std::string& url) {
    auto separator = url.find("://");
    return separator == std::string::npos ? url : url.substr(separator + 3);
}

InfoDialog::InfoDialog(QWidget* main_window, const QString& title, int width, int height)
    : QDialog(main_window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setFixedSize(width, height);
    setWindowIcon(logo_icon());
    // As a child of the main window the dialog is its transient and stays above it.
    setWindowModality(Qt::ApplicationModal);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    // The answer is handed over only while the dialog still exists; it may be closed before.
    logo_loading_ = true;
    fetch_logo([self = QPointer<InfoDialog>(this)](const std::optional<QImage>& logo) {
        if (!self) return;
        self->logo_loading_ = false;
        if (logo) self->show_logo(*logo);
    });
}

void InfoDialog::show_logo(const QImage& logo) {
    logo_label = new QLabel(this);
    logo_label->setPixmap(QPixmap::fromImage(logo));
    logo_label->setContentsMargins(0, 10, 0, 5);
    column_->insertWidget(0, logo_label, 0, Qt::AlignHCenter);
}

QLabel* InfoDialog::add_label(const std::string& text, int font_pixels, Qt::Alignment alignment, int top,
                              int bottom) {
    auto* label = new QLabel(q(text), this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui_font(font_pixels));
    label->setContentsMargins(10, top, 10, bottom);
    if (alignment & Qt::AlignLeft) {
        // Full width, so that a line can wrap at the dialog's edge.
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        column_->addWidget(label);
    } else {
        column_->addWidget(label, 0, alignment);
    }
    labels.push_back(label);
    return label;
}

void InfoDialog::add_close_button() {
    close_button = new QPushButton("Schließen", this);
    close_button->setStyleSheet("margin: 5px 0px;");
    column_->addWidget(close_button, 0, Qt::AlignHCenter);
    // The widgets sit at the top; spare height stays below them.
    column_->addStretch(1);
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
}

UeberDialog::UeberDialog(QWidget* main_window)
    : InfoDialog(main_window, q(std::string("Über ") + SCRIPT_NAME), 280, 240) {
    add_label(SCRIPT_NAME, 25, Qt::AlignHCenter, 5, 0);
    add_label(std::string("Version: ") + SCRIPT_VERSION, 15, Qt::AlignHCenter, 0, 0);
    add_label("Entwickelt vom Trelvik Team", 15, Qt::AlignHCenter, 0, 5);
    wwwlabel = add_label(without_scheme(website_url()), 12, Qt::AlignHCenter, 0, 5);
    wwwlabel->setStyleSheet("color: white;");
    wwwlabel->setCursor(Qt::PointingHandCursor);
    wwwlabel->installEventFilter(this);
    add_close_button();
}

bool UeberDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == wwwlabel && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        open_website();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void UeberDialog::open_website() {
    QUrl url(q(website_url()));
    if (url.scheme() == "http" || url.scheme() == "https") QDesktopServices::openUrl(url);
}

HistoryDialog::HistoryDialog(QWidget* main_window) : InfoDialog(main_window, "Änderungshistorie", 470, 730) {
    add_label(SCRIPT_NAME, 25, Qt::AlignHCenter, 5, 0);
    add_label(std::string("Version: ") + SCRIPT_VERSION, 15, Qt::AlignHCenter, 0, 0);
    add_label("Was kann die aktuelle Version?", 25, Qt::AlignHCenter, 0, 5);
    QLabel* spacer = add_label("", 15, Qt::AlignHCenter, 0, 0);
    spacer->setMinimumHeight(spacer->fontMetrics().height());
    add_notes();
    add_close_button();
}

// One document, so that a wrapped line can hang below its text instead of starting at the edge:
// without Quicksand the wider fallback font wraps the longest lines at the fixed width.
void HistoryDialog::add_notes() {
    constexpr int kMargin = 10;
    const QFont font = ui_font(15);
    notes = new QTextEdit(this);
    notes->setObjectName("notes");
    notes->setReadOnly(true);
    notes->setTextInteractionFlags(Qt::NoTextInteraction);
    notes->setFocusPolicy(Qt::NoFocus);
    notes->setFrameShape(QFrame::NoFrame);
    notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes->setStyleSheet("QTextEdit { background-color: transparent; }");
    notes->setFont(font);

    QTextDocument* document = notes->document();
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    QTextFrameFormat page = document->rootFrame()->frameFormat();
    page.setLeftMargin(kMargin);
    page.setRightMargin(kMargin);
    document->rootFrame()->setFrameFormat(page);
    const QFontMetricsF metrics(font);
    QTextCursor cursor(document);
    bool first = true;
    for (const char* line : kFeatureLines) {
        const QString text = QString::fromUtf8(line);
        // The text after "+ " or after the leading blanks is where the wrapped lines go on.
        qsizetype hang = 0;
        while (hang < text.size() && text[hang] == ' ')
            ++hang;
        if (text.startsWith("+ ")) hang = 2;
        const qreal indent = metrics.horizontalAdvance(text.left(hang));
        QTextBlockFormat format;
        format.setLeftMargin(indent);
        format.setTextIndent(-indent);
        if (first) {
            cursor.setBlockFormat(format);
        } else {
            cursor.insertBlock(format);
        }
        first = false;
        cursor.insertText(text);
    }
    // As high as its lines at the dialog's fixed width: the spare height stays below the button.
    document->setTextWidth(width());
    notes->setFixedHeight(static_cast<int>(std::ceil(document->size().height())));
    column_->addWidget(notes);
}

UeberDialog* open_ueber_dialog(QWidget* main_window) {
    auto* dialog = new UeberDialog(main_window);
    dialog->show();
    return dialog;
}

HistoryDialog* open_version_dialog(QWidget* main_window) {
    auto* dialog = new HistoryDialog(main_window);
    dialog->show();
    return dialog;
}

}  // namespace trelvik
