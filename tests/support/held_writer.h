#pragma once

#include "core/services/database_writer.h"

// The database writer holds its next batch while this is alive, as it does
// while a commit is under way under load: jobs asked for meanwhile wait and
// then arrive together.
class HeldWriter {
public:
    HeldWriter() { DatabaseWriter::holdForTests(true); }
    HeldWriter(const HeldWriter&) = delete;
    HeldWriter& operator=(const HeldWriter&) = delete;
    ~HeldWriter() { release(); }
    void release() { DatabaseWriter::holdForTests(false); }
};
