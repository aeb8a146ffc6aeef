// Every statement form of the engine, the log manager, the wrapper servers
// and installoc, run in order through the layer on a fresh database of the
// schema: each table and column exists, each text translates, and the values
// come back in the host variables' types.  WF_TEST_BACKEND picks the database.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/esql.h"
#include "tests/platform_db/testdb.h"

namespace {

using StatementsTest = DbTest;

// kind: 'x' statement, 'c' cursor.
// outs: host variables read into, comma-separated: i int, l long long,
//   d double, s string, cN char buffer of N bytes; a trailing ? gives it an
//   indicator.
// ins: values, comma-separated: a number (with a dot: double) or a text.
// code: the status of the statement, of a cursor's first fetch.
// rows: the values read, "|" between columns, ";" between rows (a cursor's
//   rows sorted); null: not compared.
struct Stmt {
  // The test checks only for 'x'; another letter is run as a cursor.
  char kind;
  const char *sql;
  // The entries follow the order of the INTO list or, for a cursor, of the select list. An
  // indicator is marked on its variable and takes no entry of its own.
  const char *outs;
  // One value for each placeholder occurrence, so a text that uses :b0 to :b2 twice needs
  // 7,20,1,7,20,1. Values cannot contain a comma, and the empty string means no inputs.
  const char *ins;
  // An expected failure or missing row belongs here as well: the first update of WFUSERDATA
  // expects ESQL_NOTFOUND, and the insert follows it.
  int code;
  // A NULL read through an indicator is written NULL. Without an indicator the variable keeps its
  // value, so a fresh one shows as 0 or as an empty text.
  const char *rows;
};

// The order is part of the test: all entries share one database, and later ones read, change or
// delete rows of earlier ones. For example max(LSN) is NULL before the log rows are inserted and
// 11 after them, and the orders in state NEW fall from 2 to 1 once the Berlin store is updated.
// When adding, moving or removing an entry, check the results of those that follow on the same
// table.
const Stmt STATEMENTS[] = {
    // Process table (rows are made outside the system).
    {'x', "insert into WFC_Processes(WorkflowID,WorkflowType,ProcID,Status) values (:b0,:b1,:b2,:b3)", "",
     "20,7,1,42", 0, nullptr},
    {'x', "insert into WFC_Processes(WorkflowID,WorkflowType,ProcID,Status) values (:b0,:b1,:b2,:b3)", "",
     "20,7,2,1", 0, nullptr},
    {'x', "insert into WFC_Processes(WorkflowID,WorkflowType,ProcID,Status) values (:b0,:b1,:b2,:b3)", "",
     "20,7,3,2", 0, nullptr},
    {'c',
     "select ProcID  from WFC_Processes where (((WorkflowID=:b0 and WorkflowType=:b1) and Status in (1,3)) and "
     "ProcID<>:b2)",
     "i", "20,7,1", 0, "2"},
    {'x', "select Status into :b0  from WFC_Processes where ((WorkflowType=:b1 and WorkflowID=:b2) and ProcID=:b3)",
     "i", "7,20,1", 0, "42"},
    {'x', "update WFC_Processes  set Status=:b0 where ((WorkflowType=:b1 and WorkflowID=:b2) and ProcID=:b3)", "",
     "43,7,20,1", 0, nullptr},
    {'x', "update WFC_Processes  set Status=1 where ((WorkflowID=:b0 and WorkflowType=:b1) and ProcID=:b2)", "",
     "20,7,1", 0, nullptr},
    {'x', "delete  from WFC_Processes  where ((WorkflowType=:b0 and WorkflowID=:b1) and ProcID=:b2)", "", "7,20,1", 0,
     nullptr},
    {'x', "delete  from WFC_Processes  where ((WorkflowID=:b0 and WorkflowType=:b1) and ProcID=:b2)", "", "20,7,2", 0,
     nullptr},

    // Log manager start-up: the run's row.
    {'x', "select INFO ,LOGMODE into :b0:b1,:b2  from WFPROCS where ((WFTYPE=:b3 and WFID=:b4) and PID=:b5)",
     "c81?,i", "7,20,1", ESQL_NOTFOUND, nullptr},
    {'x', "insert into WFPROCS(WFTYPE,WFID,PID,LOGMODE,INFO,STEP) values (:b0,:b1,:b2,:b3,:b4,0)", "",
     "7,20,1,18,chart /home/wf", 0, nullptr},
    {'x', "select INFO ,LOGMODE into :b0:b1,:b2  from WFPROCS where ((WFTYPE=:b3 and WFID=:b4) and PID=:b5)",
     "c81?,i", "7,20,1", 0, "chart /home/wf|18"},
    // HASCHANGES is left empty at check-in.
    {'x', "select STEP ,HASCHANGES into :b0,:b1  from WFPROCS where ((WFTYPE=:b2 and WFID=:b3) and PID=:b4)", "i,i",
     "7,20,1", ESQL_NULLFETCH, "0|0"},
    {'x', "update WFPROCS  set STEP=:b0,HASCHANGES=:b1 where ((WFTYPE=:b2 and WFID=:b3) and PID=:b4)", "",
     "3,1,7,20,1", 0, nullptr},
    {'x', "select STEP ,HASCHANGES into :b0,:b1  from WFPROCS where ((WFTYPE=:b2 and WFID=:b3) and PID=:b4)", "i,i",
     "7,20,1", 0, "3|1"},

    // Sequential log.
    {'x', "select max(LSN) into :b0:b1  from WFLOG where ((WFTYPE=:b2 and WFID=:b3) and PID=:b4)", "i?", "7,20,1", 0,
     "NULL"},
#define WFLOG_INSERT \
  "insert into WFLOG(time,WFTYPE,WFID,PID,LSN,STEP,PHASE,TYP,ID,WERT) values (:b0,:b1,:b2,:b3,:b4,:b5,:b6,:b7,:b8,:b9)"
    {'x', WFLOG_INSERT, "", "1000,7,20,1,1,1,X,STATE,4,ENTERED", 0, nullptr},
    {'x', WFLOG_INSERT, "", "1001,7,20,1,2,1,X,ACTIVITY,2,ACTIVE", 0, nullptr},
    {'x', WFLOG_INSERT, "", "1002,7,20,1,3,1,X,SCHEDULER,2,5 0", 0, nullptr},
    {'x', WFLOG_INSERT, "", "1003,7,20,1,4,3,L,EVENT,1,GENERATED", 0, nullptr},
    {'x', WFLOG_INSERT, "", "1004,7,20,1,5,3,X,CONDITION,1,TRUE", 0, nullptr},
    {'x', WFLOG_INSERT, "", "1005,7,20,1,6,3,X,INTEGER,2,-42", 0, nullptr},
    {'x', WFLOG_INSERT, "", "1006,7,20,1,7,3,X,STRING,3,two words", 0, nullptr},
    {'x', WFLOG_INSERT, "", "1007,7,20,1,8,3,X,REAL,4,2.5", 0, nullptr},
    {'x', WFLOG_INSERT, "", "1008,7,20,1,9,3,X,USERDATA,7,user data", 0, nullptr},
    {'x', WFLOG_INSERT, "", "1009,7,20,1,10,3,X,TIMEOUT,5,12.5", 0, nullptr},
    {'x', WFLOG_INSERT, "", "1010,7,20,1,11,3,X,STATE,4,EXITED", 0, nullptr},
    {'x', "select max(LSN) into :b0:b1  from WFLOG where ((WFTYPE=:b2 and WFID=:b3) and PID=:b4)", "i?", "7,20,1", 0,
     "11"},
    // Playback cursor.
    {'c',
     "select PHASE ,TYP ,ID ,WERT , time  ,STEP ,LSN  from WFLOG where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) "
     "order by LSN",
     "c2,c21,i,c257?,l,i,i", "7,20,1", 0, nullptr},
    // Readers of the latest logged values.
    {'c',
     "select ID ,WERT , time   from WFLOG where (((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and TYP='TIMEOUT') order "
     "by LSN",
     "i,c257,l", "7,20,1", 0, "5|12.5|1009"},
    {'c',
     "select ID ,WERT  from WFLOG WF1 where ((((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and TYP='STATE') and  not "
     "exists (select *  from WFLOG WF2 where (((((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and TYP='STATE') and "
     "WF2.LSN>WF1.LSN) and WF1.ID=WF2.ID)))",
     "i,c257", "7,20,1,7,20,1", 0, "4|EXITED"},
    {'c',
     "select ID ,WERT ,STEP  from WFLOG wf1 where ((((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and TYP='ACTIVITY') and "
     " not exists (select *  from WFLOG wf2 where (((((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and TYP='ACTIVITY') and "
     "wf2.LSN>wf1.LSN) and wf1.ID=wf2.ID)))",
     "i,c257,i", "7,20,1,7,20,1", 0, "2|ACTIVE|1"},
    {'x',
     "select WERT into :b0:b1  from WFLOG wf1 where (((((WFTYPE=:b2 and WFID=:b3) and PID=:b4) and TYP='SCHEDULER') "
     "and ID=:b5) and  not exists (select *  from WFLOG wf2 where (((((WFTYPE=:b2 and WFID=:b3) and PID=:b4) and "
     "TYP='SCHEDULER') and ID=:b5) and wf2.LSN>wf1.LSN)))",
     "c257?", "7,20,1,2,7,20,1,2", 0, "5 0"},
    {'c',
     "select ID  from WFLOG where ((((STEP=:b0 and TYP='EVENT') and WFTYPE=:b1) and WFID=:b2) and PID=:b3) order by "
     "LSN",
     "i", "3,7,20,1", 0, "1"},
    {'c',
     "select TYP ,ID ,WERT  from WFLOG wf1 where (((((((TYP='CONDITION' or TYP='INTEGER') or TYP='STRING') or "
     "TYP='REAL') and WFTYPE=:b0) and WFID=:b1) and PID=:b2) and  not exists (select *  from WFLOG wf2 where "
     "(((((wf1.TYP=wf2.TYP and WFTYPE=:b0) and WFID=:b1) and PID=:b2) and wf2.LSN>wf1.LSN) and wf1.ID=wf2.ID)))",
     "c21,i,c257", "7,20,1,7,20,1", 0, "CONDITION|1|TRUE;INTEGER|2|-42;REAL|4|2.5;STRING|3|two words"},
    {'c',
     "select ID ,WERT ,STEP  from WFLOG wf1 where ((((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and TYP='USERDATA') and "
     " not exists (select *  from WFLOG wf2 where (((((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and TYP='USERDATA') and "
     "wf2.LSN>wf1.LSN) and wf1.ID=wf2.ID)))",
     "i,c257,i", "7,20,1,7,20,1", 0, "7|user data|3"},
    {'c',
     "select TYP ,ID ,WERT , time  ,STEP  from WFLOG where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by LSN",
     "c21,i,c257,l,i", "7,20,1", 0, nullptr},
    {'x', "delete  from WFLOG  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},

    // Snapshot log: initial rows, updates, readers, clearing.
    {'x', "insert into WFSTATES(WFTYPE,WFID,PID,CON,WERT) values (:b0,:b1,:b2,:b3,0)", "", "7,20,1,4", 0, nullptr},
    {'x', "insert into WFACTIVITIES(WFTYPE,WFID,PID,ID,WERT,PREV,SCHEDCOUNT,DATA) values (:b0,:b1,:b2,:b3,0,0,(-1),0)",
     "", "7,20,1,2", 0, nullptr},
    {'x', "insert into WFEVENTS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,0)", "", "7,20,1,1", 0, nullptr},
    {'x', "insert into WFTIMEOUTS(WFTYPE,WFID,PID,ID,BEGINN,DAUER) values (:b0,:b1,:b2,:b3,0,0.0)", "", "7,20,1,5", 0,
     nullptr},
    {'x', "insert into WFCONDITIONS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,0)", "", "7,20,1,1", 0, nullptr},
    {'x', "insert into WFREALS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,0.0)", "", "7,20,1,4", 0, nullptr},
    {'x', "insert into WFINTEGERS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,0)", "", "7,20,1,2", 0, nullptr},
    {'x', "insert into WFBITS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,0)", "", "7,20,1,6", 0, nullptr},
    {'x', "insert into WFSTRINGS(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,'')", "", "7,20,1,3", 0, nullptr},
    // A string never set reads as NULL.
    {'c', "select ID ,WERT  from WFSTRINGS where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by ID", "i,c257",
     "7,20,1", ESQL_NULLFETCH, "3|"},
    {'x', "update WFSTATES  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and CON=:b4)", "",
     "1,7,20,1,4", 0, nullptr},
    {'x', "update WFEVENTS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)", "", "3,7,20,1,1",
     0, nullptr},
    {'x', "update WFCONDITIONS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)", "",
     "1,7,20,1,1", 0, nullptr},
    {'x', "update WFINTEGERS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)", "",
     "-42,7,20,1,2", 0, nullptr},
    {'x', "update WFREALS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)", "",
     "2.5,7,20,1,4", 0, nullptr},
    {'x', "update WFSTRINGS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)", "",
     "two words,7,20,1,3", 0, nullptr},
    {'x', "update WFUSERDATA  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)", "",
     "first,7,20,1,7", ESQL_NOTFOUND, nullptr},
    {'x', "insert into WFUSERDATA(WFTYPE,WFID,PID,ID,WERT) values (:b0,:b1,:b2,:b3,:b4)", "", "7,20,1,7,first", 0,
     nullptr},
    {'x', "update WFUSERDATA  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)", "",
     "user data,7,20,1,7", 0, nullptr},
    {'x', "update WFACTIVITIES  set WERT=:b0,PREV=:b1 where (((WFTYPE=:b2 and WFID=:b3) and PID=:b4) and ID=:b5)", "",
     "1,0,7,20,1,2", 0, nullptr},
    {'x',
     "update WFACTIVITIES  set SCHEDCOUNT=:b0,DATA=:b1 where (((WFTYPE=:b2 and WFID=:b3) and PID=:b4) and ID=:b5)",
     "", "5,0,7,20,1,2", 0, nullptr},
    {'x', "update WFBITS  set WERT=:b0 where (((WFTYPE=:b1 and WFID=:b2) and PID=:b3) and ID=:b4)", "", "1,7,20,1,6",
     0, nullptr},
    {'x', "update WFTIMEOUTS  set BEGINN=:b0,DAUER=:b1 where (((WFTYPE=:b2 and WFID=:b3) and PID=:b4) and ID=:b5)",
     "", "1009,12.5,7,20,1,5", 0, nullptr},
    {'c',
     "select ID ,DAUER ,BEGINN  from WFTIMEOUTS where (((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and BEGINN<>0) order "
     "by BEGINN",
     "i,c257,l", "7,20,1", 0, "5|12.5|1009"},
    {'c', "select CON ,WERT  from WFSTATES where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by CON", "i,c257",
     "7,20,1", 0, "4|1"},
    {'c',
     "select ID ,SCHEDCOUNT ,DATA ,PREV  from WFACTIVITIES where (((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and "
     "WERT=1) order by ID",
     "i,i,i,i", "7,20,1", 0, "2|5|0|0"},
    {'c', "select ID  from WFEVENTS where (((WERT=:b0 and WFTYPE=:b1) and WFID=:b2) and PID=:b3) order by ID", "i",
     "3,7,20,1", 0, "1"},
    {'c', "select ID ,WERT  from WFSTRINGS where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by ID", "i,c257",
     "7,20,1", 0, "3|two words"},
    {'c', "select ID ,WERT  from WFINTEGERS where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by ID", "i,c257",
     "7,20,1", 0, "2|-42"},
    {'c', "select ID ,WERT  from WFREALS where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by ID", "i,c257",
     "7,20,1", 0, "4|2.5"},
    {'c',
     "select ID ,WERT  from WFCONDITIONS where (((WERT<>(-1) and WFTYPE=:b0) and WFID=:b1) and PID=:b2) order by ID",
     "i,c257", "7,20,1", 0, "1|1"},
    {'c', "select ID ,WERT  from WFUSERDATA where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2) order by ID", "i,c257",
     "7,20,1", 0, "7|user data"},
    {'x', "update WFTIMEOUTS  set BEGINN=0 where (((WFTYPE=:b0 and WFID=:b1) and PID=:b2) and ID=:b3)", "",
     "7,20,1,5", 0, nullptr},
    {'x', "delete  from WFSTATES  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},
    {'x', "delete  from WFACTIVITIES  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},
    {'x', "delete  from WFEVENTS  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},
    {'x', "delete  from WFCONDITIONS  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},
    {'x', "delete  from WFSTRINGS  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},
    {'x', "delete  from WFINTEGERS  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},
    {'x', "delete  from WFBITS  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},
    {'x', "delete  from WFREALS  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},
    {'x', "delete  from WFTIMEOUTS  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},
    {'x', "delete  from WFUSERDATA  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},
    {'x', "delete  from WFPROCS  where ((WFTYPE=:b0 and WFID=:b1) and PID=:b2)", "", "7,20,1", 0, nullptr},

    // Name dictionary.
    {'x', "select count(*)  into :b0  from WFINFO where (WFTYPE=:b1 and PID=:b2)", "i", "7,1", 0, "0"},
    {'x', "delete  from WFINFO  where (WFTYPE=:b0 and PID=:b1)", "", "7,1", ESQL_NOTFOUND, nullptr},
    {'x', "insert into WFINFO(WFTYPE,PID,TYP,ID,NAME) values (:b0,:b1,:b2,:b3,:b4)", "", "7,1,STATE,0,TOP", 0,
     nullptr},
    {'x', "select count(*)  into :b0  from WFINFO where (WFTYPE=:b1 and PID=:b2)", "i", "7,1", 0, "1"},

    // Worklist wrappers (their tables are filled outside the system).
    {'x', "insert into act2url(activityname,href) values (:b0,:b1)", "", "NOTIFY,http://h/notify", 0, nullptr},
    {'x', "insert into activity_tmp(workflow_type,workflow_id,activityname,actorname) values (:b0,:b1,:b2,:b3)", "",
     "7,20,NOTIFY,anna", 0, nullptr},
    {'x', "insert into rollenzuordnung(rollenname,mitarbeiterid) values (:b0,:b1)", "", "CLERK,1", 0, nullptr},
    {'x', "insert into actors(id,name) values (:b0,:b1)", "", "1,anna", 0, nullptr},
    {'x', "insert into actors(id,name) values (:b0,:b1)", "", "2,bert", 0, nullptr},
    {'x', "select href into :b0  from act2url where activityname=:b1", "c257", "NOTIFY", 0, "http://h/notify"},
    {'x',
     "select count(*)  into :b0  from activity_tmp where ((workflow_type=:b1 and workflow_id=:b2) and "
     "activityname=:b3)",
     "i", "7,20,NOTIFY", 0, "1"},
    {'c', "select actorname  from activity_tmp where ((workflow_type=:b0 and workflow_id=:b1) and activityname=:b2)",
     "c20", "7,20,NOTIFY", 0, "anna"},
    {'x', "select count(*)  into :b0  from rollenzuordnung R ,actors A where (R.rollenname=:b1 and A.id=R.mitarbeiterid)",
     "i", "CLERK", 0, "1"},
    {'c', "select name  from rollenzuordnung R ,actors A where (R.rollenname=:b0 and A.id=R.mitarbeiterid)", "c20",
     "CLERK", 0, "anna"},
    {'x', "select count(*)  into :b0  from actors ", "i", "", 0, "2"},
    {'c', "select name  from actors", "c20", "", 0, "anna;bert"},
    {'x',
     "insert into activity(username,name,customer,description,workflow,priority,start_time,deadline,status,href) "
     "values (:b0,:b1,'UNKNOWN',:b1,WORKFLOW_TYPE(:b3,:b4,:b5),100,SYSDATE,(SYSDATE+1),'STARTED',:b6)",
     "", "anna,NOTIFY,NOTIFY,7,20,1,http://h/notify?wftype=7&wfid=20&pid=1", 0, nullptr},
    {'x', "delete  from activity_tmp  where ((workflow_type=:b0 and workflow_id=:b1) and activityname=:b2)", "",
     "7,20,NOTIFY", 0, nullptr},

    // Depot finder.
    {'x', "insert into ORDERS(WFTYPE,WFID,PRODUCTID,STATE) values (:b0,:b1,:b2,:b3)", "", "7,20,100,NEW", 0, nullptr},
    {'x', "insert into ORDERS(WFTYPE,WFID,PRODUCTID,STATE) values (:b0,:b1,:b2,:b3)", "", "7,20,101,NEW", 0, nullptr},
    {'x', "insert into ORDERS(WFTYPE,WFID,PRODUCTID,STATE) values (:b0,:b1,:b2,:b3)", "", "7,20,102,PRO", 0, nullptr},
    {'x', "insert into PRODUCTS(ID,STORE) values (:b0,:b1)", "", "100,Berlin", 0, nullptr},
    {'x', "insert into PRODUCTS(ID,STORE) values (:b0,:b1)", "", "101,Hamburg", 0, nullptr},
    {'x', "insert into PRODUCTS(ID,STORE) values (:b0,:b1)", "", "102,Berlin", 0, nullptr},
    {'x', "select count(*)  into :b0  from ORDERS where ((WFTYPE=:b1 and WFID=:b2) and STATE='NEW')", "i", "7,20", 0,
     "2"},
    {'c',
     "select distinct STORE  from ORDERS O ,PRODUCTS P where (((O.WFTYPE=:b0 and O.WFID=:b1) and O.PRODUCTID=P.ID) "
     "and O.STATE='NEW')",
     "c257", "7,20", 0, "Berlin;Hamburg"},
    {'x',
     "update ORDERS  set state='PRO' where ((WFTYPE=:b0 and WFID=:b1) and PRODUCTID in (select ID  from PRODUCTS "
     "where STORE=:b2))",
     "", "7,20,Berlin", 0, nullptr},
    {'x', "select count(*)  into :b0  from ORDERS where ((WFTYPE=:b1 and WFID=:b2) and STATE='NEW')", "i", "7,20", 0,
     "1"},

    // Instance numbers.
    {'x',
     "begin SELECT MAX ( wfid ) + 1 INTO :wfid FROM WFENGINE WHERE wftype = :wftype ; IF :wfid IS NULL THEN :wfid "
     ":= 20 ; END IF ; INSERT INTO WFENGINE VALUES ( :wftype , :wfid ) ; END ;",
     "i", "9", 0, "20"},
    {'x',
     "begin SELECT MAX ( wfid ) + 1 INTO :wfid FROM WFENGINE WHERE wftype = :wftype ; IF :wfid IS NULL THEN :wfid "
     ":= 20 ; END IF ; INSERT INTO WFENGINE VALUES ( :wftype , :wfid ) ; END ;",
     "i", "9", 0, "21"},
};

// Cuts at each separator and keeps empty parts between two of them: "7,20,1" gives three parts,
// and "a,,b" gives three with an empty one in the middle.
std::vector<std::string> split(const std::string &s, char sep) {
  std::vector<std::string> parts;
  // Without this an empty text would give one empty part. A statement without outputs would then
  // get an entry with no type letter, and one without inputs a value too many.
  if (s.empty()) return parts;
  std::size_t from = 0;
  // from is the start of the current part. In "7,20,1" the separators are at 1 and 4, so from goes
  // 0, 2, 5.
  for (std::size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1)
    parts.push_back(s.substr(from, at - from));
  // What follows the last separator, or the whole text if there was none.
  parts.push_back(s.substr(from));
  return parts;
}

// The host variables of one statement: outputs first, then the inputs.
struct HostVars {
  // One output variable with room for each type; type selects the member that is bound and later
  // printed, and the others stay unused.
  struct Out {
    char type = 'i';
    // Set by the trailing question mark; without it the variable is bound with no indicator, and a
    // NULL gives ESQL_NULLFETCH.
    bool has_ind = false;
    int i = 0;
    long long l = 0;
    double d = 0;
    std::string s;
    // Sized by the number after c, the terminator included: c2 takes a single character.
    std::vector<char> buf;
    // -1 after a read means NULL, which row() prints as a word.
    short ind = 0;
  };
  // vars holds the addresses of these elements, so the vector must not grow once they are bound,
  // and a copy of the whole object would still point into the first one.
  std::vector<Out> outs;
  // Kept as a member so that the input texts live as long as vars.
  std::vector<std::string> texts;
  // The outputs come first, so the first input is at index outs.size(); the cursor branch of the
  // test relies on this.
  std::vector<esql_var> vars;

  // Works in two passes: first all outputs are created, then their addresses are taken and the
  // inputs added behind them.
  HostVars(const std::string &out_spec, const std::string &in_spec) {
    for (const std::string &o : split(out_spec, ',')) {
      Out v;
      v.type = o[0];
      v.has_ind = o.back() == '?';
      // For "c81?" the number starts after the letter and strtoul stops at the question mark,
      // giving 81 bytes. They are filled with zeros, so an unwritten buffer reads as empty text.
      if (v.type == 'c') v.buf.assign(std::strtoul(o.c_str() + 1, nullptr, 10), '\0');
      outs.push_back(v);
    }
    texts = split(in_spec, ',');
    // A second loop is needed because push_back may move the elements; an address taken in the
    // first loop could be stale after the next output. The loop goes by reference, as the address
    // of a copy would be lost as well.
    for (Out &v : outs) {
      // A null pointer stands for no indicator.
      short *ind = v.has_ind ? &v.ind : nullptr;
      switch (v.type) {
        case 'i': vars.emplace_back(&v.i, ind); break;
        case 'l': vars.emplace_back(&v.l, ind); break;
        case 'd': vars.emplace_back(&v.d, ind); break;
        case 's': vars.emplace_back(&v.s, ind); break;
        // A char buffer is bound with its size, which limits how much is written into it.
        default: vars.emplace_back(v.buf.data(), v.buf.size(), ind); break;
      }
    }
    for (const std::string &t : texts) {
      char *end = nullptr;
      // The type of an input comes from its spelling: "20" is used up whole and is an integer,
      // "12.5" stops at the dot and is tried as a double, and "5 0" stops at the blank both times
      // and stays a text.
      long long n = std::strtoll(t.c_str(), &end, 10);
      // The whole text must be used up. An empty one would pass that check with the value 0, so it
      // is excluded and bound as text.
      if (!t.empty() && *end == 0) {
        vars.emplace_back(n);
        continue;
      }
      double d = std::strtod(t.c_str(), &end);
      if (!t.empty() && *end == 0) vars.emplace_back(d);
      else vars.emplace_back(t);
    }
  }

  // Makes one row from the current values of the outputs, in the form used by the expected rows.
  // It must be called before the next fetch overwrites them; a statement without outputs gives an
  // empty text.
  std::string row() const {
    std::string r;
    for (const Out &v : outs) {
      // Comparing addresses finds the first column, the only one without a separator in front.
      if (&v != &outs[0]) r += '|';
      // Only variables with an indicator can show NULL. One without keeps what it held:
      // HASCHANGES, still NULL at check-in, prints as the initial 0, so the expected row is 0|0.
      if (v.has_ind && v.ind == -1) { r += "NULL"; continue; }
      switch (v.type) {
        case 'i': r += std::to_string(v.i); break;
        case 'l': r += std::to_string(v.l); break;
        // to_string writes six decimals, so 2.5 would print as 2.500000 here; the table reads its
        // real values into char buffers and expects 2.5.
        case 'd': r += std::to_string(v.d); break;
        case 's': r += v.s; break;
        // Reads up to the terminator, not to the end of the buffer.
        default: r += v.buf.data(); break;
      }
    }
    return r;
  }
};

// The layer takes its host variables as a braced list; these spread a vector
// of up to MAX_VARS into one.
const std::size_t MAX_VARS = 12;
// The length of a braced list is fixed when compiling, so the indices come as a parameter pack:
// with 0, 1, 2 the call becomes {v[0], v[1], v[2]}, and with no indices the list is empty.
template <std::size_t... I>
int exec_list(const char *sql, const esql_var *v, std::index_sequence<I...>) {
  return esql_exec(sql, {v[I]...});
}
// The same expansion for the inputs of a cursor.
template <std::size_t... I>
int open_list(esql_cursor &c, const char *sql, const esql_var *v, std::index_sequence<I...>) {
  return esql_open(c, sql, {v[I]...});
}
// The same expansion for the outputs of one fetch.
template <std::size_t... I>
int fetch_list(esql_cursor &c, const esql_var *v, std::index_sequence<I...>) {
  return esql_fetch(c, {v[I]...});
}
// Turns the bare count N into the indices 0 to N-1. The function type does not depend on N, so the
// versions for different counts fit into one table of pointers.
template <std::size_t N>
int exec_n(const char *sql, const esql_var *v) {
  return exec_list(sql, v, std::make_index_sequence<N>{});
}
// Open with exactly N inputs, in the same form for the table in open_vars.
template <std::size_t N>
int open_n(esql_cursor &c, const char *sql, const esql_var *v) {
  return open_list(c, sql, v, std::make_index_sequence<N>{});
}
// Fetch into exactly N outputs, in the same form for the table in fetch_vars.
template <std::size_t N>
int fetch_n(esql_cursor &c, const esql_var *v) {
  return fetch_list(c, v, std::make_index_sequence<N>{});
}
// Goes from a count known at run time to one fixed when compiling: the pack fills a table whose
// entry n is exec_n<n>, and the size of the vector selects the entry. A statement with four
// variables calls exec_n<4>.
template <std::size_t... N>
int exec_vars(const char *sql, const std::vector<esql_var> &v, std::index_sequence<N...>) {
  using fn = int (*)(const char *, const esql_var *);
  static const fn table[] = {exec_n<N>...};
  // The index is not checked here; the caller must make sure that there are at most MAX_VARS
  // variables.
  return table[v.size()](sql, v.data());
}
// v holds the inputs only; the outputs of a cursor are given to fetch_vars.
template <std::size_t... N>
int open_vars(esql_cursor &c, const char *sql, const std::vector<esql_var> &v, std::index_sequence<N...>) {
  using fn = int (*)(esql_cursor &, const char *, const esql_var *);
  static const fn table[] = {open_n<N>...};
  return table[v.size()](c, sql, v.data());
}
// Takes a pointer and a count instead of a vector, so that the outputs at the front of a longer
// list can be used without copying them.
template <std::size_t... N>
int fetch_vars(esql_cursor &c, const esql_var *v, std::size_t n, std::index_sequence<N...>) {
  using fn = int (*)(esql_cursor &, const esql_var *);
  static const fn table[] = {fetch_n<N>...};
  // n has the same limit as above, MAX_VARS, which the test checks for outputs and inputs
  // together.
  return table[n](c, v);
}
// The indices 0 to 12, thirteen in number, because no variables at all is a valid count too, as in
// the cursor over actors that has no inputs. Only the type of this object matters to the functions
// that take it.
const auto ALL = std::make_index_sequence<MAX_VARS + 1>{};

// Runs the table from top to bottom on one connection. Most checks are EXPECT, so a wrong result
// is reported and the run goes on; only what would make the next step pointless stops it.
TEST_P(StatementsTest, EveryStatementFormRunsOnTheSchema) {
  for (const Stmt &s : STATEMENTS) {
    // Adds the statement's text to each failure in this round, as the line number is the same for
    // the whole table.
    SCOPED_TRACE(s.sql);
    // New variables for each statement, so that a value left over from an earlier one cannot pass
    // for a result.
    HostVars hv(s.outs, s.ins);
    // Guards the pointer tables, which end at MAX_VARS. The insert into WFLOG with its ten values
    // fits; a longer statement needs a larger limit.
    ASSERT_LE(hv.vars.size(), MAX_VARS);
    int code;
    std::string rows;
    if (s.kind == 'x') {
      // A plain statement gets its outputs and inputs in one list, in the order that HostVars
      // made.
      code = exec_vars(s.sql, hv.vars, ALL);
      rows = hv.row();
    } else {
      esql_cursor c;
      // A cursor is opened with its inputs alone, so they are copied from behind the outputs.
      std::vector<esql_var> ins(hv.vars.begin() + hv.outs.size(), hv.vars.end());
      ASSERT_EQ(open_vars(c, s.sql, ins, ALL), 0) << esql_status.message;
      // The status of this first fetch is the one compared with the table; those of later fetches
      // only steer the loop.
      code = fetch_vars(c, hv.vars.data(), hv.outs.size(), ALL);
      std::vector<std::string> all;
      // ESQL_NULLFETCH still counts as a row, since the other columns are filled. Each fetch
      // writes into the same variables, so the row is turned into text before the next one.
      for (int rc = code; rc == 0 || rc == ESQL_NULLFETCH; rc = fetch_vars(c, hv.vars.data(), hv.outs.size(), ALL))
        all.push_back(hv.row());
      // The loop also stops at an error. This check makes sure that it ended because the rows ran
      // out, and reads the shared status because rc is gone after the loop.
      EXPECT_EQ(esql_status.code, ESQL_NOTFOUND) << esql_status.message;
      // Some cursors have no ORDER BY, and the databases may then deliver the rows in different
      // orders. Sorting as text makes the result comparable, but it also means that the expected
      // rows do not test an ORDER BY.
      std::sort(all.begin(), all.end());
      // The separator goes in front of each row but the first, which gives for example anna;bert.
      for (const std::string &r : all) rows += (rows.empty() ? "" : ";") + r;
      esql_close(c);
    }
    EXPECT_EQ(code, s.code) << esql_status.message;
    // A null pointer skips the comparison, for statements that read nothing and for the long log
    // listings.
    if (s.rows) {
      EXPECT_EQ(rows, s.rows);
    }
    // After a real error PostgreSQL accepts no further statement until a rollback. A missing row
    // is not negative and a NULL without an indicator is no failure of the transaction, so neither
    // comes here. As nothing is committed before the end, the rollback also removes the rows of
    // earlier entries, and later ones may then fail as a consequence.
    if (code < 0 && code != ESQL_NULLFETCH) {
      ASSERT_EQ(esql_rollback(), 0);
    }
  }
  // The only commit of the run, so the statements before it work in one transaction unless a
  // failure has caused a rollback.
  EXPECT_EQ(esql_commit(), 0) << esql_status.message;
}

// WF_TEST_BACKEND gives one name, so the whole table runs once in each binary.
const char *backends[] = {WF_TEST_BACKEND};
// The suite is defined with parameters and runs only through this line.
INSTANTIATE_TEST_SUITE_P(Backend, StatementsTest, ::testing::ValuesIn(backends), testdb_name);

}  // namespace
