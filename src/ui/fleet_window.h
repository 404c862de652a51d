#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/config.h"

class QGridLayout;
class QLabel;
class QScrollArea;
class QTimer;

namespace trelvik {

// "Dein Fuhrpark": one card per truck that the company assigned to the member, reloaded every
// minute while the cards are shown.
class FleetWindow : public QWidget {
public:
    explicit FleetWindow(QWidget* main_window);

    // Starts one load and returns at once: the truck list and its pictures are fetched on a
    // background thread and fill the window as they arrive. Does nothing while a load runs.
    void daten_laden();
    bool loading() const { return loading_; }

    QLabel* cut_label;  // shown when the list was longer than the window takes
    QScrollArea* scroll_area;
    QTimer* reload_timer;  // single shot; armed when a load that built cards has ended

private:
    // The load's own thread: list, then pictures, each handed to the window while it still exists.
    static void load_in_background(const QPointer<FleetWindow>& self);

    void show_message(const std::string& text);
    void show_cards(std::vector<Json> trucks, std::vector<std::optional<QImage>> pictures,
                    const std::string& cut);
    void show_picture(std::size_t job, const QImage& picture);
    void update_cards();
    void load_finished();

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
QWidget* open_fuhrpark(QWidget* main_window);

// Every picture loaded in this run, by URL alone, at the size it was first made at.
class BildCache {
public:
    std::optional<QImage> find(const std::string& url) const;
    // A later insertion for the same URL replaces the earlier one.
    void insert(const std::string& url, const QImage& image);
    // Only tests start over; the program never drops an entry.
    void clear();

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, QImage> bilder_;
};

BildCache& bild_cache();

// The picture at url scaled to exactly size, or the cached one at whatever size it was made at.
// Any failure gives nothing and stores nothing. Safe on any thread; QImage, not QPixmap, for that.
std::optional<QImage> lade_bild(const std::string& url, QSize size);

}  // namespace trelvik
