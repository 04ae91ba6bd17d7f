/*
 * Drives the log viewer screen end to end. Records are written through LogService, or straight
 * into the logs table by SQL. A LogViewerScreen is then pushed through PageNavigator onto a window
 * whose stacked layout holds a shell page, and the tests read its entries, table model, filter
 * widgets, dialogs and message bars. Each test starts with four records one second apart. Reads of
 * the store run off the event loop, so every action that reloads is followed by loaded(), which
 * pumps events and polls isLoading until it turns false.
 */
#include "core/models/keep_alive_row.h"
#include "core/services/audit_trail.h"
#include "core/services/database_service.h"
#include "core/services/keep_alive_writer.h"
#include "core/services/log_service.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/mock_clock.h"
#include "support/temp_app_dirs.h"
#include "ui/screens/log_viewer_screen.h"
#include "ui/screens/widgets/log_page_model.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/page_navigator.h"
#include "ui/theme/theme.h"
#include "ui/widgets/log_details_dialog.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Every stored time is an offset in seconds from this instant, so the list order and the displayed
// times follow from the offsets passed to store.
const QDateTime base(QDate(2026, 12, 16), QTime(9, 30, 0));

// Builds one record at base plus secondsAfterBase and hands it to LogService::addLog. Callers must
// call flushAndWait before the screen reads it. A negative offset places the record before the
// fixture's four.
void store(const LogLevel& level, const QString& message, int secondsAfterBase,
           std::optional<ErrorInfo> error = std::nullopt,
           const QString& logger = QStringLiteral("CreditSendingService")) {
    LogRecord record;
    record.level = level;
    record.loggerName = logger;
    record.message = message;
    record.time = base.addSecs(secondsAfterBase);
    record.error = std::move(error);
    LogService::addLog(record);
}

// Messages of the screen's current entries in the order the screen keeps them, compared whole
// against expected lists.
QStringList messages(const LogViewerScreen& screen) {
    QStringList shown;
    for (const LogEntry& entry : screen.entries())
        shown << entry.message;
    return shown;
}

// Counts Qt's warnings about accessible cells while alive.
class AccessibilityWarnings {
public:
    // Installs handle for the object's lifetime and keeps the earlier handler so the destructor
    // can put it back.
    AccessibilityWarnings() { previous = qInstallMessageHandler(&AccessibilityWarnings::handle); }
    ~AccessibilityWarnings() { qInstallMessageHandler(previous); }
    static int count() { return seen; }

private:
    // Counts only messages whose text names QAccessibleTable; every other message is passed on to
    // the handler installed before, if there was one.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.contains(QStringLiteral("QAccessibleTable")))
            ++seen;
        else if (previous)
            previous(type, context, text);
    }
    // Static because a Qt message handler is a plain function pointer with no object to reach;
    // tests read the total through count().
    static inline int seen = 0;
    static inline QtMessageHandler previous = nullptr;
};

// What a screen reader does with a table: walk every child it reports.
void readLikeAScreenReader(QTableView* table) {
    // Asks Qt for the table's accessible interface and requests the name of every child it
    // reports; any QAccessibleTable warning logged meanwhile is what AccessibilityWarnings counts.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(face, nullptr);
    for (int child = 0; child < face->childCount(); ++child) {
        if (QAccessibleInterface* cell = face->child(child))
            cell->text(QAccessible::Name);
    }
}

