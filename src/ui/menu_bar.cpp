#include "ui/menu_bar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/logger.h"

namespace trelvik {

CustomMenuBar::CustomMenuBar(QWidget* window, const std::string& background)
    : QFrame(window), window_(window), layout_(new QHBoxLayout(this)) {
    setObjectName("menubar");
    setAutoFillBackground(true);
    setStyleSheet(
        QString("QFrame#menubar { background-color: %1; }").arg(QString::fromStdString(background)));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addStretch(1);
}

QPushButton* CustomMenuBar::add_menu(const std::string& label, std::vector<Entry> commands) {
    auto* button = new QPushButton(QString::fromStdString(label), this);
    button->setFlat(true);
    button->setMinimumWidth(60);
    button->setStyleSheet(
        "QPushButton { background: transparent; text-align: left; margin: 2px; padding: 3px 4px;"
        " border-radius: 4px; } QPushButton:hover { background-color: #333333; }");
    layout_->insertWidget(layout_->count() - 1, button);
    connect(button, &QPushButton::clicked, this,
            [this, button, commands = std::move(commands)] { _toggle_menu(button, commands); });
    return button;
}

void CustomMenuBar::_toggle_menu(QPushButton* btn, const std::vector<Entry>& commands) {
    if (hilfe_dropdown) {
        delete hilfe_dropdown.data();
        hilfe_dropdown = nullptr;
        return;
    }
    auto* dropdown = new QFrame(window_);
    dropdown->setObjectName("dropdown");
    dropdown->setStyleSheet("QFrame#dropdown { background-color: #333333; border-radius: 5px; }");
    auto* column = new QVBoxLayout(dropdown);
    column->setContentsMargins(0, 1, 0, 1);
    column->setSpacing(0);
    for (const Entry& entry : commands) {
        auto* item = new QPushButton(QString::fromStdString(entry.text), dropdown);
        item->setFlat(true);
        item->setStyleSheet(
            "QPushButton { background: transparent; text-align: left; margin: 1px 2px; padding: 4px 8px;"
            " border-radius: 4px; } QPushButton:hover { background-color: #555555; }");
        column->addWidget(item);
        connect(item, &QPushButton::clicked, dropdown,
                [this, action = entry.action, dropdown] { _select(action, dropdown); });
    }
    // The drop-down's top left corner meets the button's bottom left corner.
    dropdown->move(btn->mapTo(window_, QPoint(0, btn->height())));
    dropdown->adjustSize();
    dropdown->raise();
    dropdown->show();
    hilfe_dropdown = dropdown;
}

void CustomMenuBar::_select(const std::function<void()>& callback, QFrame* dropdown) {
    try {
        if (callback) callback();
    } catch (const std::exception& e) {
        // A failed action leaves the drop-down open; the next menu press closes it.
        create_logger(std::string("[FEHLER] Menüaktion fehlgeschlagen: ") + e.what());
        return;
    }
    // Deleted later: this runs inside a click handler of one of the drop-down's own buttons.
    dropdown->hide();
    dropdown->deleteLater();
    if (hilfe_dropdown == dropdown) hilfe_dropdown = nullptr;
}

}  // namespace trelvik
