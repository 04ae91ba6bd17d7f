/*
 * Picks the narrow layout for windows under 1400 pixels; exactly 1400 gets the wide one.
 */
#include "core/utils/responsive_helper.h"

bool ResponsiveHelper::isSmall(int windowWidth) {
    return windowWidth < smallWidthLimit;
}
