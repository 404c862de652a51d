#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "portal/http_client.h"

namespace trelvik {

// What a fetch of the UI thread ends with: the value read from the answer, or why there is none.
template <class T>
struct Fetched {
    std::optional<T> value;
    std::string error;
};

// Starts a request that does not block (http_get_async or http_post_form_async bound to its
// arguments) and hands the answer to a background task.
using UiRequest = std::function<void(HttpDone)>;

// The untyped core of fetch_and_read: `work` runs on a background task with the request's result
// and returns what then runs on the UI thread.
void fetch_then(const UiRequest& request, std::function<std::function<void()>(HttpResult)> work);

// What the UI thread fetches for itself: the request on the UI thread's network manager, then
// `read` (decoding a picture, reading a list: whatever could hold the window up) on a background
// task, and what it made or the failure's message to `done` on the UI thread. `read` touches no
// widget and throws with the reason when it cannot read the answer. Called on the UI thread.
template <class T>
void fetch_and_read(const UiRequest& request, std::function<T(const HttpResponse&)> read,
                    std::function<void(const Fetched<T>&)> done) {
    fetch_then(request, [read = std::move(read), done = std::move(done)](HttpResult result) mutable {
        Fetched<T> fetched;
        try {
            fetched.value = read(result.get());
        } catch (const std::exception& e) {
            fetched.error = e.what();
        }
        // done goes back whole: what it holds belongs to the UI thread.
        return std::function<void()>(
            [done = std::move(done), fetched = std::move(fetched)] { done(fetched); });
    });
}

// Runs task in a later turn of the UI thread, counted as a fetch until it has: the rest of a
// series of fetches that would hold the window up if started in one go.
void continue_fetching(std::function<void()> task);

// Fetches of fetch_and_read whose `done` has not run yet, and tasks of continue_fetching.
int ui_fetches_running();

}  // namespace trelvik
