#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

// Reads the stored times of one query. A local time costs a look-up of the
// zone rules each time it is made or compared (on some systems a file check),
// too slow for a year of rows. So a day whose offset from UTC is the same at
// its first and last millisecond is read with that fixed offset: the same
// clock digits and the same instant. A day on which the offset changes is
// read value by value.
class StoredTimes {
public:
    std::optional<QDateTime> parse(const QString& text);

private:
    std::optional<int> fixedOffset(const QDate& date);

    QHash<qint64, std::optional<int>> m_offsets;
};
