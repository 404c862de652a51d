#include "ui/fleet_window.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/logger.h"
#include "core/numfmt.h"
#include "platform/error.h"
#include "portal/endpoints.h"
#include "portal/http_client.h"
#include "portal/truck_list.h"
#include "ui/qt_text.h"
#include "ui/theme.h"
#include "ui/web_picture.h"

namespace trelvik {
namespace {

constexpr int kReloadMs = 60'000;
// Pictures that arrive within this time go into their cards together.
constexpr int kCardUpdateMs = 100;
// Cards built in one turn of the event loop: building one takes about a millisecond.
constexpr std::size_t kCardsPerTurn = 25;
constexpr QSize kTruckPicture(180, 180);
constexpr QSize kPlatePicture(200, 50);
// Three cards of 260 with their spacing need 870 pixels, the window is 745 wide: the cards are
// narrowed to what three columns leave beside a scroll bar, still wider than the plate picture.
constexpr int kCardWidth = 205;
constexpr int kCardHeight = 350;
constexpr int kColumns = 3;

constexpr std::size_t kMaxPictureBody = 10 * 1024 * 1024;
constexpr int kPicturesAtOnce = 8;
constexpr std::size_t kJobsPerTurn = 50;
// A portal answer of 4 MiB could name a million trucks. A card costs some 40 KB of widgets and up
// to 170 KB for its two pictures, and building it a millisecond of the UI thread: a thousand
// cards stay within some 200 MB and a second, far above any member's fleet.
constexpr std::size_t kMaxTrucks = 1000;

// Without user info, query and fragment, which may carry tokens, and short enough for one line.
std::string url_for_log(const std::string& url) {
    constexpr int kMaxShown = 200;
    const QUrl parsed(q(url));
    return parsed.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .left(kMaxShown)
        .toStdString();
}

// Read on a background task: a long list takes a while.
TruckPage read_trucks(const HttpResponse& response) {
    TruckList list = read_truck_list(response, kMaxTrucks);
    if (list.skipped > 0)
        create_logger("[WARNUNG] [Fuhrpark] " + std::to_string(list.skipped) +
                      " Einträge der Truck-Liste sind keine Objekte und wurden übersprungen");
    std::string cut;
    if (list.dropped > 0) {
        cut = std::to_string(list.trucks.size() + list.dropped) +
              " Trucks erhalten, gezeigt werden die ersten " + std::to_string(kMaxTrucks);
        create_logger("[WARNUNG] [Fuhrpark] " + cut);
    }
    return {std::move(list.trucks), cut};
}

std::string picture_url(const Json& truck, const char* key) {
    const auto it = truck.find(key);
    return it != truck.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct PictureJob {
    std::size_t index;  // 2i is truck i's picture, 2i+1 its plate
    std::string url;
    QSize size;
};

std::vector<PictureJob> picture_jobs(const std::vector<Json>& trucks) {
    std::vector<PictureJob> jobs;
    for (const Json& truck : trucks) {
        jobs.push_back({jobs.size(), picture_url(truck, "bild"), kTruckPicture});
        jobs.push_back({jobs.size(), picture_url(truck, "plate"), kPlatePicture});
    }
    return jobs;
}

// One load's pictures: lade_bild for up to kPicturesAtOnce jobs at once, each picture handed to
// `arrived` as soon as it is there, `finished` once every job has ended.
struct PictureLoad {
    BildCache& cache;
    std::vector<PictureJob> jobs;
    std::function<void(std::size_t, const QImage&)> arrived;
    std::function<void()> finished;
    std::size_t next = 0;
    int running = 0;
    bool starting = false;
};

void start_pictures(const std::shared_ptr<PictureLoad>& load) {
    // A job that ends at once (a cached picture, a refused address) is followed by the loop below.
    if (load->starting) return;
    load->starting = true;
    std::size_t started = 0;
    while (load->running < kPicturesAtOnce && load->next < load->jobs.size()) {
        // A thousand trucks showing one picture end their jobs at once: the rest in a later turn, so
        // that the window answers in between.
        if (started++ == kJobsPerTurn) {
            continue_fetching([load] { start_pictures(load); });
            break;
        }
        const PictureJob& job = load->jobs[load->next++];
        ++load->running;
        lade_bild(load->cache, job.url, job.size,
                  [load, index = job.index](const std::optional<QImage>& picture) {
                      --load->running;
                      if (picture) load->arrived(index, *picture);
                      start_pictures(load);
                  });
    }
    load->starting = false;
    if (load->running == 0 && load->next == load->jobs.size() && load->finished)
        std::exchange(load->finished, nullptr)();
}

void load_pictures(BildCache& cache, std::vector<PictureJob> jobs,
                   std::function<void(std::size_t, const QImage&)> arrived, std::function<void()> finished) {
    start_pictures(std::make_shared<PictureLoad>(
        PictureLoad{cache, std::move(jobs), std::move(arrived), std::move(finished)}));
}

QFont card_font(int size, bool bold = false) {
    if (!QFontDatabase::hasFamily("Arial")) return ui_font(size, bold);
    QFont font("Arial");
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

// Plain text: a truck's name comes from the portal and must not be read as markup.
QLabel* text_label(const std::string& text, const QFont& font) {
    auto* label = new QLabel(q(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    return label;
}

QLabel* picture_label(const QImage& image) {
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(image));
    return label;
}

// Stacks widgets from the top; the spacing below one item and above the next add up.
class Stack {
public:
    explicit Stack(QWidget* parent) : layout_(new QVBoxLayout(parent)) {
        layout_->setContentsMargins(1, 1, 1, 1);
        layout_->setSpacing(0);
    }
    void add(QWidget* widget, int above, int below, Qt::Alignment alignment = {}) {
        layout_->addSpacing(pending_ + above);
        layout_->addWidget(widget, 0, alignment);
        pending_ = below;
    }
    void finish() {
        layout_->addSpacing(pending_);
        // Aligned rather than pushed up by a stretch, which would let the card grow: Qt's grid adds
        // up its rows' maximum heights, 16777215 pixels for a row that can grow, in an int, and
        // past 128 such rows the sum overflows and every card is laid out at the top.
        layout_->setAlignment(Qt::AlignTop);
    }

private:
    QVBoxLayout* layout_;
    int pending_ = 0;
};

QFrame* truck_card(const Json& truck, const std::optional<QImage>& bild, const std::optional<QImage>& plate) {
    auto* card = new QFrame;
    card->setObjectName("truck_card");
    card->setStyleSheet(
        "QFrame#truck_card { background-color: #292929; border: 1px solid #474747; border-radius: 15px; }");
    card->setFixedWidth(kCardWidth);
    card->setMinimumHeight(kCardHeight);

    const auto name = truck.find("name");
    const auto city = truck.find("city");
    Stack stack(card);
    if (bild) stack.add(picture_label(*bild), 10, 5, Qt::AlignHCenter);
    stack.add(text_label(name == truck.end() ? "kein Name" : value_text(*name), card_font(16, true)), 0, 5);
    if (plate) stack.add(picture_label(*plate), 15, 15, Qt::AlignHCenter);
    stack.add(
        text_label("Derzeitiger Standort:\n" + (city == truck.end() ? "" : value_text(*city)), card_font(13)),
        0, 5);
    stack.finish();
    return card;
}

QWidget* message_page(const std::string& text) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* label = new QLabel(q(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch();
    return page;
}

}  // namespace

FleetWindow::FleetWindow(QWidget* main_window, BildCache& cache)
    : QWidget(main_window, Qt::Window), cache_(cache) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Dein Fuhrpark");
    setFixedWidth(745);
    resize(745, 420);
    if (const QIcon icon = logo_icon(); !icon.isNull()) setWindowIcon(icon);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    // Above the cards, so that it is seen without scrolling to the end of a long list.
    cut_label = new QLabel;
    cut_label->setTextFormat(Qt::PlainText);
    cut_label->setWordWrap(true);
    cut_label->hide();
    layout->addWidget(cut_label);
    scroll_area = new QScrollArea;
    scroll_area->setWidgetResizable(true);
    scroll_area->setFrameShape(QFrame::NoFrame);
    // The area is the theme's frame; the cards in it are frames inside a frame.
    scroll_area->setObjectName("frame");
    // Empty until the first list is in.
    scroll_area->setWidget(new QWidget);
    layout->addWidget(scroll_area);

    reload_timer = new QTimer(this);
    reload_timer->setSingleShot(true);
    reload_timer->setInterval(kReloadMs);
    connect(reload_timer, &QTimer::timeout, this, [this] { daten_laden(); });

    card_timer_ = new QTimer(this);
    card_timer_->setSingleShot(true);
    connect(card_timer_, &QTimer::timeout, this, [this] { update_cards(); });
}

void FleetWindow::daten_laden() {
    if (loading_) return;
    reload_timer->stop();
    loading_ = true;
    // The cards of the previous load stay until the new list is in.
    try {
        const Json config = get_config();
        const std::string uid = is_empty_value(config, "uID") ? "0" : value_text(config.at("uID"));
        fetch_and_read<TruckPage>(
            [uid](HttpDone ended) {
                http_post_form_async(TRUCKS_URL(), {{"uID", uid}}, std::chrono::seconds(10), kMaxJsonBody,
                                     std::move(ended));
            },
            read_trucks,
            [self = QPointer<FleetWindow>(this), &cache = cache_](const Fetched<TruckPage>& list) {
                take_list(self, cache, list);
            });
    } catch (const std::exception& e) {
        create_logger(std::string("[FEHLER] [Fuhrpark] Trucks nicht geladen: ") + e.what());
        show_message(std::string("Fehler: ") + e.what());
    }
}

// Every hand-over checks the window: it may have been closed meanwhile.
void FleetWindow::take_list(const QPointer<FleetWindow>& self, BildCache& cache,
                            const Fetched<TruckPage>& list) {
    if (!list.value) {
        create_logger("[FEHLER] [Fuhrpark] Trucks nicht geladen: " + list.error);
        if (self) self->show_message("Fehler: " + list.error);
        return;
    }
    if (list.value->trucks.empty()) {
        if (self) self->show_message("Keine Trucks gefunden");
        return;
    }

    // Cached pictures come with the cards, so that a reload shows them at once.
    std::vector<std::optional<QImage>> pictures(2 * list.value->trucks.size());
    std::vector<PictureJob> jobs;
    for (PictureJob& job : picture_jobs(list.value->trucks)) {
        if (job.url.empty()) continue;
        pictures[job.index] = cache.find(job.url);
        if (!pictures[job.index]) jobs.push_back(std::move(job));
    }
    if (self) self->show_cards(list.value->trucks, std::move(pictures), list.value->cut);
    load_pictures(
        cache, std::move(jobs),
        [self](std::size_t index, const QImage& picture) {
            if (self) self->show_picture(index, picture);
        },
        [self] {
            if (self) self->load_finished();
        });
}

void FleetWindow::show_message(const std::string& text) {
    // Replacing the page deletes the previous cards and their pictures.
    scroll_area->setWidget(message_page(text));
    cut_label->hide();
    trucks_.clear();
    pictures_.clear();
    changed_.clear();
    loading_ = false;
}

void FleetWindow::show_cards(std::vector<Json> trucks, std::vector<std::optional<QImage>> pictures,
                             const std::string& cut) {
    cut_label->setText(q(cut));
    cut_label->setVisible(!cut.empty());
    trucks_ = std::move(trucks);
    pictures_ = std::move(pictures);
    changed_.clear();
    cards_built_ = 0;
    pictures_loaded_ = false;
    auto* page = new QWidget;
    grid_ = new QGridLayout(page);
    grid_->setContentsMargins(15, 15, 15, 15);
    grid_->setSpacing(30);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll_area->setWidget(page);
    update_cards();
}

void FleetWindow::show_picture(std::size_t job, const QImage& picture) {
    if (!grid_ || job >= pictures_.size()) return;
    pictures_[job] = picture;
    // A card not built yet takes the picture when it is.
    if (job / 2 < cards_built_) changed_.insert(job / 2);
    if (!card_timer_->isActive()) card_timer_->start(kCardUpdateMs);
}

// Showing a card in a live grid lays out the whole grid at once: a thousand cards built or given
// their pictures one by one would lay it out a thousand times. With the grid switched off while
// cards change, a turn costs one layout and builds a few cards at most.
void FleetWindow::update_cards() {
    card_timer_->stop();
    if (!grid_) return;
    grid_->setEnabled(false);
    std::size_t budget = kCardsPerTurn;
    // Cards that got pictures are built anew, so that a picture takes its place in the stack.
    for (; budget > 0 && !changed_.empty(); --budget) {
        const std::size_t i = *changed_.begin();
        changed_.erase(changed_.begin());
        const int index = static_cast<int>(i);
        QLayoutItem* item = grid_->itemAtPosition(index / kColumns, index % kColumns);
        if (!item || !item->widget()) continue;
        QWidget* old_card = item->widget();
        QFrame* card = truck_card(trucks_[i], pictures_[2 * i], pictures_[2 * i + 1]);
        delete grid_->replaceWidget(old_card, card);
        delete old_card;
        card->show();
    }
    for (; budget > 0 && cards_built_ < trucks_.size(); --budget, ++cards_built_) {
        const std::size_t i = cards_built_;
        const int index = static_cast<int>(i);
        QFrame* card = truck_card(trucks_[i], pictures_[2 * i], pictures_[2 * i + 1]);
        grid_->addWidget(card, index / kColumns, index % kColumns);
        card->show();
    }
    grid_->setEnabled(true);
    grid_->activate();
    // The rest in the next turn, so that the window answers in between.
    if (!changed_.empty() || cards_built_ < trucks_.size()) {
        card_timer_->start(0);
    } else if (pictures_loaded_) {
        loading_ = false;
        reload_timer->start();
    }
}

void FleetWindow::load_finished() {
    pictures_loaded_ = true;
    update_cards();
}

QWidget* open_fuhrpark(QWidget* main_window, BildCache& cache) {
    auto* window = new FleetWindow(main_window, cache);
    window->daten_laden();
    window->show();
    create_logger("[INFO] [Fuhrpark] Dialog geöffnet");
    return window;
}

std::optional<QImage> BildCache::find(const std::string& url) const {
    const auto it = bilder_.find(url);
    if (it == bilder_.end()) return std::nullopt;
    return it->second;
}

void BildCache::insert(const std::string& url, const QImage& image) {
    bilder_.insert_or_assign(url, image);
}

void lade_bild(BildCache& cache, const std::string& url, QSize size,
               std::function<void(const std::optional<QImage>&)> done) {
    if (url.empty()) return done(std::nullopt);
    if (auto cached = cache.find(url)) return done(cached);
    // Two loads may fetch the same URL at once; the later insertion stays.
    fetch_picture(
        url, kMaxPictureBody, StatusRule::any_status,
        [size](const QImage& image) {
            QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (scaled.isNull()) throw Error("Bild nicht skalierbar");
            return scaled;
        },
        [&cache, url, done = std::move(done)](const Fetched<QImage>& picture) {
            if (!picture.value) {
                create_logger("[WARNUNG] [Fuhrpark] Bild nicht geladen (" + url_for_log(url) +
                              "): " + picture.error);
                return done(std::nullopt);
            }
            cache.insert(url, *picture.value);
            done(picture.value);
        });
}

}  // namespace trelvik
