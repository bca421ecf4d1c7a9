// The Qt Test files of a folder's program, by file name (see qtestprogram.h).
#ifndef QNLV_TESTS_SUPPORT_QTESTREGISTRY_H
#define QNLV_TESTS_SUPPORT_QTESTREGISTRY_H

namespace qnlvtest {

using QtTestMain = int (*)(int argc, char* argv[]);
// Returns true so that it can initialise a static of the registering file.
bool registerQtTest(const char* sourceFile, QtTestMain run);

} // namespace qnlvtest

#endif
