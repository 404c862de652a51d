#include "ui/ui_fetch.h"

#include <memory>

#include "core/ui_dispatch.h"

namespace trelvik {
namespace {

int running = 0;  // UI thread only

// Counts a fetch as ended once its hand-back has run, also when that throws.
void hand_back(const std::function<void()>& on_ui) {
    struct Ending {
        ~Ending() { --running; }
    } ending;
    on_ui();
}

}  // namespace

void fetch_then(const UiRequest& request, std::function<std::function<void()>(HttpResult)> work) {
    ++running;
    // Shared, so that it is still at hand on the UI thread when no background task can be started.
    auto shared_work = std::make_shared<decltype(work)>(std::move(work));
    request([shared_work](HttpResult result) {
        try {
            run_in_background([shared_work, result = std::move(result)]() mutable {
                std::function<void()> on_ui = (*shared_work)(std::move(result));
                post_to_ui([on_ui = std::move(on_ui)] { hand_back(on_ui); });
            });
        } catch (const std::exception& e) {
            hand_back((*shared_work)(HttpResult::failed(e.what())));
        }
    });
}

void continue_fetching(std::function<void()> task) {
    ++running;
    post_to_ui([task = std::move(task)] { hand_back(task); });
}

int ui_fetches_running() {
    return running;
}

}  // namespace trelvik
