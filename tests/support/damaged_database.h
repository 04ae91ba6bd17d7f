#pragma once

#include <QString>

// Overwrites the header of the table's root page in a closed database file, as
// a failing disk would: the file still opens, reading the table fails.
void damageTablePage(const QString& databasePath, const QString& table);
