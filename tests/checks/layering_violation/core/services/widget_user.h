#pragma once

// Not built: the layering check must refuse this file.
#include "ui/theme/theme.h"
