#include "core/ui_dispatch.h"

#include <mutex>

namespace trelvik {
namespace {

std::mutex& dispatcher_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(std::function<void()>)>& dispatcher() {
    static std::function<void(std::function<void()>)> instance;
    return instance;
}

}  // namespace

void post_to_ui(std::function<void()> task) {
    std::function<void(std::function<void()>)> current;
    {
        std::lock_guard lock(dispatcher_mutex());
        current = dispatcher();
    }
    if (current) current(std::move(task));
}

void set_ui_dispatcher(std::function<void(std::function<void()>)> new_dispatcher) {
    std::lock_guard lock(dispatcher_mutex());
    dispatcher() = std::move(new_dispatcher);
}

}  // namespace trelvik
