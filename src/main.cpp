#include "app/guarded_application.h"
#include "app/single_instance_guard.h"
#include "app/startup.h"
#include "core/platform/app_paths.h"
#include "core/platform/async.h"
#include "ui/theme/theme.h"

int main(int argc, char* argv[]) {
    GuardedApplication app(argc, argv);
    AppPaths::setApplicationIdentity();
    Theme::install(app);
    // Before anything reads the settings, opens the database or binds the
    // machines' port: a second copy touches none of them.
    SingleInstanceGuard instance(AppPaths::dataDir());
    if (!instance.acquire()) {
        instance.handOver();
        return 0;
    }
    QObject::connect(&instance, &SingleInstanceGuard::raiseRequested, &app,
                     [] { SingleInstanceGuard::bringForward(Startup::window()); });
    Async::fireAndForget(Startup::run());
    return GuardedApplication::exec();
}
