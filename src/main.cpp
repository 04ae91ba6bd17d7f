#include "app/startup.h"
#include "core/platform/app_paths.h"
#include "core/platform/async.h"
#include "ui/theme/theme.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    AppPaths::setApplicationIdentity();
    Theme::install(app);
    Async::fireAndForget(Startup::run());
    return QApplication::exec();
}
