#pragma once

#include "core/platform/app_paths.h"
#include "core/platform/deployment.h"

#include <QByteArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

// A benchmark runs as the program would, in a home of its own, without a
// display unless one is asked for. Made before the application object;
// identify() once it exists.
class BenchHome {
public:
    BenchHome() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", m_home.path().toUtf8());
    }

    static void identify() {
        AppPaths::setApplicationIdentity();
        Deployment::setValuesForTests({});
    }

private:
    QTemporaryDir m_home;
};
