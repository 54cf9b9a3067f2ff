#include "sync/tabelfunc.h"

// The routines on the server tables: count what waits in an inbox, take an inbox over into the
// local table, and send the current local record.

#include <QScopeGuard>

#include "data/dataset.h"
#include "data/errors.h"
#include "data/globals.h"
#include "sync/serverthread.h"

using namespace Qt::StringLiterals;

namespace klusvel {

namespace {

int countInbox(ServerTable &component)
{
    connectCloudOrAbort();
    component.setTableName(serverTableName(component.kind(), 0));
    return countServerRows(component.kind(), component.tableName());
}

Dataset &localTable(const RecordKind &kind)
{
    if (!FGlobals)
        throw Error(u"The data module is not there"_s);
    if (&kind == &werkbonKind())
        return FGlobals->Bontable;
    if (&kind == &opdrachtgeverKind())
        return FGlobals->OpdrachtgeverTable;
    return FGlobals->OnderdeelTable;
}

bool g_downloadRunning = false;

bool downloadInbox(ServerTable &component)
{
    if (g_downloadRunning)
        return false;
    g_downloadRunning = true;
    serverThread().resetAbandoned();
    const auto ended = qScopeGuard([] {
        g_downloadRunning = false;
        serverThread().resetAbandoned();
    });
    // Logs the server thread in; a failed login ends the download before anything changed. A
    // connection the server dropped meanwhile (a restart) is opened again here, and the other
    // server threads then open theirs afresh too.
    connectAliveOrAbort(serverThread());
    Dataset &local = localTable(component.kind());
    if (&component.kind() == &werkbonKind()) {
        local.close();
        local.open();
    } else {
        // A pending edit is posted now, before the inbox is read, so its after-post upload is
        // done and out of the way.
        local.checkBrowseMode();
    }
    component.setTableName(serverTableName(component.kind(), 0));
    return downloadRows(component.kind(), component.tableName(), local);
}

void uploadCurrent(ServerTable &component)
{
    uploadRecord(component.kind(), component.tableName(), localTable(component.kind()));
}

} // namespace

bool downloadRunning() { return g_downloadRunning; }

int Check_Table_KL() { return countInbox(KLTable()); }
int Check_Table_OG() { return countInbox(OGTable()); }
int Check_Table_OD() { return countInbox(ODTable()); }

bool Check_KLTable() { return downloadInbox(KLTable()); }
bool Check_OGTable() { return downloadInbox(OGTable()); }
bool Check_ODTable() { return downloadInbox(ODTable()); }

void Copy_2_KLTable() { uploadCurrent(KLTable()); }
void Copy_2_OGTable() { uploadCurrent(OGTable()); }
void Copy_2_ODTable() { uploadCurrent(ODTable()); }

} // namespace klusvel
