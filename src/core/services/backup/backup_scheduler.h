#pragma once

#include <chrono>
#include <functional>

class QObject;

// When the automatic backups run: the first firstBackupDelay after start,
// then one every backupInterval.
class BackupScheduler {
public:
    static constexpr std::chrono::seconds firstBackupDelay{10};
    static constexpr std::chrono::hours backupInterval{6};

    // The timers are owner's children and call due; false (and nothing done)
    // when they were started already.
    static bool start(QObject* owner, const std::function<void()>& due);
    // Stops every timer of owner.
    static void stop(QObject* owner);
};
