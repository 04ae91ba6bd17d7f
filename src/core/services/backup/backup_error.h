#pragma once

#include "core/platform/app_error.h"

// A step of a backup or a check that failed; its text is what the result shows.
class BackupError : public AppError {
public:
    using AppError::AppError;
};
