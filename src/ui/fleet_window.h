#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/config.h"
#include "ui/ui_fetch.h"

class QGridLayout;
class QLabel;
class QScrollArea;
class QTimer;

namespace trelvik {

// A truck list as the window shows it: the trucks and, when the list was cut, the line that says so.
struct TruckPage {
    std::vector<Json> trucks;
    std::string cut;
};

// Every picture loaded in this run, by URL alone, at the size it was first made at. Used on the
// UI thread only; it outlives the windows given it and the loads they start.
class BildCache {
public:
    std::optional<QImage> find(const std::string& url) const;
    // A later insertion for the same URL replaces the earlier one.
    void insert(const std::string& url, const QImage& image);

private:
    std::unordered_map<std::string, QImage> bilder_;
};

// "Dein Fuhrpark": one card per truck that the company assigned to the member, reloaded every
// minute while the cards are shown.
class FleetWindow : public QWidget {
public:
    FleetWindow(QWidget* main_window, BildCache& cache);

    // Starts one load and returns at once: the truck list and its pictures are fetched without
    // blocking and fill the window as they arrive. Does nothing while a load runs.
    void daten_laden();
    bool loading() const { return loading_; }

    QLabel* cut_label;  // shown when the list was longer than the window takes
    QScrollArea* scroll_area;
    QTimer* reload_timer;  // single shot; armed when a load that built cards has ended

private:
    // The list's answer, taken also when the window is gone: the load goes on to log its failures and
    // to fill the cache, and hands the window only what arrives while it exists.
    static void take_list(const QPointer<FleetWindow>& self, BildCache& cache,
                          const Fetched<TruckPage>& list);

    void show_message(const std::string& text);
    void show_cards(std::vector<Json> trucks, std::vector<std::optional<QImage>> pictures,
                    const std::string& cut);
    void show_picture(std::size_t job, const QImage& picture);
    void update_cards();
    void load_finished();

    BildCache& cache_;
    bool loading_ = false;
    // What the cards show: results 2i and 2i+1 are truck i's picture and plate.
    std::vector<Json> trucks_;
    std::vector<std::optional<QImage>> pictures_;
    QPointer<QGridLayout> grid_;
    std::size_t cards_built_ = 0;    // the first trucks' cards are in the grid
    std::set<std::size_t> changed_;  // built cards that wait for their new pictures
    bool pictures_loaded_ = false;
    QTimer* card_timer_;  // the next turn of update_cards
};

// Opens a fleet window beside the main window and starts its first load.
QWidget* open_fuhrpark(QWidget* main_window, BildCache& cache);

// Gives `done` the picture at url scaled to exactly size, or the cached one at whatever size it was
// made at; nothing on any failure, and nothing is stored then. On the UI thread, without blocking;
// `done` runs there, before this returns when there is nothing to fetch.
void lade_bild(BildCache& cache, const std::string& url, QSize size,
               std::function<void(const std::optional<QImage>&)> done);

}  // namespace trelvik
