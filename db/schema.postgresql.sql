-- Tables of the workflow system for PostgreSQL. Apply once with
--   WF_DB_CONNECT=postgresql://... wf_dbschema db/schema.postgresql.sql
-- Texts have no length limits: the programs cut where they must.
-- Unquoted names: PostgreSQL folds them to lower case, as the statements do.

-- Instance numbers per workflow type; the key keeps a number from being
-- allocated twice by concurrent runs.
CREATE TABLE IF NOT EXISTS WFENGINE (
  wftype integer NOT NULL,
  wfid   integer NOT NULL,
  PRIMARY KEY (wftype, wfid)
);

-- Processes of a workflow instance (rows are made outside the system).
-- Status: 1 running, 3 running, 42 dynamic start requested, 43 request sent.
CREATE TABLE IF NOT EXISTS WFC_Processes (
  WorkflowID   integer NOT NULL,
  WorkflowType integer NOT NULL,
  ProcID       integer NOT NULL,
  Status       integer,
  PRIMARY KEY (WorkflowType, WorkflowID, ProcID)
);

-- Log manager: runs with logging on.
CREATE TABLE IF NOT EXISTS WFPROCS (
  WFTYPE     integer NOT NULL,
  WFID       integer NOT NULL,
  PID        integer NOT NULL,
  LOGMODE    integer,
  INFO       text,
  STEP       integer,
  HASCHANGES integer,
  PRIMARY KEY (WFTYPE, WFID, PID)
);

-- Sequential log; columns in insert order. Numbers given back by a step
-- without changes can reappear, so LSN is not a key.
CREATE TABLE IF NOT EXISTS WFLOG (
  time   bigint,
  WFTYPE integer NOT NULL,
  WFID   integer NOT NULL,
  PID    integer NOT NULL,
  LSN    integer,
  STEP   integer,
  PHASE  text,
  TYP    text,
  ID     integer,
  WERT   text
);
CREATE INDEX IF NOT EXISTS WFLOG_RUN ON WFLOG (WFTYPE, WFID, PID, LSN);

-- Name dictionary, shared by all instances of a type and partition.
CREATE TABLE IF NOT EXISTS WFINFO (
  WFTYPE integer NOT NULL,
  PID    integer NOT NULL,
  TYP    text,
  ID     integer,
  NAME   text
);
CREATE INDEX IF NOT EXISTS WFINFO_PART ON WFINFO (WFTYPE, PID);

-- Snapshot log: one row per entity of a run.
CREATE TABLE IF NOT EXISTS WFSTATES (
  WFTYPE integer NOT NULL, WFID integer NOT NULL, PID integer NOT NULL,
  CON  integer,
  WERT integer
);
CREATE INDEX IF NOT EXISTS WFSTATES_RUN ON WFSTATES (WFTYPE, WFID, PID, CON);

CREATE TABLE IF NOT EXISTS WFACTIVITIES (
  WFTYPE integer NOT NULL, WFID integer NOT NULL, PID integer NOT NULL,
  ID         integer,
  WERT       integer,
  PREV       integer,
  SCHEDCOUNT integer,
  DATA       integer
);
CREATE INDEX IF NOT EXISTS WFACTIVITIES_RUN ON WFACTIVITIES (WFTYPE, WFID, PID, ID);

CREATE TABLE IF NOT EXISTS WFEVENTS (
  WFTYPE integer NOT NULL, WFID integer NOT NULL, PID integer NOT NULL,
  ID   integer,
  WERT integer
);
CREATE INDEX IF NOT EXISTS WFEVENTS_RUN ON WFEVENTS (WFTYPE, WFID, PID, ID);

CREATE TABLE IF NOT EXISTS WFCONDITIONS (
  WFTYPE integer NOT NULL, WFID integer NOT NULL, PID integer NOT NULL,
  ID   integer,
  WERT integer
);
CREATE INDEX IF NOT EXISTS WFCONDITIONS_RUN ON WFCONDITIONS (WFTYPE, WFID, PID, ID);

CREATE TABLE IF NOT EXISTS WFSTRINGS (
  WFTYPE integer NOT NULL, WFID integer NOT NULL, PID integer NOT NULL,
  ID   integer,
  WERT text
);
CREATE INDEX IF NOT EXISTS WFSTRINGS_RUN ON WFSTRINGS (WFTYPE, WFID, PID, ID);

CREATE TABLE IF NOT EXISTS WFINTEGERS (
  WFTYPE integer NOT NULL, WFID integer NOT NULL, PID integer NOT NULL,
  ID   integer,
  WERT bigint
);
CREATE INDEX IF NOT EXISTS WFINTEGERS_RUN ON WFINTEGERS (WFTYPE, WFID, PID, ID);

CREATE TABLE IF NOT EXISTS WFREALS (
  WFTYPE integer NOT NULL, WFID integer NOT NULL, PID integer NOT NULL,
  ID   integer,
  WERT double precision
);
CREATE INDEX IF NOT EXISTS WFREALS_RUN ON WFREALS (WFTYPE, WFID, PID, ID);

CREATE TABLE IF NOT EXISTS WFBITS (
  WFTYPE integer NOT NULL, WFID integer NOT NULL, PID integer NOT NULL,
  ID   integer,
  WERT integer
);
CREATE INDEX IF NOT EXISTS WFBITS_RUN ON WFBITS (WFTYPE, WFID, PID, ID);

CREATE TABLE IF NOT EXISTS WFTIMEOUTS (
  WFTYPE integer NOT NULL, WFID integer NOT NULL, PID integer NOT NULL,
  ID     integer,
  BEGINN bigint,
  DAUER  double precision
);
CREATE INDEX IF NOT EXISTS WFTIMEOUTS_RUN ON WFTIMEOUTS (WFTYPE, WFID, PID, ID);

CREATE TABLE IF NOT EXISTS WFUSERDATA (
  WFTYPE integer NOT NULL, WFID integer NOT NULL, PID integer NOT NULL,
  ID   integer,
  WERT text
);
CREATE INDEX IF NOT EXISTS WFUSERDATA_RUN ON WFUSERDATA (WFTYPE, WFID, PID, ID);

-- Order-processing application.
CREATE TABLE IF NOT EXISTS act2url (
  activityname text,
  href         text
);

-- The worklist's workflow: type, instance and partition of the engine.
DO $$ BEGIN
  CREATE TYPE workflow_type AS (wftype integer, wfid integer, pid integer);
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;

CREATE TABLE IF NOT EXISTS activity (
  username    text,
  name        text,
  customer    text,
  description text,
  workflow    workflow_type,
  priority    integer,
  start_time  timestamp(0),
  deadline    timestamp(0),
  status      text,
  href        text
);

CREATE TABLE IF NOT EXISTS activity_tmp (
  workflow_type integer,
  workflow_id   integer,
  activityname  text,
  actorname     text
);

CREATE TABLE IF NOT EXISTS rollenzuordnung (
  rollenname    text,
  mitarbeiterid integer
);

CREATE TABLE IF NOT EXISTS actors (
  id   integer,
  name text
);

-- STATE: 'NEW' not yet handled, 'PRO' in process.
CREATE TABLE IF NOT EXISTS ORDERS (
  WFTYPE    integer,
  WFID      integer,
  PRODUCTID integer,
  STATE     text
);

CREATE TABLE IF NOT EXISTS PRODUCTS (
  ID    integer,
  STORE text
);
