// First in every Qt Test file, precompiled with the headers they all use.
// Several files share one program per folder, so QTEST_MAIN and
// QTEST_GUILESS_MAIN register the file's test under the file's name instead
// of defining main(); the program's main runs the test named by its first
// argument, exactly as the file's own main did (see qtestrunner.cpp).
#ifndef QNLV_TESTS_SUPPORT_QTESTPROGRAM_H
#define QNLV_TESTS_SUPPORT_QTESTPROGRAM_H

#include <QtTest>
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#endif

#ifndef QTEST_MAIN_WRAPPER
#error "QTEST_MAIN_WRAPPER is what QTEST_MAIN expands to; this Qt no longer has it"
#endif

#include "support/qtestregistry.h"

// Qt's own main() body, in a function of the file's own.
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                        \
    static int qnlvQtTestMain(int argc, char* argv[])                                              \
    {                                                                                              \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                                    \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    static const bool qnlvQtTestRegistered = qnlvtest::registerQtTest(__FILE__, qnlvQtTestMain);

#endif
