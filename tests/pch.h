#pragma once

// What nearly every test parses: the test frameworks on top of the widgets.
#include "ui/pch.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
