// The API key in the desktop's keyring through QtKeychain (the Secret Service through libsecret, or
// KWallet): the entry "api_key" of the service "Trelvik Telemetrie". A key that an earlier build kept
// in an item of its own moves into that entry on the first read.

#include <libsecret/secret.h>
#include <qt6keychain/keychain.h>

#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credentials.h"
#include "platform/error.h"
#include "platform/linux/keychain_thread.h"
#include "platform/linux/legacy_secret_item.h"
#include "platform/linux/secret_service_watch.h"

namespace trelvik::platform {
namespace {

using namespace std::chrono_literals;
using keychain::Answer;
using keychain::Clock;

const QString kService = QStringLiteral("Trelvik Telemetrie");
const QString kKey = QStringLiteral("api_key");
// One bound for a whole read, write or removal: a hung keyring costs the caller this, once.
constexpr auto kTimeout = 2s;

enum class JobKind { read, write, remove };

QKeychain::Job* new_job(JobKind kind, const std::string& secret) {
    switch (kind) {
        case JobKind::read:
            return new QKeychain::ReadPasswordJob(kService);
        case JobKind::write: {
            auto* job = new QKeychain::WritePasswordJob(kService);
            job->setTextData(QString::fromStdString(secret));
            return job;
        }
        case JobKind::remove:
            break;
    }
    return new QKeychain::DeletePasswordJob(kService);
}

// QtKeychain's and the Secret Service's own texts are English.
std::string keychain_reason(QKeychain::Error error) {
    switch (error) {
        case QKeychain::NoBackendAvailable:
            return "kein Schlüsselbund-Dienst vorhanden";
        case QKeychain::CouldNotDeleteEntry:
            return "Eintrag nicht löschbar";
        case QKeychain::NotImplemented:
            return "vom Schlüsselbund-Dienst nicht unterstützt";
        default:
            return "Fehler " + std::to_string(static_cast<int>(error)) + " des Schlüsselbund-Dienstes";
    }
}

Answer answer_of(QKeychain::Job& job) {
    switch (job.error()) {
        case QKeychain::NoError: {
            Answer answer{Answer::Status::done, {}, {}};
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(&job))
                answer.secret = read->textData().toStdString();
            return answer;
        }
        case QKeychain::EntryNotFound:
            return {Answer::Status::not_found, {}, {}};
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            return {Answer::Status::denied, {}, {}};
        default:
            return {Answer::Status::failed, {}, keychain_reason(job.error())};
    }
}

// One QtKeychain job. QtKeychain runs its jobs one after the other and cannot cancel one, so a late job
// is finished here with an error, which lets the next job start; the job stays alive until the library
// answers it too, and that answer only deletes it.
keychain::Call job_call(JobKind kind, std::string secret = {}) {
    struct State {
        QPointer<QKeychain::Job> job;
        bool answered = false;
        bool giving_up = false;
    };
    auto state = std::make_shared<State>();
    keychain::Call call;
    call.start = [state, kind,
                  secret = std::move(secret)](const std::shared_ptr<keychain::Handover>& handover) {
        QKeychain::Job* job = new_job(kind, secret);
        job->setAutoDelete(false);
        job->setKey(kKey);
        state->job = job;
        QObject::connect(job, &QKeychain::Job::finished, job, [state, handover](QKeychain::Job* done) {
            if (state->giving_up) return;
            state->answered = true;
            handover->give(answer_of(*done));
            done->deleteLater();
        });
        job->start();
    };
    call.give_up = [state] {
        if (!state->job || state->answered) return;
        state->giving_up = true;
        state->job->emitFinishedWithError(QKeychain::OtherError, QStringLiteral("keine Antwort"));
        state->giving_up = false;
    };
    return call;
}

// libsecret keeps one connection to the Secret Service, with one session, for the whole process, and a
// keyring daemon that was started anew knows nothing of that session. So each operation begins with a
// connection of its own, as the program's next start would.
keychain::Call afresh(keychain::Call call) {
    call.start = [start = std::move(call.start)](const std::shared_ptr<keychain::Handover>& handover) {
        secret_service_disconnect();
        start(handover);
    };
    return call;
}

// Throws for every answer but a found or a missing entry.
Answer checked(Answer answer) {
    switch (answer.status) {
        case Answer::Status::done:
        case Answer::Status::not_found:
            return answer;
        case Answer::Status::timed_out:
            throw Error("Der Schlüsselbund (Secret Service) antwortet nicht");
        case Answer::Status::denied:
            throw Error("Der Schlüsselbund ist gesperrt");
        case Answer::Status::failed:
            break;
    }
    throw Error("Schlüsselbund nicht erreichbar: " + answer.error);
}

class KeychainStore final : public CredentialStore {
public:
    std::optional<std::string> read() override {
        std::lock_guard lock(mutex_);
        const auto deadline = Clock::now() + kTimeout;
        Answer entry = checked(keychain::run(afresh(job_call(JobKind::read)), deadline));
        if (entry.status == Answer::Status::done) return std::move(entry.secret);

        Answer earlier = checked(keychain::run(legacy_secret_item::lookup(), deadline));
        if (earlier.status != Answer::Status::done) return std::nullopt;
        // The old item goes only once the entry holds its key; until then the next read moves it again.
        const OwnChange noted{watch_};
        if (keychain::run(job_call(JobKind::write, earlier.secret), deadline).status == Answer::Status::done)
            keychain::run(legacy_secret_item::clear(), deadline);
        return std::move(earlier.secret);
    }

    void write(const std::string& secret) override {
        std::lock_guard lock(mutex_);
        const OwnChange noted{watch_};
        const auto deadline = Clock::now() + kTimeout;
        checked(keychain::run(afresh(job_call(JobKind::write, secret)), deadline));
        // An old item would keep an outdated key beside the entry. The key is stored either way, so a
        // failure here is left for the next write.
        keychain::run(legacy_secret_item::clear(), deadline);
    }

    void remove() override {
        std::lock_guard lock(mutex_);
        const OwnChange noted{watch_};
        const auto deadline = Clock::now() + kTimeout;
        checked(keychain::run(afresh(job_call(JobKind::remove)), deadline));
        checked(keychain::run(legacy_secret_item::clear(), deadline));
    }

    std::optional<std::uint64_t> changes() const override {
        if (!watch_) return std::nullopt;
        return watch_->changes();
    }

private:
    // Counted when the call ends, whatever its outcome: a write that timed out may still land.
    struct OwnChange {
        SecretServiceWatch* watch;
        ~OwnChange() {
            if (watch) watch->note_change();
        }
    };

    // The UI thread and the telemetry thread may both ask; QtKeychain serves one job at a time anyway.
    std::mutex mutex_;
    SecretServiceWatch* const watch_ = SecretServiceWatch::start();
};

}  // namespace

CredentialStore& credential_store() {
    static KeychainStore store;
    return store;
}

}  // namespace trelvik::platform