// The program's window: the root shell below, pages above it.
class LogViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Newest first: FINE is the newest, INFO the oldest.
        store(LogLevel::INFO, "info", 0);
        store(LogLevel::WARNING, "warning", 1);
        // Only the severe record carries an ErrorInfo, which is what HasDetailsRole and the
        // details dialog's Error row are checked against.
        store(LogLevel::SEVERE, "severe", 2,
              ErrorInfo{QStringLiteral("disco lleno"), QStringLiteral("DatabaseError"),
                        std::nullopt});
        store(LogLevel::FINE, "fine", 3);
        // Waits for the queued writes, so the screen's first read sees all four records.
        LogService::flushAndWait();

        // The layout is registered as the navigation host; the shell is added first, so it is the
        // page a pushed screen covers and the one back returns to.
        stack = new QStackedLayout(&window);
        PageNavigator::markHost(&window, stack);
        shell = new QWidget();
        opener = new QPushButton(QStringLiteral("Abrir"), shell);
        stack->addWidget(shell);
        // The size the details dialog must fit inside in the details test.
        window.resize(1366, 768);
        window.show();
    }

    // Once its first list has been read.
    LogViewerScreen* open() {
        // The push starts from opener, a widget inside the host, and the new screen must become
        // the layout's current widget; a null result means the push did not show it.
        PageNavigator::push(opener, new LogViewerScreen());
        auto* screen = qobject_cast<LogViewerScreen*>(stack->currentWidget());
        if (screen) {
            // Waits for the first page of entries so each test starts from a finished read.
            EXPECT_TRUE(loaded(screen));
        }
        return screen;
    }
    static bool loaded(LogViewerScreen* screen) {
        // Runs pending events once, then polls isLoading through waitUntil; the result is
        // waitUntil's, false if loading did not end while it waited.
        QCoreApplication::processEvents();
        return waitUntil([&] { return !screen->isLoading(); });
    }
    static QWidget* bodyPage(LogViewerScreen* screen) {
        // The body stack shows either the list or an empty-state page, told apart by objectName.
        return screen->findChild<QStackedWidget*>("logViewerBody")->currentWidget();
    }
    static QTableView* table(LogViewerScreen* screen) {
        return screen->findChild<QTableView*>("logList");
    }
    // Fills the filter bar as typed and presses Enter in the text field.
    static void search(LogViewerScreen* screen, const QString& text, const QString& machine,
                       QDate from, QDate to) {
        // Machine and range are set first and the text last, because only the Enter press on the
        // text field starts the search.
        screen->findChild<QLineEdit*>("logSearchMachine")->setText(machine);
        screen->findChild<QDateEdit*>("logSearchFrom")->setDate(from);
        screen->findChild<QDateEdit*>("logSearchTo")->setDate(to);
        auto* field = screen->findChild<QLineEdit*>("logSearchText");
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
        // The store is read off the event loop: Enter returns before the answer.
        EXPECT_TRUE(screen->isLoading());
        EXPECT_TRUE(loaded(screen));
    }

    TempAppDirs dirs;
    // The mocked now is noon on the day after base, so the keep-alive row written in the search
    // test is newer than every stored log.
    MockClock clock{QDateTime(QDate(2026, 12, 17), QTime(12, 0))};
    QWidget window;
    QStackedLayout* stack = nullptr;
    QWidget* shell = nullptr;
    QPushButton* opener = nullptr;
};

} // namespace

