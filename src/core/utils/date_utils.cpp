/*
 * Builds the day's last whole second as a local date and time.
 */
#include "core/utils/date_utils.h"

QDateTime DateUtils::getEndOfDay(const QDate& date) {
    return QDateTime(date, QTime(23, 59, 59, 0));
}
