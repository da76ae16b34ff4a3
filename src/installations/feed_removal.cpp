/*
 * Deletes the feed folder of one installation through the file system port and turns an exception
 * into its display text, so a caller's loop can go on.
 */
#include "installations/feed_removal.h"

#include "foundation/error.h"
#include "foundation/paths.h"

namespace mondrivak {

QCoro::Task<std::optional<QString>> removeFeedAddon(FileSystemPort& fs, Installation installation,
                                                    AddonState::Kind addon) {
    if (addon == AddonState::Kind::Unmanaged)
        co_return std::nullopt;
    const QString feed = joinPath({addonsDir(installation), feedFolderName});
    try {
        co_await fs.remove(feed);
    } catch (...) {
        co_return describeError(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace mondrivak