TEST_F(LogViewerTest, EveryRowShowsItsDateAndTimeAndTheLevelFilterListsOneLevel) {
    LogViewerScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    // Newest first: the records at offsets 3, 2, 1 and 0.
    EXPECT_EQ(messages(*screen), (QStringList{"fine", "severe", "warning", "info"}));
    const QAbstractItemModel* model = table(screen)->model();
    // Checks the model's consistency while the filter changes below, reporting any breach as a
    // warning instead of aborting.
    QAbstractItemModelTester tester(const_cast<QAbstractItemModel*>(model),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Fecha y hora");
    // Row 0 is the record at base plus 3 seconds and row 3 the one at base, shown with date, time
    // and seconds.
    EXPECT_EQ(model->index(0, LogPageModel::TimeColumn).data().toString(), "2026-12-16 09:30:03");
    EXPECT_EQ(model->index(3, LogPageModel::TimeColumn).data().toString(), "2026-12-16 09:30:00");
    auto* levels = screen->findChild<QComboBox*>("logLevelFilter");
    EXPECT_EQ(levels->currentText(), "ALL");

    struct Case {
        const char* level;
        QStringList shown;
    };
    // SHOUT has no stored record, so it must show the empty page. Ending on ALL restores the four
    // rows that the colour checks below read.
    const Case cases[] = {
        {"WARNING", {"warning"}},
        {"SEVERE", {"severe"}},
        {"SHOUT", {}},
        {"INFO", {"info"}},
        {"ALL", {"fine", "severe", "warning", "info"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Each change starts a new read, hence the wait before entries are compared.
        levels->setCurrentText(QString::fromLatin1(c.level));
        EXPECT_TRUE(loaded(screen));
        EXPECT_EQ(messages(*screen), c.shown);
        EXPECT_EQ(bodyPage(screen)->objectName(), c.shown.isEmpty() ? "logViewerEmpty" : "logList");
    }
    // Colours by level, the unknown one grey; the record with an error says so.
    auto colour = [&](int row) {
        return model->index(row, 1).data(LogPageModel::LevelColourRole).value<QColor>();
    };
    // Row 0 is FINE, shown grey; row 1 is SEVERE, shown in the error colour; row 2 is WARNING,
    // shown in the warning colour.
    EXPECT_EQ(colour(0), QColor(0x9E, 0x9E, 0x9E));
    EXPECT_EQ(colour(1), Theme::error());
    EXPECT_EQ(colour(2), Theme::warning());
    // A lowercase level name still maps to the error colour.
    EXPECT_EQ(LogViewerScreen::_getLevelColor("shout"), Theme::error());
    // Only row 1, the severe record stored with an ErrorInfo, reports details.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(model->index(row, 3).data(LogPageModel::HasDetailsRole).toBool(), row == 1);
}

// 100 000 records over three days: text, machine and range find the few
// that match, the list holds one page at a time and reaches the oldest by
// scrolling, and the event loop keeps turning while the store is read.
TEST_F(LogViewerTest, SearchesTextMachineAndRangeOverAHundredThousandRecordsOffTheEventLoop) {
    // Machine 3 shares its address with the keep-alive row of board M-0003, which is how a search
    // for 3 or ruleta also finds the message naming M-0003.
    SettingsHandler::setMachines({Machine{3, "Ruleta", QStringLiteral("127.0.0.3")},
                                  Machine{30, "Caja", QStringLiteral("127.0.0.30")}});
    KeepAliveWriter::record(KeepAliveRow{QStringLiteral("M-0003"), clock.now(),
                                         QStringLiteral("1.4.2"), QStringLiteral("127.0.0.3")});
    KeepAliveWriter::flush();
    // Bulk-inserts 100 000 INFO rows, one every 2 seconds, so they span about 55.5 hours. The last
    // part of each sender address is i % 50 + 100, a number from 100 to 149, so no row names
    // machine 3's or machine 30's address or contains any search text below.
    DatabaseService::exec(QStringLiteral(
        "INSERT INTO logs (loggerName, level, message, timestamp) WITH RECURSIVE n(i) AS "
        "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) SELECT 'HttpServerService', "
        "'INFO', 'Keep-alive recibido de 127.0.0.' || (i % 50 + 100), "
        "strftime('%Y-%m-%dT%H:%M:%f', "
        "'2026-12-14 12:00:00', '+' || (i * 2) || ' seconds') FROM n"));
    // Three records three hours before base and one 45 hours before it; that last one falls on the
    // range's first day and is dropped by the single-day search.
    store(LogLevel::SEVERE,
          "Error al enviar créditos: Error de comunicación: Conexión rechazada "
          "(http://127.0.0.3:8080/api/v1/credit)",
          -3 * 3600);
    store(LogLevel::SEVERE, "Conexión rechazada (http://127.0.0.30:8080/api/v1/credit)",
          -3 * 3600 + 1);
    store(LogLevel::WARNING, "Crédito 41 de la máquina M-0003: ACK false", -3 * 3600 + 2);
    store(LogLevel::SEVERE, "Conexión rechazada (http://127.0.0.3:8080/api/v1/credit)", -45 * 3600);
    LogService::flushAndWait();

    LogViewerScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    // One page, not the store: the rest comes as the list is scrolled.
    EXPECT_EQ(screen->entries().size(), size_t(LogService::pageSize));
    QTableView* list = table(screen);
    // Each scroll to the bottom asks for one more page; after three the list holds more than one
    // page but far fewer than the 100 000 rows.
    for (int scroll = 0; scroll < 3; ++scroll) {
        list->scrollToBottom();
        QCoreApplication::processEvents();
        ASSERT_TRUE(loaded(screen));
    }
    EXPECT_GT(screen->entries().size(), size_t(LogService::pageSize));
    EXPECT_LT(screen->entries().size(), size_t(10 * LogService::pageSize));

    struct Case {
        const char* name;
        const char* text;
        const char* machine;
        QDate from, to;
        QStringList found;
    };
    // The range runs from the day of the first bulk row to the mocked day, so every stored record
    // falls inside it.
    const QDate first(2026, 12, 14), last(2026, 12, 17);
    const QString refused = "Error al enviar créditos: Error de comunicación: Conexión rechazada "
                            "(http://127.0.0.3:8080/api/v1/credit)";
    // Results are newest first. The two severe records three hours before base are one second
    // apart, so the one for machine 30 comes before refused, and the record from 45 hours before
    // comes last.
    const Case cases[] = {
        {"text",
         "rechazada",
         "",
         first,
         last,
         {"Conexión rechazada (http://127.0.0.30:8080/api/v1/credit)", refused,
          "Conexión rechazada (http://127.0.0.3:8080/api/v1/credit)"}},
        {"machine by number: its address and its board, not 127.0.0.30",
         "",
         "3",
         first,
         last,
         {"Crédito 41 de la máquina M-0003: ACK false", refused,
          "Conexión rechazada (http://127.0.0.3:8080/api/v1/credit)"}},
        {"machine by name and one day",
         "",
         "ruleta",
         QDate(2026, 12, 16),
         QDate(2026, 12, 16),
         {"Crédito 41 de la máquina M-0003: ACK false", refused}},
        {"machine by address and text",
         "ACK",
         "127.0.0.3",
         first,
         last,
         {"Crédito 41 de la máquina M-0003: ACK false"}},
        {"another machine by its address",
         "",
         "127.0.0.30",
         first,
         last,
         {"Conexión rechazada (http://127.0.0.30:8080/api/v1/credit)"}},
        {"nothing", "no existe", "", first, last, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each search sets all four fields, so a case never narrows the result of the case before
        // it.
        search(screen, QString::fromUtf8(c.text), QString::fromUtf8(c.machine), c.from, c.to);
        EXPECT_EQ(messages(*screen), c.found);
    }

    // The failure names the machine and its address.
    search(screen, "", "ruleta", first, last);
    const auto* model = qobject_cast<const LogPageModel*>(list->model());
    EXPECT_EQ(model->index(1, LogPageModel::MessageColumn).data().toString(),
              "Error al enviar créditos: Error de comunicación: Conexión rechazada — Máquina 3 "
              "Ruleta (127.0.0.3)");
}

TEST_F(LogViewerTest, DetailsFitA1366By768WindowAndShowTheErrorOnlyWhenStored) {
    // A 3000-character message with no spaces, stored 10 seconds after base so that it becomes row
    // 0.
    store(LogLevel::SEVERE, QStringLiteral("x").repeated(3000), 10,
          ErrorInfo{QStringLiteral("y").repeated(500), QStringLiteral("E"), std::nullopt});
    LogService::flushAndWait();
    LogViewerScreen* screen = open();
    QTableView* list = table(screen);
    list->setFocus();
    // Row 2 is the severe record at base plus 2 seconds; Enter on the focused list opens its
    // details as a modal dialog.
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Return);
    auto* details = qobject_cast<LogDetailsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(details, nullptr);
    QStringList labels;
    for (auto* label : details->findChildren<QLabel*>("logDetailLabel"))
        labels << label->text();
    // Error is listed because this record was stored with an ErrorInfo; no Stack Trace label is
    // expected here.
    EXPECT_EQ(labels, (QStringList{"Hora", "Nivel", "Logger", "Mensaje", "Error"}));
    EXPECT_EQ(details->findChildren<QLabel*>("logDetailValue").first()->text(),
              "2026-12-16 09:30:02");
    QTest::mouseClick(details->findChild<QPushButton*>("logDetailsClose"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));

    // A message with no blank to break at wraps inside the box, in a dialog
    // that stays inside the window.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    details = qobject_cast<LogDetailsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(details, nullptr);
    QCoreApplication::processEvents();
    EXPECT_LE(details->width(), 1366);
    EXPECT_LE(details->height(), 768);
    for (auto* value : details->findChildren<QPlainTextEdit*>("logDetailValue")) {
        // Each value box must lay its text out within its viewport width, with one pixel allowed
        // for rounding, and must have content; both hold only if the unbroken message wraps.
        EXPECT_LE(value->document()->idealWidth(), value->viewport()->width() + 1);
        EXPECT_GT(value->document()->size().height(), 1);
    }
    details->close();

    // Copies the severe entry and gives it a stack trace, so a dialog built straight from that
    // copy must end with the Stack Trace label.
    LogEntry traced = screen->entries()[2];
    traced.stackTrace = QStringLiteral("#0 main");
    LogDetailsDialog withTrace(traced);
    EXPECT_EQ(withTrace.findChildren<QLabel*>("logDetailLabel").last()->text(), "Stack Trace");
}

TEST_F(LogViewerTest, ClearAllKeepsTheAuditTrailAndRecordsTheDeletion) {
    // Forwards every Logger record into the store, so records the code writes through Logger, such
    // as the deletion note, are stored as well.
    Logger::addListener([](const LogRecord& record) { LogService::addLog(record); });
    // An audit entry that clearing must keep; with the fixture's four, the store then holds five
    // records.
    AuditTrail::record(QStringLiteral("Configuración: logo"), "a", "b");
    LogService::flushAndWait();
    LogViewerScreen* screen = open();
    // Opens the clear confirmation, presses the named button, and waits first for the dialog to
    // appear and then for it to close.
    auto answer = [&](const char* button) {
        QTest::mouseClick(screen->findChild<QPushButton*>("logViewerClear"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* dialog = QApplication::activeModalWidget();
        EXPECT_EQ(dialog->windowTitle(), "Borrar Todos los Logs");
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    };

    answer("confirmDialogNo");
    // Declining deletes nothing and shows no message bar.
    EXPECT_EQ(LogService::getRecentLogs().size(), 5u);
    EXPECT_EQ(screen->findChild<MessageBar*>(), nullptr);

    answer("confirmDialogYes");
    // After confirming, two entries remain: the deletion note, which counts the four fixture
    // records, and the audit entry that was kept.
    ASSERT_TRUE(waitUntil([&] { return screen->entries().size() == 2 && !screen->isLoading(); }));
    EXPECT_TRUE(screen->entries()[0].message.contains("Borrado de todos los logs: 4 registros"))
        << screen->entries()[0].message.toStdString();
    EXPECT_TRUE(screen->entries()[1].message.contains("Configuración: logo"));
    auto* bar = screen->findChild<MessageBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "Logs borrados exitosamente");
}

TEST_F(LogViewerTest, AFailedReadSaysSoInSpanishAndKeepsTheRowsShown) {
    LogViewerScreen* screen = open();
    // Renaming the table makes the next read fail; it is renamed back at the end so the store is
    // whole again.
    DatabaseService::exec("ALTER TABLE logs RENAME TO logs_aside");
    QTest::mouseClick(screen->findChild<QPushButton*>("logViewerRefresh"), Qt::LeftButton);
    MessageBar* bar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (bar = screen->findChild<MessageBar*>()) != nullptr; }));
    EXPECT_TRUE(bar->text().startsWith("Error al cargar logs: ")) << bar->text().toStdString();
    // The bar must not quote the SQL of the failed query.
    EXPECT_FALSE(bar->text().contains("SELECT")) << bar->text().toStdString();
    EXPECT_EQ(bar->colour(), Theme::error());
    EXPECT_FALSE(screen->isLoading());
    DatabaseService::exec("ALTER TABLE logs_aside RENAME TO logs");
}

// A screen reader walking the table while it is searched, emptied and
// scrolled finds a cell at every place it is told of.
TEST_F(LogViewerTest, AScreenReaderWalkingTheTableGetsNoInvalidCells) {
    // 450 more records from offset 100 onward, so scrolling to the bottom has more to load.
    for (int i = 0; i < 450; ++i)
        store(LogLevel::INFO, QStringLiteral("línea %1").arg(i), 100 + i);
    LogService::flushAndWait();
    // Installed before the screen opens, so warnings from its first layout are counted too.
    AccessibilityWarnings warnings;
    LogViewerScreen* screen = open();
    QTableView* list = table(screen);
    // The table is walked after the first load, after a scroll that appends rows, after a search
    // that empties the list, and after a search that fills it again; each step changes the row
    // count under the accessible table.
    readLikeAScreenReader(list);
    list->scrollToBottom();
    ASSERT_TRUE(loaded(screen));
    readLikeAScreenReader(list);
    search(screen, "no existe", "", QDate(2026, 12, 14), QDate(2026, 12, 17));
    readLikeAScreenReader(list);
    search(screen, "", "", QDate(2026, 12, 14), QDate(2026, 12, 17));
    readLikeAScreenReader(list);
    EXPECT_EQ(AccessibilityWarnings::count(), 0);
}

TEST_F(LogViewerTest, BackReturnsToThePageBelowAsItWasLeft) {
    // A label on the shell stands for state the page below holds; it must be untouched when the
    // viewer is popped.
    auto* edit = new QLabel(QStringLiteral("sin guardar"), shell);
    LogViewerScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->accessibleName(), "Visor de Logs");
    EXPECT_FALSE(shell->isVisible());
    // A guarded pointer, because the popped screen is deleted after the click returns and a raw
    // pointer would dangle.
    QPointer<LogViewerScreen> page(screen);
    QTest::mouseClick(screen->findChild<QPushButton*>("logViewerBack"), Qt::LeftButton);
    EXPECT_EQ(stack->currentWidget(), shell);
    EXPECT_TRUE(shell->isVisible());
    EXPECT_EQ(edit->text(), "sin guardar");
    // Deletion is awaited, after which only the shell remains in the stack.
    EXPECT_TRUE(waitUntil([&] { return page.isNull(); }));
    EXPECT_EQ(stack->count(), 1);
}
