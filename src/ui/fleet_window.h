#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/config.h"

class QGridLayout;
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

    QScrollArea* scroll_area;
    QTimer* reload_timer;  // single shot; armed when a load that built cards has ended

private:
    // The load's own thread: list, then pictures, each handed to the window while it still exists.
    static void load_in_background(const QPointer<FleetWindow>& self);

    void show_message(const std::string& text);
    void show_cards(std::vector<Json> trucks, std::vector<std::optional<QImage>> pictures);
    void show_picture(std::size_t job, const QImage& picture);
    void load_finished();

    bool loading_ = false;
    // What the cards show: results 2i and 2i+1 are truck i's picture and plate.
    std::vector<Json> trucks_;
    std::vector<std::optional<QImage>> pictures_;
    QPointer<QGridLayout> grid_;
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
