#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class QScrollArea;
class QThreadPool;
class QTimer;

namespace trelvik {

// "Dein Fuhrpark": one card per truck that the company assigned to the member, reloaded every
// minute while the cards are shown.
class FleetWindow : public QWidget {
public:
    explicit FleetWindow(QWidget* main_window);

    // One load on the UI thread: blocks for the truck list and for all of its pictures.
    void daten_laden();

    QScrollArea* scroll_area;
    QTimer* reload_timer;  // single shot; armed only after a load that built cards

private:
    QThreadPool* pool_;  // picture workers; a load waits for all of its jobs
};

// Opens a fleet window beside the main window and runs its first load.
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
