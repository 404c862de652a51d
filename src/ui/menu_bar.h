#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;
class QPushButton;

namespace trelvik {

// A strip of flat menu buttons drawn inside the main window; each opens one shared drop-down of
// entry buttons that lies over the window's content.
class CustomMenuBar : public QFrame {
public:
    struct Entry {
        std::string text;
        std::function<void()> action;
    };

    CustomMenuBar(QWidget* window, const std::string& background = "#1f1f1f");

    QPushButton* add_menu(const std::string& label, std::vector<Entry> commands);

    // The open drop-down, or nothing.
    QFrame* dropdown() const { return hilfe_dropdown; }

    void _toggle_menu(QPushButton* btn, const std::vector<Entry>& commands);
    void _select(const std::function<void()>& callback, QFrame* dropdown);

private:
    QWidget* window_;
    QHBoxLayout* layout_;
    QPointer<QFrame> hilfe_dropdown;
};

}  // namespace trelvik
