#include "app/guarded_application.h"
#include "core/platform/app_paths.h"
#include "support/model_checker.h"
#include "ui/theme/theme.h"

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    // As in the program: a failure escaping an event is logged, not fatal.
    GuardedApplication app(argc, argv);
    AppPaths::setApplicationIdentity();
    // Same fonts and style as the program, so layouts match.
    Theme::install(app);
    ModelChecker modelChecker;
    app.installEventFilter(&modelChecker);
    return RUN_ALL_TESTS();
}
