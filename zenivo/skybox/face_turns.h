// The order in which a load's workers may go ahead of the GUI thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "cubemap/face_table.h"

namespace zenivo {

// How many chains may be made ahead of the turns. On the first load each
// chain goes as its texture comes, so all six may be made at once. Later,
// the old textures stay until their faces' turns, beside the new pixels:
// each chain made ahead is a third of a face more, so only two are.
constexpr int ChainsAhead(bool texturesHeld) { return texturesHeld ? 2 : cubemap::FaceCount; }

// Counts the faces the GUI thread has finished, and lets a face's mipmap
// chain be made only so many faces ahead of it. The pixels are decoded
// ahead all the same.
class FaceTurns {
public:
    // Face n's chain may be made once n < finished faces + chainsAhead.
    explicit FaceTurns(int chainsAhead) : chainsAhead_(chainsAhead) {}

    // Waits for that; false when stop was requested first.
    bool MayBuildMipmaps(int face, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        return changed_.wait(lock, stop, [&] { return face < finished_ + chainsAhead_; });
    }
    void Finished() {
        {
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    const int chainsAhead_;
    int finished_ = 0;
};

} // namespace zenivo
