#pragma once

#include <QSqlDatabase>
#include <utility>

// A read that sees one state of the file from its first statement to its
// last, on a reading connection: a transaction opened now and ended with
// the scope.
class ReadSnapshot {
public:
    explicit ReadSnapshot(QSqlDatabase db)
        : m_db(std::move(db)) {
        m_open = m_db.transaction();
    }
    ~ReadSnapshot() {
        if (m_open)
            m_db.commit();
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    QSqlDatabase m_db;
    bool m_open = false;
};
