#include "core/services/database_service.h"
#include "core/services/log_service.h"
#include "support/async_test.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/log_viewer_screen.h"
#include "ui/screens/widgets/log_entry_list_model.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/page_navigator.h"
#include "ui/theme/theme.h"
#include "ui/widgets/log_details_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QDateTime base(QDate(2026, 12, 16), QTime(9, 30, 0));

void store(const LogLevel& level, const QString& message, int secondsAfterBase,
           std::optional<ErrorInfo> error = std::nullopt) {
    LogRecord record;
    record.level = level;
    record.loggerName = QStringLiteral("CreditSendingService");
    record.message = message;
    record.time = base.addSecs(secondsAfterBase);
    record.error = std::move(error);
    LogService::addLog(record);
}

QStringList messages(const LogViewerScreen& screen) {
    QStringList shown;
    for (const LogEntry& entry : screen.entries())
        shown << entry.message;
    return shown;
}

// The program's window: the root shell below, pages above it.
class LogViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Newest first: FINE is the newest, INFO the oldest.
        store(LogLevel::INFO, "info", 0);
        store(LogLevel::WARNING, "warning", 1);
        store(LogLevel::SEVERE, "severe", 2,
              ErrorInfo{QStringLiteral("disco lleno"), QStringLiteral("DatabaseError"),
                        std::nullopt});
        store(LogLevel::FINE, "fine", 3);
        LogService::flushAndWait();

        stack = new QStackedLayout(&window);
        PageNavigator::markHost(&window, stack);
        shell = new QWidget();
        opener = new QPushButton(QStringLiteral("Abrir"), shell);
        stack->addWidget(shell);
        window.resize(1100, 700);
        window.show();
    }

    // Once its first list has been read.
    LogViewerScreen* open() {
        PageNavigator::push(opener, new LogViewerScreen());
        auto* screen = qobject_cast<LogViewerScreen*>(stack->currentWidget());
        if (screen) {
            EXPECT_TRUE(loaded(screen));
        }
        return screen;
    }
    static bool loaded(LogViewerScreen* screen) {
        return waitUntil([&] { return !screen->isLoading(); });
    }
    static QWidget* bodyPage(LogViewerScreen* screen) {
        return screen->findChild<QStackedWidget*>("logViewerBody")->currentWidget();
    }

    TempAppDirs dirs;
    QWidget window;
    QStackedLayout* stack = nullptr;
    QWidget* shell = nullptr;
    QPushButton* opener = nullptr;
};

} // namespace

