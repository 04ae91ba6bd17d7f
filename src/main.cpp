#include "app/guarded_application.h"
#include "app/startup.h"
#include "core/platform/app_paths.h"
#include "core/platform/async.h"
#include "ui/theme/theme.h"

int main(int argc, char* argv[]) {
    GuardedApplication app(argc, argv);
    AppPaths::setApplicationIdentity();
    Theme::install(app);
    Async::fireAndForget(Startup::run());
    return GuardedApplication::exec();
}
