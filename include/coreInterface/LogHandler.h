/*
 * coreInterface/LogHandler.h: receiving the library's log text.
 *
 * Once a database exists the library's messages no longer reach the
 * standard streams; an application that wants them registers a handler.
 * A handler receives each formatted message (one message may arrive in
 * several pieces), possibly from the library's worker threads, and must
 * stay alive until it is deregistered.  Registering one handler twice
 * delivers every message twice; one DeRegisterLogHandler removes both.
 * A handler neither calls databases nor makes or destroys interface
 * objects: it may run on a worker thread while the thread that worker
 * serves holds the lock that all databases share.
 *
 *     struct Printer : KORVID::LogHandler {
 *         void operator()(const char *text) override { fputs(text, stderr); }
 *     } printer;
 *     KORVID::RegisterLogHandler(printer);
 */
#ifndef COREINTERFACE_LOGHANDLER_H
#define COREINTERFACE_LOGHANDLER_H

#include "korvid_export.h"

namespace KORVID {

class KORVID_EXPORT LogHandler {
  public:
    virtual ~LogHandler();
    virtual void operator()(const char *logText) = 0;
};

KORVID_EXPORT void RegisterLogHandler(LogHandler &logHandler);
KORVID_EXPORT void DeRegisterLogHandler(LogHandler &logHandler);

} // namespace KORVID

#endif /* COREINTERFACE_LOGHANDLER_H */