TEST_F(LogViewerTest, LevelFilterListsOneLevelAndUnknownLevelsOnlyUnderAll) {
    LogViewerScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(messages(*screen), (QStringList{"fine", "severe", "warning", "info"}));
    auto* levels = screen->findChild<QComboBox*>("logLevelFilter");
    EXPECT_EQ(levels->currentText(), "ALL");

    struct Case {
        const char* level;
        QStringList shown;
    };
    const Case cases[] = {
        {"WARNING", {"warning"}},
        {"SEVERE", {"severe"}},
        {"SHOUT", {}},
        {"INFO", {"info"}},
        {"ALL", {"fine", "severe", "warning", "info"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        levels->setCurrentText(QString::fromLatin1(c.level));
        EXPECT_TRUE(loaded(screen));
        EXPECT_EQ(messages(*screen), c.shown);
        EXPECT_EQ(bodyPage(screen)->objectName(), c.shown.isEmpty() ? "logViewerEmpty" : "logList");
    }

    // Colours by level; the unknown one grey.
    const auto* model = screen->findChild<QListView*>("logList")->model();
    auto colour = [&](int row) {
        return model->index(row, 0).data(LogEntryListModel::LevelColourRole).value<QColor>();
    };
    EXPECT_EQ(colour(0), QColor(0x9E, 0x9E, 0x9E));
    EXPECT_EQ(colour(1), Theme::error());
    EXPECT_EQ(colour(2), Theme::warning());
    EXPECT_EQ(LogViewerScreen::_getLevelColor("shout"), Theme::error());
    // Only the record with an error carries the information mark.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(model->index(row, 0).data(LogEntryListModel::HasDetailsRole).toBool(), row == 1);
}

TEST_F(LogViewerTest, DetailsShowTheErrorRowAndTheStackTraceOnlyWhenStored) {
    LogViewerScreen* screen = open();
    auto* list = screen->findChild<QListView*>("logList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    auto* details = qobject_cast<LogDetailsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->width(), 800);
    QStringList labels;
    for (auto* label : details->findChildren<QLabel*>("logDetailLabel"))
        labels << label->text();
    EXPECT_EQ(labels, (QStringList{"Hora", "Nivel", "Logger", "Mensaje", "Error"}));
    EXPECT_EQ(details->findChildren<QLabel*>("logDetailValue").first()->text(),
              "2026-12-16 09:30:02");
    QTest::mouseClick(details->findChild<QPushButton*>("logDetailsClose"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));

    LogEntry traced = screen->entries()[1];
    traced.stackTrace = QStringLiteral("#0 main");
    LogDetailsDialog withTrace(traced);
    EXPECT_EQ(withTrace.findChildren<QLabel*>("logDetailLabel").last()->text(), "Stack Trace");
}

TEST_F(LogViewerTest, ClearAllDeletesOnlyAfterBorrar) {
    LogViewerScreen* screen = open();
    auto answer = [&](const char* button) {
        QTest::mouseClick(screen->findChild<QPushButton*>("logViewerClear"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* dialog = QApplication::activeModalWidget();
        EXPECT_EQ(dialog->windowTitle(), "Borrar Todos los Logs");
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    };

    answer("confirmDialogNo");
    EXPECT_EQ(LogService::getRecentLogs().size(), 4u);
    EXPECT_EQ(screen->entries().size(), 4u);
    EXPECT_EQ(screen->findChild<MessageBar*>(), nullptr);

    answer("confirmDialogYes");
    ASSERT_TRUE(waitUntil([&] { return screen->entries().empty(); }));
    EXPECT_TRUE(LogService::getRecentLogs().empty());
    EXPECT_EQ(bodyPage(screen)->objectName(), "logViewerEmpty");
    EXPECT_EQ(screen->findChild<QLabel*>("logViewerEmptyText")->text(), "No hay logs disponibles");
    auto* bar = screen->findChild<MessageBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "Logs borrados exitosamente");

    // A new record shows only after a refresh.
    store(LogLevel::INFO, "nuevo", 10);
    LogService::flushAndWait();
    EXPECT_TRUE(screen->entries().empty());
    QTest::mouseClick(screen->findChild<QPushButton*>("logViewerRefresh"), Qt::LeftButton);
    EXPECT_TRUE(loaded(screen));
    EXPECT_EQ(messages(*screen), QStringList{"nuevo"});
}

TEST_F(LogViewerTest, AFailedReadShowsItsErrorInRedAndEndsTheLoading) {
    LogViewerScreen* screen = open();
    DatabaseService::exec("ALTER TABLE logs RENAME TO logs_aside");
    QTest::mouseClick(screen->findChild<QPushButton*>("logViewerRefresh"), Qt::LeftButton);
    MessageBar* bar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (bar = screen->findChild<MessageBar*>()) != nullptr; }));
    EXPECT_TRUE(bar->text().startsWith("Error al cargar logs: ")) << bar->text().toStdString();
    EXPECT_EQ(bar->colour(), Theme::error());
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(messages(*screen).size(), 4) << "the list read before stays";
    DatabaseService::exec("ALTER TABLE logs_aside RENAME TO logs");
}

TEST_F(LogViewerTest, BackReturnsToThePageBelowAsItWasLeft) {
    auto* edit = new QLabel(QStringLiteral("sin guardar"), shell);
    LogViewerScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->accessibleName(), "Visor de Logs");
    EXPECT_FALSE(shell->isVisible());
    QPointer<LogViewerScreen> page(screen);
    QTest::mouseClick(screen->findChild<QPushButton*>("logViewerBack"), Qt::LeftButton);
    EXPECT_EQ(stack->currentWidget(), shell);
    EXPECT_TRUE(shell->isVisible());
    EXPECT_EQ(edit->text(), "sin guardar");
    EXPECT_TRUE(waitUntil([&] { return page.isNull(); }));
    EXPECT_EQ(stack->count(), 1);
}
