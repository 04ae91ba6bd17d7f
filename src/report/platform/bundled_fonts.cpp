#include "report/platform/bundled_fonts.h"

#include <QFontDatabase>

// Pulls the compiled-in resources into the program even when the linker
// would otherwise drop them from the static library. Must stay outside any
// namespace.
static void initResources() {
    Q_INIT_RESOURCE(assets);
}

namespace {

const char* const bundledFonts[] = {
    ":/fonts/Bangers-Regular.ttf",          ":/fonts/RobotoCondensed-Regular.ttf",
    ":/fonts/RobotoCondensed-SemiBold.ttf", ":/fonts/RobotoCondensed-Bold.ttf",
    ":/fonts/LiberationSans-Regular.ttf",   ":/fonts/LiberationSans-Bold.ttf",
};

} // namespace

QStringList BundledFonts::registerAll() {
    static bool registered = false;
    static QStringList failed;
    if (registered)
        return failed;
    registered = true;
    initResources();
    for (const char* path : bundledFonts) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(path)) < 0)
            failed << QString::fromLatin1(path);
    }
    return failed;
}
