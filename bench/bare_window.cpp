// bench_bare_window [--timer-ms N] [--text]: the floor for the steady-state figures, an empty Qt Widgets window
// of the main window's size with nothing but Qt itself in the process. With --timer-ms it also wakes
// up every N ms and does nothing, which shows what the wake-ups of an update tick alone cost. With
// --text it shows one line of the main window's status text, emoji included: what drawing text
// alone costs (font database, glyph caches).
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int timer_ms = 0;
    bool text = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timer-ms") == 0 && i + 1 < argc) timer_ms = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--text") == 0) text = true;
    }
    QWidget window;
    window.setWindowTitle("Trelvik Bench - leeres Fenster");
    window.setFixedSize(450, 245);
    QLabel status(QString::fromUtf8("Status: \u2705 verbunden mit ETS2"), &window);
    status.setVisible(text);
    window.show();
    QTimer timer;
    if (timer_ms > 0) {
        // Re-armed single shots, as the main window's tick does.
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &timer, [&timer, timer_ms] { timer.start(timer_ms); });
        timer.start(timer_ms);
    }
    return QApplication::exec();
}
