/*
 * LogHandler.cpp: forwarding the library's log text to application
 * handlers.  Invariant: each registration is one log hook whose client
 * data is the handler's address.
 */
#include "coreInterface/LogHandler.h"
#include "coreInterface/guard.h"
#include "ku/log.h"

namespace KORVID {

LogHandler::~LogHandler()
{}

static int loghandler_forward(void *clientdata, const char *text)
{
    if (clientdata != nullptr)
        (*static_cast<LogHandler *>(clientdata))(text);
    return 0;
}

void RegisterLogHandler(LogHandler &logHandler)
{
    LogHandler *handler = &logHandler;
    guard::Guarded([&] { ku_log_add_hook(loghandler_forward, handler); });
}

void DeRegisterLogHandler(LogHandler &logHandler)
{
    LogHandler *handler = &logHandler;
    guard::Guarded([&] { ku_log_delete_hook(loghandler_forward, handler); });
}

} // namespace KORVID
