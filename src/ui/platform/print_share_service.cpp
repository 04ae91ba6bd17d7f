/*
 * A registered implementation is used when there is one; otherwise a single desktop instance,
 * created on first use, serves for the rest of the program.
 */
#include "ui/platform/print_share_service.h"

#include "core/platform/service_registry.h"
#include "ui/platform/desktop_print_share_service.h"

PrintShareService& PrintShareService::instance() {
    if (PrintShareService* registered = ServiceRegistry::find<PrintShareService>())
        return *registered;
    static DesktopPrintShareService desktop;
    return desktop;
}
