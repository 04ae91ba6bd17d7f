#pragma once

#include <QString>

struct IntegrityReport {
    bool ok = true;
    // The check's own findings, or why the file could not be read.
    QString detail;
};
