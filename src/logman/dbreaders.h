// Readers of the log manager's tables for the recovery and the script
// export: one query of the current run each, every row handed on to the
// restore, to the interpreter through the bridge, or to the exporter.
// The state readers are declared with the recovery entry.
#pragma once

void dbs_lm_read_timeouts_Con(void);
void dbs_lm_read_activities_Con(void);
void dbs_lm_read_events_Con(void);
void dbs_lm_read_strings_Con(void);
void dbs_lm_read_integers_Con(void);
void dbs_lm_read_reals_Con(void);
void dbs_lm_read_conditions_Con(void);
void dbs_lm_read_userdata_Con(void);

void dbs_lm_read_timeouts_con(void);
void dbs_lm_read_activities_con(void);
void dbs_lm_read_scheduler_con(void);
void dbs_lm_read_events_con(void);
void dbs_lm_read_data_items_and_conditions_con(void);
void dbs_lm_read_userdata_con(void);

void dbs_lm_read_record_plb(void);
