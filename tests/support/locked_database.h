#pragma once

#include <QString>

// Another program's connection that holds the database's write lock while
// alive (a write of its own left uncommitted), as a backup tool or a second
// copy of the program might: every writer of this one waits its busy
// time-out and fails.
class LockedDatabase {
public:
    explicit LockedDatabase(const QString& databasePath);
    LockedDatabase(const LockedDatabase&) = delete;
    LockedDatabase& operator=(const LockedDatabase&) = delete;
    ~LockedDatabase();

private:
    QString m_name;
};
