#pragma once

#include "sync/serverconnection.h"
#include "sync/servertables.h"
#include "sync/transfer.h"

namespace klusvel {

/// Whether a download is under way (a second one is not started meanwhile).
bool downloadRunning();

/// Rows waiting in the desktop's inbox tables kl0, og0 and od0.
int Check_Table_KL();
int Check_Table_OG();
int Check_Table_OD();

/// Downloads of the inbox tables into the local work orders, clients and parts; true when at
/// least one row was taken over. The work-order download reopens the local work-order table.
bool Check_KLTable();
bool Check_OGTable();
bool Check_ODTable();

/// Sends the current local work order, client or part into the table that the component names.
void Copy_2_KLTable();
void Copy_2_OGTable();
void Copy_2_ODTable();

} // namespace klusvel
